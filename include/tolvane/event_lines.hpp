// The event names and the writer's events below are written by
// surface/generate.py from surface/surface.toml.
//
// Turns every event into one line of text: the event's name, then each
// argument, separated by one TAB.  Booleans are written true/false, numbers
// in decimal, and every byte outside printable ASCII (TAB, CR and LF
// included) as \xHH with two upper-case hex digits; the backslash itself is
// written \\.  A writer for UTF-8 texts writes every well-formed UTF-8
// character as it is instead, and escapes only control characters (C0, DEL,
// C1), the backslash and the bytes that are not well-formed UTF-8.  Handy
// for logs, gateways and test rigs.
//
// IncomingMessage's line is IncomingMessage NAME PLAIN-TEXT CHARSET FLAGS:
// the body is left out, CHARSET is the charset word in decimal and FLAGS a
// comma list of auto (an automatic reply), typing (typing notifications
// wanted) and time=SECONDS (the server's time stamp), in that order, or -.
#pragma once

#include <tolvane/events.hpp>
#include <tolvane/settings.hpp>

#include <array>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

namespace detail {
// BEGIN GENERATED event-names (from surface/surface.toml)
inline constexpr std::array<std::string_view, 49> kEventNames = {"LoggedIn", "LoggedOff", "IncomingIM",
    "Error", "LoginError", "ChatJoined", "ChatUpdate", "ChatLeft", "ConnectionEstablished",
    "ConnectionClosed", "AdminResult", "IncomingPacket", "IncomingUserNamesOnEmail", "IncomingWarning",
    "IncomingProfile", "IncomingCapabilities", "IncomingBuddyList", "BuddyUpdate", "RateLimitChange",
    "IncomingChatMessage", "IncomingBuddyIcon", "IncomingDirectoryInfo", "IncomingRendevousRequest",
    "IncomingNoIcon", "IncomingAccountInfo", "IncomingUsersFound", "IncomingNoUsersFound",
    "IncomingDCRequest", "DCEstablished", "DCRejected", "IncomingDCFile", "IncomingDCMessage",
    "IncomingFileTransfer", "IncomingTransferComplete", "IncomingFileDirectoryBlocked",
    "IncomingFileTransferProgress", "FileTransferComplete", "FileTransferRejected", "FileTransferProgress",
    "FileTransferConnectionEstablished", "DataDropped", "ListChangeResult", "IncomingMessage",
    "BuddyPresence", "SessionEnded", "Reconnecting", "Reconnected", "AdminError", "RequestError"};
// END GENERATED event-names
}  // namespace detail

// The escaped form of a byte string.
std::string EscapeBytes(std::string_view bytes);
// The escaped form of a UTF-8 text: well-formed characters as they are but
// the control characters, the backslash and ill-formed bytes, as above.
std::string EscapeText(std::string_view text);

// The names the lines start with, one per event, in the order of
// TolvaneEvents (an event's number is its position plus one).
std::span<const std::string_view> EventNames();
// Whether name is one of EventNames() (letter case counts).
bool IsEventName(std::string_view name);

class EventLineWriter : public TolvaneEvents {
 public:
  using Sink = std::function<void(const std::string& line)>;
  // IncomingPacket is written only when withPackets is true; text Utf8
  // writes texts as EscapeText does, Bytes as EscapeBytes.
  explicit EventLineWriter(Sink sink, bool withPackets = false, TextEncoding text = TextEncoding::Bytes);

