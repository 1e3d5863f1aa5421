// The events below are written by surface/generate.py from surface/surface.toml.
//
// Everything the engine has to tell its host arrives through this interface.
// Derive from it, override what you need (every event does nothing by
// default) and install the object with Tolvane::SetEvents.
//
// Events run on the thread that runs the engine, from inside the engine's
// own processing; a handler may call back into the same Tolvane instance
// (even LogOff), but must not destroy it.  An exception a handler throws
// ends the handling of the frame that raised the event; the engine goes on
// with the next frame.  Text arguments are byte strings (one byte per char).
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

class TolvaneEvents {
 public:
  virtual ~TolvaneEvents() = default;

  // BEGIN GENERATED events (from surface/surface.toml)
  // 1. Sign-on set-up completed; the screen name as the server formats it.
  virtual void LoggedIn(const std::string& strUserName) { (void)strUserName; }
  // 2. Signed off (LogOff, or the main service connection closed); the login name.
  virtual void LoggedOff(const std::string& strUserName) { (void)strUserName; }
  // 3. An instant message arrived.
  virtual void IncomingIM(const std::string& strUserName, const std::string& strMessage) {
    (void)strUserName, (void)strMessage;
  }
  // 4. A SNAC error reply, or the icon socket failed ("BART ERROR:...").
  virtual void Error(const std::string& strDescription) { (void)strDescription; }
  // 5. The authorization server refused the sign-on, with its code.
  virtual void LoginError(int intErrorCode) { (void)intErrorCode; }
  // 6. A chat room was joined; its id is the connection index of the room.
  virtual void ChatJoined(const std::string& strRoomName, int intRoomExchange, int intRoomID) {
    (void)strRoomName, (void)intRoomExchange, (void)intRoomID;
  }
  // 7. Someone entered (true) or left (false) a room.
  virtual void ChatUpdate(int intRoomID, const std::string& strUserName, bool blnInRoom) {
    (void)intRoomID, (void)strUserName, (void)blnInRoom;
  }
  // 8. The host left a room.
  virtual void ChatLeft(int intRoomID, const std::string& strUserName) {
    (void)intRoomID, (void)strUserName;
  }
  // 9. A server connection finished connecting.
  virtual void ConnectionEstablished(int intIndex) { (void)intIndex; }
  // 10. The remote side closed the connection at that index.
  virtual void ConnectionClosed(int intIndex) { (void)intIndex; }
  // 11. Result of an account administration request (or an icon upload: 5, true).
  virtual void AdminResult(int intType, bool blnSuccess) { (void)intType, (void)blnSuccess; }
  // 12. Every frame of 10 bytes or more from a server connection, header
  // included, before it is interpreted.  Both arguments may be changed: the
  // engine goes on with the index and frame the handler leaves.
  virtual void IncomingPacket(int& intIndex, std::string& strData) {
    (void)intIndex, (void)strData;
  }
  // 13. Screen names registered under an e-mail address (each followed by CR LF).
  virtual void IncomingUserNamesOnEmail(const std::string& strEmailAddress,
                                        const std::string& strUserNames,
                                        std::int32_t lngUserCount) {
    (void)strEmailAddress, (void)strUserNames, (void)lngUserCount;
  }
  // 14. The own warning level changed (percent).
  virtual void IncomingWarning(std::int32_t lngNewWarningLevel) { (void)lngNewWarningLevel; }
  // 15. Another user's profile, away message and online time (seconds).
  virtual void IncomingProfile(const std::string& strUserName, const std::string& strProfile,
                               const std::string& strAwayMessage, std::int32_t lngOnlineTime) {
    (void)strUserName, (void)strProfile, (void)strAwayMessage, (void)lngOnlineTime;
  }
  // 16. Another user's capabilities as text ("Direct IM, Buddy Icon").
  virtual void IncomingCapabilities(const std::string& strUserName,
                                    const std::string& strCapabilities) {
    (void)strUserName, (void)strCapabilities;
  }
  // 17. The server-stored list: groups with members, and blocked users.
  virtual void IncomingBuddyList(const std::string& strBuddyList,
                                 const std::string& strBlockedUsers) {
    (void)strBuddyList, (void)strBlockedUsers;
  }
  // 18. A buddy arrived or changed (1), left (2), is away (3), other class (4).
  virtual void BuddyUpdate(const std::string& strUserName, int intUpdateType) {
    (void)strUserName, (void)intUpdateType;
  }
  // 19. The server changed the rate state.
  virtual void RateLimitChange(int intRateType, bool blnIsRated) {
    (void)intRateType, (void)blnIsRated;
  }
  // 20. A message in a chat room.
  virtual void IncomingChatMessage(int intRoomID, const std::string& strUserName,
                                   const std::string& strMessage) {
    (void)intRoomID, (void)strUserName, (void)strMessage;
  }
  // 21. A buddy icon arrived.
  virtual void IncomingBuddyIcon(const std::string& strUserName, const std::string& strIconData) {
    (void)strUserName, (void)strIconData;
  }
  // 22. Directory information of a user.
  virtual void IncomingDirectoryInfo(const std::string& strUserName,
                                     const std::string& strFirstName,
                                     const std::string& strLastName,
                                     const std::string& strMiddleName,
                                     const std::string& strMaidenName,
                                     const std::string& strCountryAbrev,
                                     const std::string& strState, const std::string& strCity,
                                     const std::string& strNickName, const std::string& strZIP,
                                     const std::string& strAddress) {
    (void)strUserName, (void)strFirstName, (void)strLastName, (void)strMiddleName,
    (void)strMaidenName, (void)strCountryAbrev, (void)strState, (void)strCity, (void)strNickName,
    (void)strZIP, (void)strAddress;
  }
  // 23. A rendezvous proposal for a feature the engine does not carry itself.
  virtual void IncomingRendevousRequest(const std::string& strRequestID,
                                        const std::string& strUserName,
                                        const std::string& strUserClass,
                                        const std::string& strUserStatus, const std::string& strIP,
                                        int intPort, const std::string& strExtensionData) {
    (void)strRequestID, (void)strUserName, (void)strUserClass, (void)strUserStatus, (void)strIP,
    (void)intPort, (void)strExtensionData;
  }
  // 24. A fetched icon reply that holds no complete image.
  virtual void IncomingNoIcon(const std::string& strUserName) { (void)strUserName; }
  // 25. Account information: 1 formatted name, 2 e-mail, 3 registration status.
  virtual void IncomingAccountInfo(const std::string& strInfo, int intType) {
    (void)strInfo, (void)intType;
  }
  // 26. Directory search results (each name followed by CR LF).
  virtual void IncomingUsersFound(const std::string& strUsers) { (void)strUsers; }
  // 27. A directory search found nobody.
  virtual void IncomingNoUsersFound() {}
  // 28. A direct IM proposal arrived.
  virtual void IncomingDCRequest(const std::string& strUserName) { (void)strUserName; }
  // 29. A direct IM connection is up.
  virtual void DCEstablished(const std::string& strUserName) { (void)strUserName; }
  // 30. A direct IM proposal was cancelled or refused.
  virtual void DCRejected(const std::string& strUserName) { (void)strUserName; }
  // 31. A file embedded in a direct IM.
  virtual void IncomingDCFile(const std::string& strUserName, const std::string& strFileName,
                              const std::string& strFile) {
    (void)strUserName, (void)strFileName, (void)strFile;
  }
  // 32. A direct IM message.
  virtual void IncomingDCMessage(const std::string& strUserName, const std::string& strMessage) {
    (void)strUserName, (void)strMessage;
  }
  // 33. A single-file transfer proposal.
  virtual void IncomingFileTransfer(const std::string& strUserName, const std::string& strFileName,
                                    std::int32_t lngBytes) {
    (void)strUserName, (void)strFileName, (void)lngBytes;
  }
  // 34. Declared for hosts written against the original interface; never raised.
  virtual void IncomingTransferComplete(const std::string& strFileData) { (void)strFileData; }
  // 35. A file proposal for several files, which the engine does not take.
  virtual void IncomingFileDirectoryBlocked(const std::string& strUserName) { (void)strUserName; }
  // 36. Receiving progress of a file.
  virtual void IncomingFileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesIn) {
    (void)lngPercent, (void)lngbytesIn;
  }
  // 37. A file transfer ended.
  virtual void FileTransferComplete() {}
  // 38. A file transfer was cancelled by the peer.
  virtual void FileTransferRejected(const std::string& strUserName) { (void)strUserName; }
  // 39. Sending progress of a file.
  virtual void FileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesOut) {
    (void)lngPercent, (void)lngbytesOut;
  }
  // 40. The receiver of a file connected.
  virtual void FileTransferConnectionEstablished() {}
  // 41. Data could not be sent because the connection is not up.
  virtual void DataDropped(int Index, const std::string& strData) { (void)Index, (void)strData; }
  // 42. The server's answer to a change of the stored list (13,0E), one per item:
  // the item's name, its type (0 buddy, 1 group, 3 deny, 4 privacy), the
  // change (1 add, 2 update, 3 remove) and the server's status (0 done, 2 not
  // found, 3 already there, 10 invalid, 12 the list is full, 14 authorization
  // needed, ...).  An answer to a change the engine did not send (an icon
  // item's, a SNAC the host sent) is not reported.
  virtual void ListChangeResult(const std::string& strItemName, int intItemType, int intChange,
                                int intCode) {
    (void)strItemName, (void)intItemType, (void)intChange, (void)intCode;
  }
  // 43. An instant message (channel 1) or a direct-IM message, raised after
  // IncomingIM or IncomingDCMessage: the sender; the plain text (PlainText of
  // the body); the body as the host gets it (the text of IncomingIM); the
  // charset word the wire carried (0x0000 ASCII, 0x0002 UCS-2BE, 0x0003
  // ISO-8859-1); whether it is an automatic reply (TLV 0x0004), whether the
  // sender wants typing notifications (TLV 0x000B), and the server's time
  // stamp in seconds since 1970 (TLV 0x0016; 0: none).  Its event line is
  // IncomingMessage NAME PLAIN-TEXT CHARSET FLAGS, FLAGS being a comma list of
  // auto, typing and time=SECONDS, or - when none holds.
  virtual void IncomingMessage(const std::string& strSender, const std::string& strText,
                               const std::string& strHtml, int intCharset, bool blnAutoResponse,
                               bool blnTypingWanted, std::int32_t lngTimestamp) {
    (void)strSender, (void)strText, (void)strHtml, (void)intCharset, (void)blnAutoResponse,
    (void)blnTypingWanted, (void)lngTimestamp;
  }
  // 44. The details of a buddy's arrival or change of state (03,0B), raised after
  // its BuddyUpdate: the name, the same type (1 online, 3 away, 4 another
  // class), the minutes idle (TLV 0x0004 of the user info block; 0: not idle)
  // and the hash of the buddy icon the block names (TLV 0x001D; empty: none).
  virtual void BuddyPresence(const std::string& strUserName, int intUpdateType,
                             std::int32_t lngIdleMinutes, const std::string& strIconHash) {
    (void)strUserName, (void)intUpdateType, (void)lngIdleMinutes, (void)strIconHash;
  }
  // 45. The server ended the session and said why (the sign-off of a login that
  // sent multiConnection), before LoggedOff: its code and a text for it (1:
  // "signed on from another location"), with the page the server named
  // appended.
  virtual void SessionEnded(int intCode, const std::string& strReason) {
    (void)intCode, (void)strReason;
  }
  // 46. The main connection was lost (or a new sign-on failed) and reconnect is
  // on: the engine signs on again after delayMs; attempt counts from 1, reason
  // says what happened.
  virtual void Reconnecting(int intAttempt, int intDelayMs, const std::string& strReason) {
    (void)intAttempt, (void)intDelayMs, (void)strReason;
  }
  // 47. A sign-on made by reconnect completed (after its LoggedIn); what the host
  // had set has been sent again and the rooms are being joined again.
  virtual void Reconnected(int intAttempt) { (void)intAttempt; }
  // 48. An account administration change was refused with the server's error code
  // (TLV 0x0008 of its 07,03 or 07,05 reply: 1 a format that is not the same
  // name, 2 a wrong old password or an unusable new one, 0x23 no e-mail
  // address, ...), raised just before its AdminResult false: the change's type
  // as AdminResult gives it and the code.
  virtual void AdminError(int intType, int intCode) { (void)intType, (void)intCode; }
  // 49. A service's error reply (subtype 01 of any family but 0), raised for each
  // one just before its Error (not for the refusal of a service request that
  // asked for SSL, which the engine sends again without): the connection
  // index, the family, the request id of the SNAC it refuses (the request's
  // own, as sent; as a signed 32-bit number), the error code word and its text
  // (that of Error; empty for a code without one, which raises no Error).
  virtual void RequestError(int intIndex, int intFamily, std::int32_t lngRequestId, int intCode,
                            const std::string& strDescription) {
    (void)intIndex, (void)intFamily, (void)lngRequestId, (void)intCode, (void)strDescription;
  }
  // END GENERATED events
};

}  // namespace tolvane
