// The names of the SNAC families and commands.  Every side of one command
// uses the same name: its builder (through SnacHeader), its handler row, the
// loopback server and the tests, so one search finds them all.
#pragma once

#include <cstdint>

namespace tolvane::codec {

// A SNAC command: family and subtype.
struct SnacId {
  // No family constant below is 0, so a default SnacId equals none of the named commands.
  std::uint16_t family = 0;
  std::uint16_t subtype = 0;

  // Family in the high word, subtype in the low one.
  constexpr std::uint32_t Key() const { return (std::uint32_t{family} << 16) | subtype; }
  // Both fields must match, since subtypes repeat across families. Equality agrees with Key():
  // family 0x0004 with subtype 0x0007 gives 0x00040007, and no other pair gives that key.
  friend constexpr bool operator==(SnacId, SnacId) = default;
};

namespace family {
// SnacHeader writes the family first, as a big-endian word, so kIcbm goes out as 00 04.
inline constexpr std::uint16_t kGeneric = 0x0001;
inline constexpr std::uint16_t kLocation = 0x0002;
inline constexpr std::uint16_t kBuddy = 0x0003;
inline constexpr std::uint16_t kIcbm = 0x0004;
inline constexpr std::uint16_t kAdvert = 0x0005;
inline constexpr std::uint16_t kInvitation = 0x0006;
inline constexpr std::uint16_t kAdmin = 0x0007;
inline constexpr std::uint16_t kPopup = 0x0008;
inline constexpr std::uint16_t kPrivacy = 0x0009;
inline constexpr std::uint16_t kUserLookup = 0x000A;
inline constexpr std::uint16_t kStats = 0x000B;
inline constexpr std::uint16_t kTranslate = 0x000C;
inline constexpr std::uint16_t kChatNav = 0x000D;
inline constexpr std::uint16_t kChat = 0x000E;
inline constexpr std::uint16_t kDirectory = 0x000F;
inline constexpr std::uint16_t kBart = 0x0010;
// The numbering has gaps: 0x0011, 0x0012, 0x0014 and 0x0016 have no name here, so a value cannot
// be found by counting entries.
inline constexpr std::uint16_t kStoredList = 0x0013;
inline constexpr std::uint16_t kIcq = 0x0015;
inline constexpr std::uint16_t kAuth = 0x0017;
}  // namespace family

namespace snac {
// Every family's subtype 1 is its error reply.
constexpr SnacId ErrorOf(std::uint16_t familyId) { return {familyId, 0x0001}; }
// Subtype 2 asks for the family's limits (location, buddy, privacy, chat
// navigation, the stored list).
constexpr SnacId RightsRequestOf(std::uint16_t familyId) { return {familyId, 0x0002}; }

// 0x0001: generic service control.
inline constexpr SnacId kGenericError{family::kGeneric, 0x0001};
// Subtype 2 is not a limits request in this family. RightsRequestOf(family::kGeneric) would
// compare equal to this id, so use that helper just for the families its comment lists.
inline constexpr SnacId kClientReady{family::kGeneric, 0x0002};
inline constexpr SnacId kServerReady{family::kGeneric, 0x0003};  // the families a connection carries
// The redirect with the next subtype answers this request and tells the client where to connect
// for the service.
inline constexpr SnacId kServiceRequest{family::kGeneric, 0x0004};
inline constexpr SnacId kServiceRedirect{family::kGeneric, 0x0005};
// The rate exchange takes three steps: this request, kRateInfo from the server, then kRateAck from
// the client.
inline constexpr SnacId kRateRequest{family::kGeneric, 0x0006};
inline constexpr SnacId kRateInfo{family::kGeneric, 0x0007};
inline constexpr SnacId kRateAck{family::kGeneric, 0x0008};
// Sent by the server on its own when rate limits or the client's standing change, so no earlier
// request need match it.
inline constexpr SnacId kRateChange{family::kGeneric, 0x000A};
inline constexpr SnacId kServerPause{family::kGeneric, 0x000B};
// Ends the pause begun by kServerPause. The subtypes are not adjacent: 0x000C lies between them.
inline constexpr SnacId kServerResume{family::kGeneric, 0x000D};
inline constexpr SnacId kOwnInfoRequest{family::kGeneric, 0x000E};
inline constexpr SnacId kOwnInfo{family::kGeneric, 0x000F};
// This is the notice to the warned side; warning somebody else goes through kWarnRequest in the
// message family.
inline constexpr SnacId kWarningLevel{family::kGeneric, 0x0010};  // we were warned
inline constexpr SnacId kSetIdle{family::kGeneric, 0x0011};
inline constexpr SnacId kMigration{family::kGeneric, 0x0012};
inline constexpr SnacId kMessageOfTheDay{family::kGeneric, 0x0013};
// Belongs to the generic family despite its subject, so a lookup under family::kPrivacy will not
// find it.
inline constexpr SnacId kSetPrivacyFlags{family::kGeneric, 0x0014};
// The client lists its family versions here, and kVersionsReply carries the server's.
inline constexpr SnacId kVersions{family::kGeneric, 0x0017};
inline constexpr SnacId kVersionsReply{family::kGeneric, 0x0018};
inline constexpr SnacId kSetStatus{family::kGeneric, 0x001E};
inline constexpr SnacId kExtendedStatus{family::kGeneric, 0x0021};  // e.g. the server asks for our icon

// 0x0002: location (profiles, away messages, directory information).
inline constexpr SnacId kLocationError{family::kLocation, 0x0001};
// The same id as RightsRequestOf(family::kLocation); the reply uses the next subtype.
inline constexpr SnacId kLocationRightsRequest{family::kLocation, 0x0002};
inline constexpr SnacId kLocationRights{family::kLocation, 0x0003};
inline constexpr SnacId kSetUserInfo{family::kLocation, 0x0004};
inline constexpr SnacId kUserInfoQuery{family::kLocation, 0x0005};
inline constexpr SnacId kUserInfo{family::kLocation, 0x0006};
inline constexpr SnacId kSetDirectoryInfo{family::kLocation, 0x0009};
inline constexpr SnacId kSetDirectoryInfoReply{family::kLocation, 0x000A};
inline constexpr SnacId kDirectoryInfoQuery{family::kLocation, 0x000B};
inline constexpr SnacId kDirectoryInfo{family::kLocation, 0x000C};
inline constexpr SnacId kSetInterests{family::kLocation, 0x000F};
// Subtypes are hexadecimal: 0x0010 directly follows 0x000F, so this reply is again one above its
// request.
inline constexpr SnacId kSetInterestsReply{family::kLocation, 0x0010};
// A separate id from kUserInfoQuery, so code that matches queries by id must name both. 0x0015 is
// 21 in decimal.
inline constexpr SnacId kUserInfoQuery2{family::kLocation, 0x0015};

// 0x0003: buddy presence.
inline constexpr SnacId kBuddyError{family::kBuddy, 0x0001};
// Follows the same pattern as location: request at subtype 2, limits at subtype 3.
inline constexpr SnacId kBuddyRightsRequest{family::kBuddy, 0x0002};
inline constexpr SnacId kBuddyRights{family::kBuddy, 0x0003};
inline constexpr SnacId kAddBuddies{family::kBuddy, 0x0004};
inline constexpr SnacId kRemoveBuddies{family::kBuddy, 0x0005};
inline constexpr SnacId kBuddyArrived{family::kBuddy, 0x000B};
// Arrival and departure are separate commands, so presence is told by the subtype before the body
// is read.
inline constexpr SnacId kBuddyDeparted{family::kBuddy, 0x000C};

// 0x0004: messages (ICBM).
inline constexpr SnacId kIcbmError{family::kIcbm, 0x0001};
// In this family subtype 2 sets the parameters; reading them uses kIcbmParamsRequest, answered by
// kIcbmParams.
inline constexpr SnacId kSetIcbmParams{family::kIcbm, 0x0002};
inline constexpr SnacId kIcbmParamsRequest{family::kIcbm, 0x0004};
inline constexpr SnacId kIcbmParams{family::kIcbm, 0x0005};
inline constexpr SnacId kSendMessage{family::kIcbm, 0x0006};
// Sending and receiving use different subtypes, 6 and 7. In the chat family they are 5 and 6, so
// subtype 6 alone does not tell the direction.
inline constexpr SnacId kIncomingMessage{family::kIcbm, 0x0007};
inline constexpr SnacId kWarnRequest{family::kIcbm, 0x0008};
inline constexpr SnacId kWarnReply{family::kIcbm, 0x0009};
inline constexpr SnacId kMissedMessages{family::kIcbm, 0x000A};
// Distinct from kIcbmError: this one concerns a message the other client could not accept, not a
// request the server rejected.
inline constexpr SnacId kClientMessageError{family::kIcbm, 0x000B};  // also a rendezvous refusal
inline constexpr SnacId kMessageAck{family::kIcbm, 0x000C};
inline constexpr SnacId kOfflineMessagesRequest{family::kIcbm, 0x0010};
inline constexpr SnacId kTypingNotice{family::kIcbm, 0x0014};

// 0x0006: invitations.
inline constexpr SnacId kInviteFriend{family::kInvitation, 0x0002};
inline constexpr SnacId kInviteFriendReply{family::kInvitation, 0x0003};

// 0x0007: account administration.
inline constexpr SnacId kAdminError{family::kAdmin, 0x0001};
inline constexpr SnacId kAccountInfoRequest{family::kAdmin, 0x0002};
inline constexpr SnacId kAccountInfoReply{family::kAdmin, 0x0003};
// Reading, changing and confirming the account are three request and reply pairs, each reply one
// subtype above its request.
inline constexpr SnacId kAccountChangeRequest{family::kAdmin, 0x0004};
inline constexpr SnacId kAccountChangeReply{family::kAdmin, 0x0005};
inline constexpr SnacId kConfirmRequest{family::kAdmin, 0x0006};
inline constexpr SnacId kConfirmReply{family::kAdmin, 0x0007};

// 0x0009: privacy (permit and deny lists).
inline constexpr SnacId kPrivacyRightsRequest{family::kPrivacy, 0x0002};
// The family's limits, sent in answer to kPrivacyRightsRequest.
inline constexpr SnacId kPrivacyRights{family::kPrivacy, 0x0003};

// 0x000A: user lookup by e-mail.
inline constexpr SnacId kUserLookupError{family::kUserLookup, 0x0001};
// Equals RightsRequestOf(family::kUserLookup) in value, although it starts a search and asks for
// no limits.
inline constexpr SnacId kFindByEmail{family::kUserLookup, 0x0002};
inline constexpr SnacId kFindByEmailReply{family::kUserLookup, 0x0003};

// 0x000B: usage statistics.
inline constexpr SnacId kStatsInterval{family::kStats, 0x0002};

// 0x000D: chat navigation.
inline constexpr SnacId kChatNavError{family::kChatNav, 0x0001};
inline constexpr SnacId kChatNavRightsRequest{family::kChatNav, 0x0002};
inline constexpr SnacId kExchangeInfoRequest{family::kChatNav, 0x0003};
inline constexpr SnacId kChatRoomInfoRequest{family::kChatNav, 0x0004};
inline constexpr SnacId kCreateRoom{family::kChatNav, 0x0008};
// The shared reply of this family: limits, exchange, room and creation requests are all answered
// with it, so the id alone does not show which request it belongs to. Match it by request id.
inline constexpr SnacId kChatNavInfo{family::kChatNav, 0x0009};

// 0x000E: chat rooms.
inline constexpr SnacId kChatError{family::kChat, 0x0001};
// Carries the room's details although its subtype is 2, which elsewhere can be a limits request.
inline constexpr SnacId kRoomInfo{family::kChat, 0x0002};
inline constexpr SnacId kUsersJoined{family::kChat, 0x0003};
inline constexpr SnacId kUsersLeft{family::kChat, 0x0004};
inline constexpr SnacId kSendChatMessage{family::kChat, 0x0005};
// Shares its subtype with kSendMessage; only the family tells the two apart.
inline constexpr SnacId kIncomingChatMessage{family::kChat, 0x0006};

// 0x000F: directory search.
inline constexpr SnacId kDirectoryError{family::kDirectory, 0x0001};
inline constexpr SnacId kDirectorySearch{family::kDirectory, 0x0002};
inline constexpr SnacId kDirectorySearchReply{family::kDirectory, 0x0003};
// Asks for the list of interest keywords, a separate exchange from the search above.
inline constexpr SnacId kInterestsRequest{family::kDirectory, 0x0004};
inline constexpr SnacId kInterestsReply{family::kDirectory, 0x0005};

// 0x0010: buddy art (icons).
inline constexpr SnacId kBartError{family::kBart, 0x0001};
inline constexpr SnacId kBartUpload{family::kBart, 0x0002};
inline constexpr SnacId kBartUploadReply{family::kBart, 0x0003};
inline constexpr SnacId kBartDownload{family::kBart, 0x0004};
inline constexpr SnacId kBartDownloadReply{family::kBart, 0x0005};
// A second download command with its own reply, kBartDownload2Reply; a handler for
// kBartDownloadReply does not match that one.
inline constexpr SnacId kBartDownload2{family::kBart, 0x0006};
inline constexpr SnacId kBartDownload2Reply{family::kBart, 0x0007};

// 0x0013: the server-stored list.
inline constexpr SnacId kStoredListError{family::kStoredList, 0x0001};
inline constexpr SnacId kStoredListRightsRequest{family::kStoredList, 0x0002};
inline constexpr SnacId kStoredListRights{family::kStoredList, 0x0003};
inline constexpr SnacId kStoredListRequest{family::kStoredList, 0x0004};
// Has two possible answers: kStoredList with the content, or kStoredListUnchanged when the
// client's copy is current.
inline constexpr SnacId kStoredListRequestIfChanged{family::kStoredList, 0x0005};
inline constexpr SnacId kStoredList{family::kStoredList, 0x0006};
// Sent after the list has arrived, to make the server start using it for this session.
inline constexpr SnacId kStoredListActivate{family::kStoredList, 0x0007};
inline constexpr SnacId kStoredListAdd{family::kStoredList, 0x0008};
inline constexpr SnacId kStoredListUpdate{family::kStoredList, 0x0009};
inline constexpr SnacId kStoredListDelete{family::kStoredList, 0x000A};
// Acknowledges additions, updates and deletions alike, so the id does not say which edit it
// answers.
inline constexpr SnacId kStoredListAck{family::kStoredList, 0x000E};
inline constexpr SnacId kStoredListUnchanged{family::kStoredList, 0x000F};
// Opens a group of edits that kStoredListEditEnd closes; the additions, updates and deletions go
// between them.
inline constexpr SnacId kStoredListEditStart{family::kStoredList, 0x0011};
inline constexpr SnacId kStoredListEditEnd{family::kStoredList, 0x0012};

// 0x0017: authorization.
inline constexpr SnacId kAuthError{family::kAuth, 0x0001};
inline constexpr SnacId kLoginRequest{family::kAuth, 0x0002};
inline constexpr SnacId kLoginReply{family::kAuth, 0x0003};
// In the MD5 sign-on this exchange precedes kLoginRequest despite its higher subtype, because
// SignonDigest needs the key that kKeyReply delivers.
inline constexpr SnacId kKeyRequest{family::kAuth, 0x0006};
inline constexpr SnacId kKeyReply{family::kAuth, 0x0007};
}  // namespace snac

}  // namespace tolvane::codec
