// What each command of `tolvane chat` does with the engine.
#include "apps/buddy_groups.hpp"
#include "apps/chat_session.hpp"
#include "apps/exit_codes.hpp"
#include "apps/output.hpp"

#include <cstdio>
#include <cstdint>

namespace tolvane::app {

bool ChatSession::Execute(const Command& command) {
  switch (command.kind) {
    case CommandKind::Wait:
      StartWait(command.seconds);
      return false;
    case CommandKind::WaitFor:
      return StartWaitFor(command);
    case CommandKind::Quit:
      Finish(kExitOk, "", true);
      return false;
    default:
      break;
  }
  // A failing engine call (a feature not there yet, an argument it cannot
  // encode) is reported and the script goes on.
  try {
    Dispatch(command);
  } catch (const std::exception& e) {
    PrintNote(command.verb + ": " + e.what());
  }
  return phase_ == Phase::Ready;
}

void ChatSession::StartWait(double seconds) {
  waiting_ = true;
  waitTimer_.expires_after(SecondsFrom(seconds));
  waitTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec || phase_ == Phase::Done) return;
    waiting_ = false;
    SchedulePump();
  });
}

bool ChatSession::StartWaitFor(const Command& command) {
  const std::string& name = command.name;
  if (printed_[name] > taken_[name]) {
    ++taken_[name];
    return true;
  }
  waiting_ = true;
  waitingFor_ = name;
  waitTimer_.expires_after(SecondsFrom(command.seconds));
  const double seconds = command.seconds;
  waitTimer_.async_wait([this, name, seconds](const boost::system::error_code& ec) {
    if (ec || phase_ == Phase::Done) return;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", seconds);
    Finish(kExitWaitTimedOut, "/waitfor " + name + ": no such event within " + shown + " s", true);
  });
  return false;
}

void ChatSession::Dispatch(const Command& c) {
  const auto& f = c.fields;
  switch (c.kind) {
    case CommandKind::Msg: engine_.SendICBMMessage(c.name, c.text); break;
    case CommandKind::Away: engine_.SetAway(c.text); break;
    case CommandKind::Back: engine_.ReturnFromAway(); break;
    case CommandKind::SetProfile: engine_.SetProfile(c.text); break;
    case CommandKind::Profile: engine_.GetProfile(c.name, static_cast<int>(c.number)); break;
    case CommandKind::Info: engine_.GetFullInfo(c.name); break;
    case CommandKind::Idle: engine_.SetIdle(static_cast<std::int32_t>(c.number)); break;
    case CommandKind::Typing: engine_.SetTyping(c.name, static_cast<int>(c.number)); break;
    case CommandKind::Warn: engine_.WarnUser(c.name, c.flag); break;
    case CommandKind::Ghost: engine_.SetGhostStatus(c.flag); break;
    case CommandKind::Help:
      std::fputs(CommandHelp().c_str(), stderr);
      std::fflush(stderr);
      break;
    case CommandKind::Buddies:
      if (lastBuddyList_.empty())
        PrintNote("no buddy list has arrived yet");
      else
        PrintLine(lastBuddyList_);
      break;
    case CommandKind::Add: AddBuddy(c); break;
    case CommandKind::Remove:
      engine_.RemoveBuddy(c.name, static_cast<std::int32_t>(c.number), static_cast<std::int32_t>(c.number2));
      break;
    case CommandKind::Block: engine_.BlockUser(c.name); break;
    case CommandKind::Unblock: engine_.UnblockUser(c.name); break;
    case CommandKind::Privacy: engine_.SetPrivacy(static_cast<int>(c.number)); break;
    case CommandKind::Passwd: engine_.UpdatePassword(c.name, c.text); break;
    case CommandKind::Email: engine_.UpdateEmail(c.name); break;
    case CommandKind::Format: engine_.UpdateUserNameFormat(c.name); break;
    case CommandKind::RegStat: engine_.UpdateRegStatus(static_cast<std::int32_t>(c.number)); break;
    case CommandKind::Confirm: engine_.ConfirmAccount(); break;
    case CommandKind::Account: engine_.GetAccountInfo(static_cast<int>(c.number)); break;
    case CommandKind::FindEmail: engine_.FindByEmail(c.name); break;
    case CommandKind::FindInterest: engine_.FindByInterest(c.text); break;
    case CommandKind::Find:
      engine_.FindByInformation(f.first, f.last, f.middle, f.maiden, f.country, f.state, f.city, f.nick,
                                f.zip, f.address);
      break;
    case CommandKind::SetDir:
      engine_.SetDirectoryInfo(f.first, f.last, f.middle, f.maiden, f.country, f.state, f.city, f.nick,
                               f.zip, f.address);
      break;
    case CommandKind::DirInfo: engine_.SendDirectoryInfoRequest(c.name); break;
    case CommandKind::Invite: engine_.SendFriendInvite(c.name, c.text); break;
    case CommandKind::Join: engine_.JoinChat(c.name, static_cast<int>(c.number)); break;
    case CommandKind::Say:
      if (const Room* room = LastRoom())
        engine_.SendChatMessage(room->id, c.text);
      else
        PrintNote("/say: no room joined (use /join ROOM)");
      break;
    case CommandKind::SayTo: engine_.SendChatMessage(static_cast<int>(c.number), c.text); break;
    case CommandKind::Leave:
      if (c.flag)
        engine_.LeaveChat(static_cast<int>(c.number));
      else if (const Room* room = LastRoom())
        engine_.LeaveChat(room->id);
      else
        PrintNote("/leave: no room joined");
      break;
    case CommandKind::Rooms: ListRooms(); break;
    case CommandKind::Wait:
    case CommandKind::WaitFor:
    case CommandKind::Quit:
      break;  // handled by Execute
  }
}

void ChatSession::AddBuddy(const Command& c) {
  const AddedBuddy added = AddBuddyToGroup(engine_, c.name, c.text, createdGroups_, random_);
  if (added.groupStored)
    PrintNote("/add: stored the new group " + added.group + " (group id " +
              std::to_string(IdNumber(added.groupId)) + ")");
  PrintNote("/add: added " + c.name + " to " + (added.group.empty() ? std::string("the first group") : added.group) +
            "; /remove " + c.name + " " + std::to_string(IdNumber(added.groupId)) + " " +
            std::to_string(IdNumber(added.buddyFlag)) + " takes it out again");
}

void ChatSession::ListRooms() const {
  if (rooms_.empty()) {
    PrintNote("/rooms: no room joined");
    return;
  }
  for (const auto& room : rooms_)
    PrintLine("Room\t" + EscapeBytes(room.name) + "\t" + std::to_string(room.exchange) + "\t" +
              std::to_string(room.id));
}

const ChatSession::Room* ChatSession::LastRoom() const { return rooms_.empty() ? nullptr : &rooms_.back(); }

}  // namespace tolvane::app
