// Turns every event into one line of text: the event's name, then each
// argument, separated by one TAB.  Booleans are written true/false, numbers
// in decimal, and every byte outside printable ASCII (TAB, CR and LF
// included) as \xHH with two upper-case hex digits; the backslash itself is
// written \\.  Handy for logs, gateways and test rigs.
#pragma once

#include <tolvane/events.hpp>

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

// The escaped form of a byte string.
std::string EscapeBytes(std::string_view bytes);

// The names the lines start with, one per event, in the order of
// TolvaneEvents (an event's number is its position plus one).
std::span<const std::string_view> EventNames();
// Whether name is one of EventNames() (letter case counts).
bool IsEventName(std::string_view name);

class EventLineWriter : public TolvaneEvents {
 public:
  using Sink = std::function<void(const std::string& line)>;
  // IncomingPacket is written only when withPackets is true.
  explicit EventLineWriter(Sink sink, bool withPackets = false);

  void LoggedIn(const std::string& strUserName) override;
  void LoggedOff(const std::string& strUserName) override;
  void IncomingIM(const std::string& strUserName, const std::string& strMessage) override;
  void Error(const std::string& strDescription) override;
  void LoginError(int intErrorCode) override;
  void ChatJoined(const std::string& strRoomName, int intRoomExchange, int intRoomID) override;
  void ChatUpdate(int intRoomID, const std::string& strUserName, bool blnInRoom) override;
  void ChatLeft(int intRoomID, const std::string& strUserName) override;
  void ConnectionEstablished(int intIndex) override;
  void ConnectionClosed(int intIndex) override;
  void AdminResult(int intType, bool blnSuccess) override;
  void IncomingPacket(int& intIndex, std::string& strData) override;
  void IncomingUserNamesOnEmail(const std::string& strEmailAddress, const std::string& strUserNames,
                                std::int32_t lngUserCount) override;
  void IncomingWarning(std::int32_t lngNewWarningLevel) override;
  void IncomingProfile(const std::string& strUserName, const std::string& strProfile,
                       const std::string& strAwayMessage, std::int32_t lngOnlineTime) override;
  void IncomingCapabilities(const std::string& strUserName, const std::string& strCapabilities) override;
  void IncomingBuddyList(const std::string& strBuddyList, const std::string& strBlockedUsers) override;
  void BuddyUpdate(const std::string& strUserName, int intUpdateType) override;
  void RateLimitChange(int intRateType, bool blnIsRated) override;
  void IncomingChatMessage(int intRoomID, const std::string& strUserName, const std::string& strMessage) override;
  void IncomingBuddyIcon(const std::string& strUserName, const std::string& strIconData) override;
  void IncomingDirectoryInfo(const std::string& strUserName, const std::string& strFirstName,
                             const std::string& strLastName, const std::string& strMiddleName,
                             const std::string& strMaidenName, const std::string& strCountryAbrev,
                             const std::string& strState, const std::string& strCity,
                             const std::string& strNickName, const std::string& strZIP,
                             const std::string& strAddress) override;
  void IncomingRendevousRequest(const std::string& strRequestID, const std::string& strUserName,
                                const std::string& strUserClass, const std::string& strUserStatus,
                                const std::string& strIP, int intPort,
                                const std::string& strExtensionData) override;
  void IncomingNoIcon(const std::string& strUserName) override;
  void IncomingAccountInfo(const std::string& strInfo, int intType) override;
  void IncomingUsersFound(const std::string& strUsers) override;
  void IncomingNoUsersFound() override;
  void IncomingDCRequest(const std::string& strUserName) override;
  void DCEstablished(const std::string& strUserName) override;
  void DCRejected(const std::string& strUserName) override;
  void IncomingDCFile(const std::string& strUserName, const std::string& strFileName,
                      const std::string& strFile) override;
  void IncomingDCMessage(const std::string& strUserName, const std::string& strMessage) override;
  void IncomingFileTransfer(const std::string& strUserName, const std::string& strFileName,
                            std::int32_t lngBytes) override;
  void IncomingTransferComplete(const std::string& strFileData) override;
  void IncomingFileDirectoryBlocked(const std::string& strUserName) override;
  void IncomingFileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesIn) override;
  void FileTransferComplete() override;
  void FileTransferRejected(const std::string& strUserName) override;
  void FileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesOut) override;
  void FileTransferConnectionEstablished() override;
  void DataDropped(int Index, const std::string& strData) override;

 private:
  Sink sink_;
  bool withPackets_;
};

}  // namespace tolvane
