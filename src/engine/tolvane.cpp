// The facade: properties live in the instance, every method is forwarded to
// the feature that owns it.
#include <tolvane/tolvane.hpp>

#include "admin/admin.hpp"
#include "chat/chat.hpp"
#include "codec/bytes.hpp"
#include "core/context.hpp"
#include "directim/direct_im.hpp"
#include "engine/instance.hpp"
#include "icons/icons.hpp"
#include "lists/buddy_list.hpp"
#include "messaging/messaging.hpp"
#include "rendezvous/proposals.hpp"
#include "session/context.hpp"
#include "session/session.hpp"
#include "transfer/file_transfer.hpp"

namespace tolvane {
namespace {
// The control is as large as its picture, whatever size it is asked for.
constexpr int kPictureWidth = 32;
constexpr int kPictureHeight = 32;

admin::DirectoryFields Fields(const std::string& first, const std::string& last, const std::string& middle,
                                 const std::string& maiden, const std::string& country, const std::string& state,
                                 const std::string& city, const std::string& nick, const std::string& zip,
                                 const std::string& street) {
  return {first, last, middle, maiden, country, state, city, nick, zip, street};
}

template <typename Context>
Context Of(const std::unique_ptr<detail::Instance>& inst) {
  return detail::ContextOf<Context>(*inst);
}

using admin::AdminContext;
using chat::ChatContext;
using directim::DirectImContext;
using icons::IconContext;
using lists::ListContext;
using messaging::MessagingContext;
using rendezvous::RendezvousContext;
using session::SessionContext;
using transfer::TransferContext;
}  // namespace

Tolvane::Tolvane(boost::asio::io_context& io, TolvaneEvents* events)
    : Tolvane(MakeAsioSocketArray(io), events) {}

Tolvane::Tolvane(std::unique_ptr<SocketArray> sockets, TolvaneEvents* events)
    : inst_(std::make_unique<detail::Instance>(std::move(sockets), events)) {}

Tolvane::~Tolvane() = default;

void Tolvane::SetEvents(TolvaneEvents* events) { inst_->SetEvents(events); }
TolvaneSettings& Tolvane::Settings() { return inst_->settings; }
const TolvaneSettings& Tolvane::Settings() const { return inst_->settings; }

bool Tolvane::Ghost() const { return inst_->props.ghost; }
void Tolvane::Ghost(bool value) { inst_->props.ghost = value; }
bool Tolvane::HashedPass() const { return inst_->props.hashedPass; }
void Tolvane::HashedPass(bool value) { inst_->props.hashedPass = value; }
bool Tolvane::SecureID() const { return inst_->props.secureId; }
void Tolvane::SecureID(bool value) { inst_->props.secureId = value; }
bool Tolvane::MD5Login() const { return inst_->props.md5Login; }
void Tolvane::MD5Login(bool value) { inst_->props.md5Login = value; }
std::string Tolvane::LastMessageCookie() const { return inst_->props.lastMessageCookie; }
void Tolvane::LastMessageCookie(const std::string& value) { inst_->props.lastMessageCookie = value; }
bool Tolvane::LoggedIn() const { return inst_->props.loggedIn; }
void Tolvane::LoggedIn(bool value) { inst_->props.loggedIn = value; }

int Tolvane::Width() const { return kPictureWidth; }
int Tolvane::Height() const { return kPictureHeight; }
void Tolvane::Resize(int /*width*/, int /*height*/) {}

void Tolvane::SendPacket(int intIndex, int intChannel, const std::string& strData) {
  inst_->net.SendPacket(intIndex, intChannel, strData);
  // A host that asks for a service itself (01,04 on the main connection)
  // has its redirect followed as the engine's own requests do.
  if (intIndex == net::kMainIndex && intChannel == 2 && strData.size() >= 12 &&
      strData.compare(0, 4, std::string("\x00\x01\x00\x04", 4)) == 0)
    inst_->net.NoteServiceAsked(static_cast<std::uint16_t>(codec::WordToInt(std::string_view(strData).substr(10, 2))));
}
void Tolvane::KillConnection(int intConIndex) { inst_->net.Kill(intConIndex); }
std::string Tolvane::MainLocalAddress() const { return inst_->net.LocalAddressOf(net::kMainIndex); }
int Tolvane::QueuedSnacs(int intIndex) const {
  return static_cast<int>(inst_->net.QueuedSnacs(intIndex) + inst_->net.HeldSnacs(intIndex));
}
int Tolvane::SentSnacs(int intIndex) const {
  return static_cast<int>(inst_->net.SentSnacs(intIndex) & 0x7FFFFFFFu);
}

void Tolvane::Login(const std::string& strUserName, const std::string& strPassword, const std::string& strServer,
                    int intPort) {
  inst_->Login(strUserName, strPassword, strServer, intPort);
}
void Tolvane::LogOff() { inst_->LogOff(); }

void Tolvane::SetProfile(const std::string& strNewProfile) {
  messaging::SetProfile(Of<MessagingContext>(inst_), strNewProfile);
  session::RememberProfile(Of<SessionContext>(inst_), strNewProfile);
}
void Tolvane::SendICBMMessage(const std::string& strUserName, const std::string& strMessage) {
  messaging::SendICBMMessage(Of<MessagingContext>(inst_), strUserName, strMessage);
}
void Tolvane::SetIdle(std::int32_t lngMinutes) {
  messaging::SetIdle(Of<MessagingContext>(inst_), lngMinutes);
  session::RememberIdle(Of<SessionContext>(inst_), lngMinutes);
}
void Tolvane::WarnUser(const std::string& strUserName, bool blnAnonymous) {
  messaging::WarnUser(Of<MessagingContext>(inst_), strUserName, blnAnonymous);
}
void Tolvane::SetAway(const std::string& strMessage) {
  messaging::SetAway(Of<MessagingContext>(inst_), strMessage);
  session::RememberAway(Of<SessionContext>(inst_), strMessage);
}
void Tolvane::ReturnFromAway() {
  messaging::ReturnFromAway(Of<MessagingContext>(inst_));
  session::RememberAway(Of<SessionContext>(inst_), "");
}
void Tolvane::SetTyping(const std::string& strUserName, int intStatus) {
  messaging::SetTyping(Of<MessagingContext>(inst_), strUserName, intStatus);
}
void Tolvane::SendAIMExpression(const std::string& strUserName, const std::string& strExpression,
                                const std::string& strMessage) {
  messaging::SendAIMExpression(Of<MessagingContext>(inst_), strUserName, strExpression, strMessage);
}
void Tolvane::SendIconRequest(const std::string& strUserName, const std::string& strMessage) {
  icons::SendIconRequest(Of<IconContext>(inst_), strUserName, strMessage);
}
void Tolvane::GetProfile(const std::string& strUserName, int intRequestType) {
  messaging::GetProfile(Of<MessagingContext>(inst_), strUserName, intRequestType);
}
void Tolvane::GetFullInfo(const std::string& strUserName) {
  messaging::GetFullInfo(Of<MessagingContext>(inst_), strUserName);
}
void Tolvane::SetGhostStatus(bool blnGhost) {
  messaging::SetGhostStatus(Of<MessagingContext>(inst_), blnGhost);
  session::RememberGhost(Of<SessionContext>(inst_), blnGhost);
}

void Tolvane::AddBuddy(const std::string& strBuddy, const std::string& strGroupID, const std::string& strBuddyFlag) {
  lists::AddBuddy(Of<ListContext>(inst_), strBuddy, strGroupID, strBuddyFlag);
}
void Tolvane::RemoveBuddy(const std::string& strBuddy, std::int32_t lngGroupID, std::int32_t lngBuddyFlag) {
  lists::RemoveBuddy(Of<ListContext>(inst_), strBuddy, lngGroupID, lngBuddyFlag);
}
void Tolvane::BlockUser(const std::string& strUserName) { lists::BlockUser(Of<ListContext>(inst_), strUserName); }
void Tolvane::UnblockUser(const std::string& strUserName) {
  lists::UnblockUser(Of<ListContext>(inst_), strUserName);
}
void Tolvane::SetPrivacy(int intPrivacyType) {
  lists::SetPrivacy(Of<ListContext>(inst_), intPrivacyType);
  session::RememberPrivacy(Of<SessionContext>(inst_), intPrivacyType);
}
std::string Tolvane::GetGroupFlag(const std::string& strName) const {
  return lists::GetGroupFlag(inst_->buddies, strName);
}
std::string Tolvane::GetMainGroupFlag() const { return lists::GetMainGroupFlag(inst_->buddies); }
void Tolvane::AddGroup(const std::string& strGroupName) { lists::AddGroup(Of<ListContext>(inst_), strGroupName); }
std::string Tolvane::GetBuddyFlag(const std::string& strName) const {
  return lists::GetBuddyFlag(inst_->buddies, strName);
}

void Tolvane::UpdatePassword(const std::string& strOldPassword, const std::string& strNewPassword) {
  admin::UpdatePassword(Of<AdminContext>(inst_), strOldPassword, strNewPassword);
}
void Tolvane::UpdateEmail(const std::string& strNewEmail) {
  admin::UpdateEmail(Of<AdminContext>(inst_), strNewEmail);
}
void Tolvane::UpdateUserNameFormat(const std::string& strNewFormattedUserName) {
  admin::UpdateUserNameFormat(Of<AdminContext>(inst_), strNewFormattedUserName);
}
void Tolvane::UpdateRegStatus(std::int32_t lngNewStat) {
  admin::UpdateRegStatus(Of<AdminContext>(inst_), lngNewStat);
}
void Tolvane::ConfirmAccount() { admin::ConfirmAccount(Of<AdminContext>(inst_)); }
void Tolvane::GetAccountInfo(int intReqType) { admin::GetAccountInfo(Of<AdminContext>(inst_), intReqType); }
void Tolvane::SetDirectoryInfo(const std::string& strFirstName, const std::string& strLastName,
                               const std::string& strMiddleName, const std::string& strMaidenName,
                               const std::string& strCountryAbrev, const std::string& strState,
                               const std::string& strCity, const std::string& strNickName, const std::string& strZIP,
                               const std::string& strStreetAddress) {
  admin::SetDirectoryInfo(Of<AdminContext>(inst_),
                             Fields(strFirstName, strLastName, strMiddleName, strMaidenName, strCountryAbrev, strState,
                                    strCity, strNickName, strZIP, strStreetAddress));
}
void Tolvane::SendDirectoryInfoRequest(const std::string& strUserName) {
  admin::SendDirectoryInfoRequest(Of<AdminContext>(inst_), strUserName);
}
void Tolvane::FindByEmail(const std::string& strEmailAddress) {
  admin::FindByEmail(Of<AdminContext>(inst_), strEmailAddress);
}
void Tolvane::FindByInterest(const std::string& strInterest) {
  admin::FindByInterest(Of<AdminContext>(inst_), strInterest);
}
void Tolvane::FindByInformation(const std::string& strFirstName, const std::string& strLastName,
                                const std::string& strMiddleName, const std::string& strMaidenName,
                                const std::string& strCountryAbrev, const std::string& strState,
                                const std::string& strCity, const std::string& strNickName, const std::string& strZIP,
                                const std::string& strStreetAddress) {
  admin::FindByInformation(Of<AdminContext>(inst_),
                              Fields(strFirstName, strLastName, strMiddleName, strMaidenName, strCountryAbrev, strState,
                                     strCity, strNickName, strZIP, strStreetAddress));
}
void Tolvane::SendFriendInvite(const std::string& strFriend, const std::string& strMessage) {
  admin::SendFriendInvite(Of<AdminContext>(inst_), strFriend, strMessage);
}

void Tolvane::JoinChat(const std::string& strRoomName, int intExchange) {
  // During a reconnection the room is only remembered: the new session
  // joins it with the others.
  if (!session::Reconnecting(Of<SessionContext>(inst_))) chat::JoinChat(Of<ChatContext>(inst_), strRoomName, intExchange);
  session::RememberRoomJoined(Of<SessionContext>(inst_), strRoomName, intExchange);
}
void Tolvane::LeaveChat(int intRoomID) {
  const std::string name = inst_->chat.NameOf(intRoomID);
  chat::LeaveChat(Of<ChatContext>(inst_), intRoomID);
  if (!name.empty()) session::RememberRoomLeft(Of<SessionContext>(inst_), name);
}
void Tolvane::SendChatMessage(int intRoomID, const std::string& strMessage) {
  chat::SendChatMessage(Of<ChatContext>(inst_), intRoomID, strMessage);
}
int Tolvane::GetChatID(const std::string& strRoomName) const { return chat::GetChatID(inst_->chat, strRoomName); }
int Tolvane::LastChatID() const { return chat::LastChatID(inst_->chat); }

void Tolvane::SendDirectIMRequest(const std::string& strUserName, const std::string& strIP) {
  directim::SendDirectIMRequest(Of<DirectImContext>(inst_), strUserName, strIP);
}
void Tolvane::SendGameRequest(const std::string& strUserName, const std::string& strGameName,
                              const std::string& strGameURL, const std::string& strMessage) {
  rendezvous::SendGameRequest(Of<RendezvousContext>(inst_), strUserName, strGameName, strGameURL, strMessage);
}
void Tolvane::SendVideoRequest(const std::string& strUserName) {
  rendezvous::SendVideoRequest(Of<RendezvousContext>(inst_), strUserName);
}
void Tolvane::SendTalkRequest(const std::string& strUserName) {
  rendezvous::SendTalkRequest(Of<RendezvousContext>(inst_), strUserName);
}
void Tolvane::SendChatInvite(const std::string& strUserName, const std::string& strMessage,
                             const std::string& strRoomName, int intRoomExchange, bool blnJoinToo) {
  if (blnJoinToo) JoinChat(strRoomName, intRoomExchange);
  rendezvous::SendChatInvite(Of<RendezvousContext>(inst_), strUserName, strMessage, strRoomName, intRoomExchange, blnJoinToo);
}
void Tolvane::SendBuddyList(const std::string& strUserName, const std::string& strGroup,
                            const std::vector<std::string>& arrBuddyArray) {
  rendezvous::SendBuddyList(Of<RendezvousContext>(inst_), strUserName, strGroup, arrBuddyArray);
}
void Tolvane::GetFileRequest(const std::string& strUserName) {
  rendezvous::GetFileRequest(Of<RendezvousContext>(inst_), strUserName);
}
void Tolvane::SendFile(const std::string& strUserName, const std::string& strFilePath, const std::string& strFileName,
                       const std::string& strMessage, std::int32_t lngFileBytes, const std::string& strIP) {
  transfer::StartSendFile(Of<TransferContext>(inst_), strUserName, strFilePath, strFileName, strMessage, lngFileBytes, strIP);
}
void Tolvane::CancelReq(const std::string& strReqID, const std::string& strUserName) {
  rendezvous::CancelReq(Of<RendezvousContext>(inst_), strReqID, strUserName);
  directim::ForgetDirectIMProposal(Of<DirectImContext>(inst_), strReqID);
}
void Tolvane::AcceptDC(const std::string& strUserName) { directim::AcceptDirectIM(Of<DirectImContext>(inst_), strUserName); }
void Tolvane::RejectDC(const std::string& strUserName) { directim::RejectDirectIM(Of<DirectImContext>(inst_), strUserName); }

void Tolvane::SendODC2Packet(const std::string& strUserName, const std::string& strData) {
  directim::SendODC2Packet(Of<DirectImContext>(inst_), strUserName, strData);
}
void Tolvane::SendDCMessage(const std::string& strUserName, const std::string& strMessage) {
  directim::SendDCMessage(Of<DirectImContext>(inst_), strUserName, strMessage);
}
void Tolvane::SetDCTyping(const std::string& strUserName, int intStatus) {
  directim::SetDCTyping(Of<DirectImContext>(inst_), strUserName, intStatus);
}
void Tolvane::SendDCFile(const std::string& strUserName, const std::string& strFilePath) {
  directim::SendDCFile(Of<DirectImContext>(inst_), strUserName, strFilePath);
}
void Tolvane::CloseDCConnection(const std::string& strUserName) {
  directim::CloseDCConnection(Of<DirectImContext>(inst_), strUserName);
}

void Tolvane::SendOFT2Data(const std::string& strData) { transfer::SendOFT2Data(Of<TransferContext>(inst_), strData); }
void Tolvane::AcceptFile(const std::string& strPath) { transfer::AcceptFile(Of<TransferContext>(inst_), strPath); }
void Tolvane::RejectFile() { transfer::RejectFile(Of<TransferContext>(inst_)); }
bool Tolvane::InFileTransfer() const { return transfer::InFileTransfer(Of<TransferContext>(inst_)); }

void Tolvane::UpdateBuddyIcon(const std::string& strIcon, bool blnPath) {
  icons::UpdateBuddyIcon(Of<IconContext>(inst_), strIcon, blnPath);
}
void Tolvane::BARTSend(std::int32_t lngtype, const std::string& strValue) {
  icons::BARTSend(Of<IconContext>(inst_), lngtype, strValue);
}
void Tolvane::GetBuddyIcon(const std::string& strUserName, const std::string& strHost, int intPort) {
  icons::GetBuddyIcon(Of<IconContext>(inst_), strUserName, strHost, intPort);
}

void Tolvane::PauseReading(bool paused) { inst_->net.PauseReading(paused); }
bool Tolvane::ReadingPaused() const { return inst_->net.ReadingPaused(); }

}  // namespace tolvane
