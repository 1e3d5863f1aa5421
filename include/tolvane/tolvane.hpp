// The properties and methods below are written by surface/generate.py from
// surface/surface.toml.
//
// Tolvane: an OSCAR instant-messaging client engine.
//
// Create one Tolvane per signed-on user, install a TolvaneEvents object, call
// Login, and run the io_context.  Everything runs on the thread that runs the
// io_context: call the methods from that thread (for example from inside
// event handlers, or through boost::asio::post).
//
// Text arguments and results are byte strings: one byte per char, passed to
// the wire unchanged.  A method that cannot build its packet (a name longer
// than a length prefix allows, a number out of range) throws a standard
// exception and sends nothing.
#pragma once

#include <tolvane/events.hpp>
#include <tolvane/settings.hpp>
#include <tolvane/sockets.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

namespace detail {
struct Instance;
}

class Tolvane {
 public:
  // Real TCP connections on io.
  explicit Tolvane(boost::asio::io_context& io, TolvaneEvents* events = nullptr);
  // Any socket array, for example MakeMemorySocketArray() in tests.
  explicit Tolvane(std::unique_ptr<SocketArray> sockets, TolvaneEvents* events = nullptr);
  ~Tolvane();
  Tolvane(const Tolvane&) = delete;
  Tolvane& operator=(const Tolvane&) = delete;

  // The receiver of all events; null installs the built-in one that ignores
  // everything.  The object must outlive the instance or be replaced first.
  void SetEvents(TolvaneEvents* events);

  // Settings the host may adjust before signing on.
  TolvaneSettings& Settings();
  const TolvaneSettings& Settings() const;

  // BEGIN GENERATED members (from surface/surface.toml)
  // --- properties -----------------------------------------------------------
  bool Ghost() const;
  void Ghost(bool value);
  bool HashedPass() const;
  void HashedPass(bool value);
  bool SecureID() const;
  void SecureID(bool value);
  bool MD5Login() const;
  void MD5Login(bool value);
  std::string LastMessageCookie() const;
  void LastMessageCookie(const std::string& value);
  bool LoggedIn() const;
  void LoggedIn(bool value);
  // The control's visible size is that of its picture, whatever is asked.
  int Width() const;
  int Height() const;
  void Resize(int width, int height);

  // --- connections ----------------------------------------------------------
  void SendPacket(int intIndex, int intChannel, const std::string& strData);
  void KillConnection(int intConIndex);
  // The local address of the main connection while it is connected, as
  // Socket::LocalAddress gives it (the address to put in a direct-IM
  // proposal, which the peer connects to); empty otherwise.
  std::string MainLocalAddress() const;
  // The SNACs waiting on the server connection at that index for its rate
  // class to allow them (0 for a connection that has none, or no connection
  // there; see maxQueuedSnacs).
  int QueuedSnacs(int intIndex) const;
  // How many SNACs have left the server connection at that index since the
  // engine was made, paced or not, modulo 2^31: a count that only grows (a
  // new connection at the index goes on counting).  A SNAC sent when
  // SentSnacs + QueuedSnacs was N has left once SentSnacs reaches N.
  int SentSnacs(int intIndex) const;

  // --- sign-on --------------------------------------------------------------
  void Login(const std::string& strUserName, const std::string& strPassword,
             const std::string& strServer, int intPort);
  void LogOff();

  // --- messaging and presence -----------------------------------------------
  void SetProfile(const std::string& strNewProfile);
  void SendICBMMessage(const std::string& strUserName, const std::string& strMessage);
  void SetIdle(std::int32_t lngMinutes);
  void WarnUser(const std::string& strUserName, bool blnAnonymous);
  void SetAway(const std::string& strMessage);
  void ReturnFromAway();
  void SetTyping(const std::string& strUserName, int intStatus);
  void SendAIMExpression(const std::string& strUserName, const std::string& strExpression,
                         const std::string& strMessage);
  void SendIconRequest(const std::string& strUserName, const std::string& strMessage = "");
  void GetProfile(const std::string& strUserName, int intRequestType);
  void GetFullInfo(const std::string& strUserName);
  void SetGhostStatus(bool blnGhost);

  // --- buddy list, privacy and groups ---------------------------------------
  void AddBuddy(const std::string& strBuddy, const std::string& strGroupID,
                const std::string& strBuddyFlag);
  void RemoveBuddy(const std::string& strBuddy, std::int32_t lngGroupID, std::int32_t lngBuddyFlag);
  void BlockUser(const std::string& strUserName);
  void UnblockUser(const std::string& strUserName);
  void SetPrivacy(int intPrivacyType);
  std::string GetGroupFlag(const std::string& strName) const;
  // Adds a group with a fresh id; GetGroupFlag knows it once the server has
  // accepted it (ListChangeResult).  Throws, sending nothing, for a name the
  // list cannot keep (3 to 16 letters and digits) or one it already has.
  void AddGroup(const std::string& strGroupName);
  std::string GetBuddyFlag(const std::string& strName) const;
  std::string GetMainGroupFlag() const;