  // BEGIN GENERATED event-writer (from surface/surface.toml)
  void LoggedIn(const std::string& strUserName) override { Write("LoggedIn", {strUserName}); }
  void LoggedOff(const std::string& strUserName) override { Write("LoggedOff", {strUserName}); }
  void IncomingIM(const std::string& strUserName, const std::string& strMessage) override {
    Write("IncomingIM", {strUserName, strMessage});
  }
  void Error(const std::string& strDescription) override { Write("Error", {strDescription}); }
  void LoginError(int intErrorCode) override { Write("LoginError", {intErrorCode}); }
  void ChatJoined(const std::string& strRoomName, int intRoomExchange, int intRoomID) override {
    Write("ChatJoined", {strRoomName, intRoomExchange, intRoomID});
  }
  void ChatUpdate(int intRoomID, const std::string& strUserName, bool blnInRoom) override {
    Write("ChatUpdate", {intRoomID, strUserName, blnInRoom});
  }
  void ChatLeft(int intRoomID, const std::string& strUserName) override {
    Write("ChatLeft", {intRoomID, strUserName});
  }
  void ConnectionEstablished(int intIndex) override { Write("ConnectionEstablished", {intIndex}); }
  void ConnectionClosed(int intIndex) override { Write("ConnectionClosed", {intIndex}); }
  void AdminResult(int intType, bool blnSuccess) override { Write("AdminResult", {intType, blnSuccess}); }
  void IncomingPacket(int& intIndex, std::string& strData) override {
    if (withPackets_) Write("IncomingPacket", {intIndex, strData});
  }
  void IncomingUserNamesOnEmail(const std::string& strEmailAddress, const std::string& strUserNames,
                                std::int32_t lngUserCount) override {
    Write("IncomingUserNamesOnEmail", {strEmailAddress, strUserNames, lngUserCount});
  }
  void IncomingWarning(std::int32_t lngNewWarningLevel) override {
    Write("IncomingWarning", {lngNewWarningLevel});
  }
  void IncomingProfile(const std::string& strUserName, const std::string& strProfile,
                       const std::string& strAwayMessage, std::int32_t lngOnlineTime) override {
    Write("IncomingProfile", {strUserName, strProfile, strAwayMessage, lngOnlineTime});
  }
  void IncomingCapabilities(const std::string& strUserName, const std::string& strCapabilities) override {
    Write("IncomingCapabilities", {strUserName, strCapabilities});
  }
  void IncomingBuddyList(const std::string& strBuddyList, const std::string& strBlockedUsers) override {
    Write("IncomingBuddyList", {strBuddyList, strBlockedUsers});
  }
  void BuddyUpdate(const std::string& strUserName, int intUpdateType) override {
    Write("BuddyUpdate", {strUserName, intUpdateType});
  }
  void RateLimitChange(int intRateType, bool blnIsRated) override {
    Write("RateLimitChange", {intRateType, blnIsRated});
  }
  void IncomingChatMessage(int intRoomID, const std::string& strUserName,
                           const std::string& strMessage) override {
    Write("IncomingChatMessage", {intRoomID, strUserName, strMessage});
  }
  void IncomingBuddyIcon(const std::string& strUserName, const std::string& strIconData) override {
    Write("IncomingBuddyIcon", {strUserName, strIconData});
  }
  void IncomingDirectoryInfo(const std::string& strUserName, const std::string& strFirstName,
                             const std::string& strLastName, const std::string& strMiddleName,
                             const std::string& strMaidenName, const std::string& strCountryAbrev,
                             const std::string& strState, const std::string& strCity,
                             const std::string& strNickName, const std::string& strZIP,
                             const std::string& strAddress) override {
    Write("IncomingDirectoryInfo", {strUserName, strFirstName, strLastName, strMiddleName, strMaidenName,
                                    strCountryAbrev, strState, strCity, strNickName, strZIP, strAddress});
  }
  void IncomingRendevousRequest(const std::string& strRequestID, const std::string& strUserName,
                                const std::string& strUserClass, const std::string& strUserStatus,
                                const std::string& strIP, int intPort,
                                const std::string& strExtensionData) override {
    Write("IncomingRendevousRequest", {strRequestID, strUserName, strUserClass, strUserStatus, strIP, intPort,
                                       strExtensionData});
  }
  void IncomingNoIcon(const std::string& strUserName) override { Write("IncomingNoIcon", {strUserName}); }
  void IncomingAccountInfo(const std::string& strInfo, int intType) override {
    Write("IncomingAccountInfo", {strInfo, intType});
  }
  void IncomingUsersFound(const std::string& strUsers) override { Write("IncomingUsersFound", {strUsers}); }
  void IncomingNoUsersFound() override { Write("IncomingNoUsersFound", {}); }
  void IncomingDCRequest(const std::string& strUserName) override {
    Write("IncomingDCRequest", {strUserName});
  }
  void DCEstablished(const std::string& strUserName) override { Write("DCEstablished", {strUserName}); }
  void DCRejected(const std::string& strUserName) override { Write("DCRejected", {strUserName}); }
  void IncomingDCFile(const std::string& strUserName, const std::string& strFileName,
                      const std::string& strFile) override {
    Write("IncomingDCFile", {strUserName, strFileName, strFile});
  }
  void IncomingDCMessage(const std::string& strUserName, const std::string& strMessage) override {
    Write("IncomingDCMessage", {strUserName, strMessage});
  }
  void IncomingFileTransfer(const std::string& strUserName, const std::string& strFileName,
                            std::int32_t lngBytes) override {
    Write("IncomingFileTransfer", {strUserName, strFileName, lngBytes});
  }
  void IncomingTransferComplete(const std::string& strFileData) override {
    Write("IncomingTransferComplete", {strFileData});
  }
  void IncomingFileDirectoryBlocked(const std::string& strUserName) override {
    Write("IncomingFileDirectoryBlocked", {strUserName});
  }
  void IncomingFileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesIn) override {
    Write("IncomingFileTransferProgress", {lngPercent, lngbytesIn});
  }
  void FileTransferComplete() override { Write("FileTransferComplete", {}); }
  void FileTransferRejected(const std::string& strUserName) override {
    Write("FileTransferRejected", {strUserName});
  }
  void FileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesOut) override {
    Write("FileTransferProgress", {lngPercent, lngbytesOut});
  }
  void FileTransferConnectionEstablished() override { Write("FileTransferConnectionEstablished", {}); }
  void DataDropped(int Index, const std::string& strData) override { Write("DataDropped", {Index, strData}); }
  void ListChangeResult(const std::string& strItemName, int intItemType, int intChange,
                        int intCode) override {
    Write("ListChangeResult", {strItemName, intItemType, intChange, intCode});
  }
  // IncomingMessage: declared below, written by hand.
  void BuddyPresence(const std::string& strUserName, int intUpdateType, std::int32_t lngIdleMinutes,
                     const std::string& strIconHash) override {
    Write("BuddyPresence", {strUserName, intUpdateType, lngIdleMinutes, strIconHash});
  }
  void SessionEnded(int intCode, const std::string& strReason) override {
    Write("SessionEnded", {intCode, strReason});
  }
  void Reconnecting(int intAttempt, int intDelayMs, const std::string& strReason) override {
    Write("Reconnecting", {intAttempt, intDelayMs, strReason});
  }
  void Reconnected(int intAttempt) override { Write("Reconnected", {intAttempt}); }
  void AdminError(int intType, int intCode) override { Write("AdminError", {intType, intCode}); }
  void RequestError(int intIndex, int intFamily, std::int32_t lngRequestId, int intCode,
                    const std::string& strDescription) override {
    Write("RequestError", {intIndex, intFamily, lngRequestId, intCode, strDescription});
  }
  // END GENERATED event-writer
  void IncomingMessage(const std::string& strUserName, const std::string& strText, const std::string& strHtml,
                       int intCharset, bool blnAutoResponse, bool blnTypingWanted,
                       std::int32_t lngTimestamp) override;

 private:
  // One argument of a line: a byte string, a number or a boolean.
  class Field {
   public:
    Field(const std::string& text) : text_(text) {}
    Field(int number) : kind_(Kind::kNumber), number_(number) {}
    Field(bool flag) : kind_(Kind::kFlag), number_(flag ? 1 : 0) {}
    void AppendTo(std::string& line, bool utf8) const;

   private:
    enum class Kind { kText, kNumber, kFlag };
    Kind kind_ = Kind::kText;
    std::string_view text_;
    long number_ = 0;
  };

  // Hands the line of the event named name (one of EventNames()) to the sink.
  void Write(std::string_view name, std::initializer_list<Field> fields);

  Sink sink_;
  bool withPackets_;
  bool utf8_;
};

}  // namespace tolvane
