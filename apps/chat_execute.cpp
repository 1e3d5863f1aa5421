// What the commands of `tolvane chat` do beyond one engine call: the script
// control and the commands that keep state of the session.
#include "apps/buddy_groups.hpp"
#include "apps/chat_session.hpp"
#include "apps/exit_codes.hpp"
#include "apps/output.hpp"

#include <tolvane/event_lines.hpp>

#include <boost/asio/ip/address_v4.hpp>

#include <cstdio>

namespace tolvane::app {

bool ChatSession::Execute(const Command& command) {
  // A failing engine call (a feature not there yet, an argument it cannot
  // encode) is reported and the script goes on.
  try {
    command.def->run(*this, command);
  } catch (const std::exception& e) {
    PrintNote(command.verb + ": " + e.what());
  }
  return phase_ == Phase::Ready && !waiting_;
}

void ChatSession::Wait(double seconds) {
  waiting_ = true;
  waitTimer_.expires_after(SecondsFrom(seconds));
  waitTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec || phase_ == Phase::Done) return;
    waiting_ = false;
    SchedulePump();
  });
}

void ChatSession::WaitFor(const std::string& name, double seconds) {
  if (printed_[name] > taken_[name]) {
    ++taken_[name];
    return;
  }
  waiting_ = true;
  waitingFor_ = name;
  waitTimer_.expires_after(SecondsFrom(seconds));
  waitTimer_.async_wait([this, name, seconds](const boost::system::error_code& ec) {
    if (ec || phase_ == Phase::Done) return;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", seconds);
    Finish(kExitWaitTimedOut, "/waitfor " + name + ": no such event within " + shown + " s", true);
  });
}

void ChatSession::Quit() { Finish(kExitOk, "", true); }

void ChatSession::ShowBuddies() const {
  if (lastBuddyList_.empty())
    PrintNote("no buddy list has arrived yet");
  else
    PrintLine(lastBuddyList_);
}

void ChatSession::AddBuddy(const std::string& buddy, const std::string& group) {
  const AddedBuddy added = AddBuddyToGroup(engine_, buddy, group, createdGroups_, random_);
  if (added.groupStored)
    PrintNote("/add: stored the new group " + added.group + " (group id " +
              std::to_string(IdNumber(added.groupId)) + ")");
  PrintNote("/add: added " + buddy + " to " + (added.group.empty() ? std::string("the first group") : added.group) +
            "; /remove " + buddy + " " + std::to_string(IdNumber(added.groupId)) + " " +
            std::to_string(IdNumber(added.buddyFlag)) + " takes it out again");
}

void ChatSession::SayInLastRoom(const std::string& text) {
  if (const Room* room = LastRoom())
    engine_.SendChatMessage(room->id, text);
  else
    PrintNote("/say: no room joined (use /join ROOM)");
}

void ChatSession::LeaveLastRoom() {
  if (const Room* room = LastRoom())
    engine_.LeaveChat(room->id);
  else
    PrintNote("/leave: no room joined");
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

std::string ChatSession::LocalAddress() {
  // The peer connects to the address this host has on the main connection;
  // a proposal carries IPv4 only, so over IPv6 (or without a connection) it
  // proposes 0.0.0.0, which leaves the peer the address the server saw
  // where the server adds one.
  const std::string address = engine_.MainLocalAddress();
  boost::system::error_code ec;
  (void)boost::asio::ip::make_address_v4(address, ec);
  if (!address.empty() && !ec) return address;
  PrintNote("/dim: the main connection has no IPv4 local address" +
            (address.empty() ? std::string() : " (" + address + ")") + "; proposing 0.0.0.0");
  return "0.0.0.0";
}

}  // namespace tolvane::app