  // --- account administration and directory ---------------------------------
  void UpdatePassword(const std::string& strOldPassword, const std::string& strNewPassword);
  void UpdateEmail(const std::string& strNewEmail);
  void UpdateUserNameFormat(const std::string& strNewFormattedUserName);
  void UpdateRegStatus(std::int32_t lngNewStat);
  void ConfirmAccount();
  void GetAccountInfo(int intReqType);
  void SetDirectoryInfo(const std::string& strFirstName, const std::string& strLastName,
                        const std::string& strMiddleName, const std::string& strMaidenName,
                        const std::string& strCountryAbrev, const std::string& strState,
                        const std::string& strCity, const std::string& strNickName,
                        const std::string& strZIP, const std::string& strStreetAddress);
  void SendDirectoryInfoRequest(const std::string& strUserName);
  void FindByEmail(const std::string& strEmailAddress);
  void FindByInterest(const std::string& strInterest);
  void FindByInformation(const std::string& strFirstName, const std::string& strLastName,
                         const std::string& strMiddleName, const std::string& strMaidenName,
                         const std::string& strCountryAbrev, const std::string& strState,
                         const std::string& strCity, const std::string& strNickName,
                         const std::string& strZIP, const std::string& strStreetAddress);
  void SendFriendInvite(const std::string& strFriend, const std::string& strMessage);

  // --- chat rooms -----------------------------------------------------------
  void JoinChat(const std::string& strRoomName, int intExchange);
  void LeaveChat(int intRoomID);
  void SendChatMessage(int intRoomID, const std::string& strMessage);
  int GetChatID(const std::string& strRoomName) const;
  int LastChatID() const;

  // --- rendezvous -----------------------------------------------------------
  void SendDirectIMRequest(const std::string& strUserName, const std::string& strIP);
  void SendGameRequest(const std::string& strUserName, const std::string& strGameName,
                       const std::string& strGameURL, const std::string& strMessage);
  void SendVideoRequest(const std::string& strUserName);
  void SendTalkRequest(const std::string& strUserName);
  void SendChatInvite(const std::string& strUserName, const std::string& strMessage,
                      const std::string& strRoomName, int intRoomExchange, bool blnJoinToo);
  void SendBuddyList(const std::string& strUserName, const std::string& strGroup,
                     const std::vector<std::string>& arrBuddyArray);
  void GetFileRequest(const std::string& strUserName);
  void SendFile(const std::string& strUserName, const std::string& strFilePath,
                const std::string& strFileName, const std::string& strMessage,
                std::int32_t lngFileBytes, const std::string& strIP);
  void CancelReq(const std::string& strReqID, const std::string& strUserName);
  void AcceptDC(const std::string& strUserName);
  void RejectDC(const std::string& strUserName);

  // --- direct IM ------------------------------------------------------------
  void SendODC2Packet(const std::string& strUserName, const std::string& strData);
  void SendDCMessage(const std::string& strUserName, const std::string& strMessage);
  void SetDCTyping(const std::string& strUserName, int intStatus);
  void SendDCFile(const std::string& strUserName, const std::string& strFilePath);
  void CloseDCConnection(const std::string& strUserName);

  // --- file transfer --------------------------------------------------------
  void SendOFT2Data(const std::string& strData);
  void AcceptFile(const std::string& strPath);
  void RejectFile();
  bool InFileTransfer() const;

  // --- buddy icons ----------------------------------------------------------
  // Throws, sending nothing, for a path that is not a readable file or an
  // icon over 65521 bytes.
  void UpdateBuddyIcon(const std::string& strIcon, bool blnPath);
  void BARTSend(std::int32_t lngtype, const std::string& strValue);
  // With strHost empty, asks the buddy-icon web host of the settings; when
  // that is empty too, the icon comes from the buddy-art service by the hash
  // the buddy's presence named (IncomingNoIcon at once when none is known).
  void GetBuddyIcon(const std::string& strUserName, const std::string& strHost = "",
                    int intPort = 80);

  // --- flow control ---------------------------------------------------------
  // While paused the engine takes nothing off its sockets: bytes stay in the
  // socket buffers (which stop reading from the network while 16 MiB wait),
  // so no event is raised for incoming data.  Resuming hands on everything
  // buffered, in order.  Call PauseReading(false) outside event handlers.
  void PauseReading(bool paused);
  bool ReadingPaused() const;
  // END GENERATED members

 private:
  std::unique_ptr<detail::Instance> inst_;
};

}  // namespace tolvane
