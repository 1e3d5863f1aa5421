// What the commands of `tolvane chat` do beyond one engine call: the script
// control and the commands that keep state of the session.
#include "apps/buddy_groups.hpp"
#include "apps/chat_session.hpp"
#include "apps/exit_codes.hpp"
#include "apps/html_sanitizer.hpp"
#include "apps/output.hpp"
#include "apps/shown_lines.hpp"

#include "codec/names.hpp"

#include <tolvane/event_lines.hpp>

#include <boost/asio/ip/address_v4.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tolvane::app {

namespace {
// The commands whose request goes out once a service connection is ready.
bool IsDeferred(const std::string& verb) {
  for (const char* v : {"/passwd", "/email", "/format", "/regstat", "/confirm", "/account", "/findinterest", "/find",
                        "/join", "/joinx"})
    if (verb == v) return true;
  return false;
}
}  // namespace

bool ChatSession::Execute(const Command& command) {
  if (IsDeferred(command.verb)) deferredCommand_ = command.verb;
  // A failing engine call (a feature not there yet, an argument it cannot
  // encode) is reported and the script goes on.
  try {
    command.def->run(*this, command);
    if (terminal_ && command.verb == "/msg") {
      target_ = command.name;
      UpdatePrompt();
      terminal_->Show(ShownOwnMessage(me_.empty() ? options_.user : me_, ValidUtf8(command.name),
                                      ValidUtf8(command.text), colour_));
    }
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

void ChatSession::SendFile(const std::string& buddy, const std::string& path, const std::string& text) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("cannot read " + path + ": " + ec.message());
  if (size > static_cast<std::uintmax_t>(INT32_MAX)) throw std::out_of_range(path + " is 2 GiB or larger");
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string address = options_.fileAddress.empty() ? LocalAddress() : options_.fileAddress;
  engine_.SendFile(buddy, path, name, text, static_cast<std::int32_t>(size), address);
  progress_.Start(static_cast<std::int64_t>(size));
}

void ChatSession::AcceptFile(const std::string& path) {
  engine_.AcceptFile(path);
  progress_.Start(offeredBytes_);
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
    PrintLine("Room\t" + (options_.text == TextEncoding::Utf8 ? EscapeText(room.name) : EscapeBytes(room.name)) +
              "\t" + std::to_string(room.exchange) + "\t" +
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

void ChatSession::GetIcon(const std::string& name, const std::string& file, const std::string& host, int port) {
  if (!file.empty()) iconFiles_[codec::NormalizeName(name)] = file;
  engine_.GetBuddyIcon(name, host, port);
}

}  // namespace tolvane::app
