/*
 * Turns one browser tab's JSON messages into engine calls, and the engine's events into JSON
 * messages for the tab. OnMessage is the way in: it parses a text, picks the handler by its "t"
 * field and reports an exception as an "error" message. Events is the way back, and both
 * directions leave through Send. They share phase_, which goes from Idle to SigningOn to SignedOn
 * and back, and stays at Ended once End has run; late timers, posted handlers and events check it
 * before acting. Conversations, uploads, downloads and the lookup maps are bounded, with the
 * oldest entry evicted or new ones turned away.
 */
#include "apps/web_session.hpp"

#include "apps/cli_values.hpp"
#include "apps/html_sanitizer.hpp"
#include "apps/server_frames.hpp"
#include "apps/web_text.hpp"

#include <tolvane/text.hpp>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tolvane::app {

using Json = nlohmann::json;

namespace {

// Wall-clock milliseconds since the epoch, so 1.5 seconds after it is 1500. Message lines carry
// this value; rate limiting in Progress uses the steady clock instead, which a change of the
// system time does not move.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Compact JSON on one line. The replace handler puts U+FFFD where a string holds invalid UTF-8;
// the default handler would throw from inside an engine event.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A text field of a message from the tab (empty when it is missing or not a
// text), bounded in length.
std::string Field(const Json& j, const char* name, std::size_t limit = 8192) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return {};
  std::string value = it->get<std::string>();
  // Too long a text is refused, not cut: with the default limit 8192 bytes pass and 8193 throw.
  // OnMessage catches the exception and names the field to the tab.
  if (value.size() > limit) throw std::length_error(std::string(name) + " is longer than " + std::to_string(limit) +
                                                    " bytes");
  return value;
}

// Reads a required integer within low..high, both ends included. A 2.0 or a "2" is no JSON integer
// and counts as missing; with the range 0..2 a 3 throws out_of_range. Callers cast the result to
// int, so the range they pass has to fit one.
std::int64_t Number(const Json& j, const char* name, std::int64_t low, std::int64_t high) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) throw std::invalid_argument(std::string(name) + " is missing");
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) throw std::out_of_range(std::string(name) + " is out of range");
  return value;
}

}  // namespace

// --- events -----------------------------------------------------------------

class WebSession::Events : public TolvaneEvents {
 public:
  // Keeps a reference only. The session owns this object and hands its address to the engine, so
  // the session has to outlive every callback.
  explicit Events(WebSession& s) : s_(s) {}

  // The engine's own codes for a connection that could not be made start
  // here (1000 refused, 1001 host not found, ... 1005).
  static constexpr int kFirstConnectFailure = 1000;

  // Counts only during a sign-on: an answer that arrives after the attempt has timed out finds the
  // phase back at Idle and is dropped. me_ is the name the engine reports, and SendIm puts it on
  // outgoing lines.
  void LoggedIn(const std::string& name) override {
    if (s_.phase_ != Phase::SigningOn) return;
    s_.phase_ = Phase::SignedOn;
    s_.signOnTimer_.cancel();
    s_.me_ = name;
    s_.Send(Dump({{"t", "signedOn"}, {"name", ValidUtf8(name)}}));
  }
  // Ended is never left again, because Send, End and OnMessage take it as final; any other phase
  // falls back to Idle. The tab hears of it here only if it was signed on.
  void LoggedOff(const std::string&) override {
    if (s_.phase_ == Phase::SignedOn) s_.Send(Dump({{"t", "signedOff"}, {"reason", "signed off"}}));
    if (s_.phase_ != Phase::Ended) s_.phase_ = Phase::Idle;
  }
  // Codes below 1000 are answers to the sign-on and are reported at once. From 1000 on the code is
  // parked in failedConnect_, and whichever comes first, Error or the posted handler, reports it.
  // Code 1001 followed by an Error "x" gives the text for 1001, then ": x"; with no Error the text
  // for 1001 goes out alone.
  void LoginError(int code) override {
    if (s_.phase_ != Phase::SigningOn) return;
    if (code < kFirstConnectFailure) return s_.SignOnFailed(LoginErrorText(code));
    // A connection that could not be made: the Error that follows at once
    // says why (the certificate, the proxy's answer, ...), and the person is
    // told both in one.
    failedConnect_ = code;
    // post never runs the handler inline, so an Error raised within the same engine call gets its
    // turn first. The weak pointer to alive_ tells the handler whether the session, and this
    // object with it, still exists. The exchange with 0 keeps the failure from being reported
    // twice.
    boost::asio::post(s_.io_, [this, alive = std::weak_ptr<int>(s_.alive_)] {
      if (alive.expired() || failedConnect_ == 0) return;
      s_.SignOnFailed(LoginErrorText(std::exchange(failedConnect_, 0)));
    });
  }
  void Error(const std::string& description) override {
    const std::string text = ValidUtf8(description);
    if (failedConnect_ != 0 && s_.phase_ == Phase::SigningOn) {
      s_.SignOnFailed(LoginErrorText(std::exchange(failedConnect_, 0)) + ": " + text);
      return;
    }
    // The engine no longer being in a transfer while transfer_ is still set means this error ended
    // it. With the transfer still running, the error is only shown and the transfer goes on.
    if (s_.transfer_ && !s_.engine_.InFileTransfer()) s_.TransferEnded(false, text);
    s_.Send(Dump({{"t", "error"}, {"text", text}}));
  }
  // Index 1 is the connection that carries the session after sign-on, index 0 the authorization
  // connection. Index 0 closing once signed on is normal and ignored. Index 1 closing during the
  // sign-on matches neither branch, so the phase waits for another event or for signOnTimer_.
  void ConnectionClosed(int index) override {
    if (index == 1 && s_.phase_ == Phase::SignedOn) {
      s_.phase_ = Phase::Idle;
      s_.Send(Dump({{"t", "signedOff"}, {"reason", "the server closed the connection"}}));
    } else if (index == 0 && s_.phase_ == Phase::SigningOn) {
      // The authorization connection closes without an event once its
      // answer is in; closed before, the sign-on cannot go on.
      s_.SignOnFailed("the server closed the connection before the sign-on completed");
    }
  }
  // The HTML is made valid UTF-8 and sanitized before it is stored, so the live message and a
  // later History reply carry the same sanitized text.
  void IncomingIM(const std::string& from, const std::string& message) override {
    s_.AddLine(from, {NowMs(), from, SanitizeHtml(ValidUtf8(message)), false});
  }
  // Both texts are made valid UTF-8 before they are split, so the names taken from them need no
  // further conversion.
  void IncomingBuddyList(const std::string& list, const std::string& blocked) override {
    Json groups = Json::array();
    for (const auto& group : ReadBuddyListText(ValidUtf8(list))) {
      Json names = Json::array();
      for (const auto& n : group.buddies) names.push_back(n);
      groups.push_back({{"name", group.name}, {"buddies", names}});
    }
    Json blockedNames = Json::array();
    for (const auto& n : ReadNameLines(ValidUtf8(blocked))) blockedNames.push_back(n);
    s_.Send(Dump({{"t", "buddyList"}, {"groups", groups}, {"blocked", blockedNames}}));
  }
  // Type 2 is offline, 3 is away, and every other value shows as online. Going offline also
  // forgets the icon hash, so the next arrival fetches the icon again even if its hash is the
  // same.
  void BuddyUpdate(const std::string& name, int type) override {
    const char* state = type == 2 ? "offline" : type == 3 ? "away" : "online";
    s_.Send(Dump({{"t", "buddy"}, {"name", ValidUtf8(name)}, {"state", state}}));
    if (type == 2) s_.iconHashes_.erase(NameKey(name));
  }
  // After each arrival's BuddyUpdate: his idle minutes, and his icon,
  // fetched again whenever the hash his presence names changes.
  void BuddyPresence(const std::string& name, int, std::int32_t idleMinutes, const std::string& iconHash) override {
    s_.Send(Dump({{"t", "idle"}, {"name", ValidUtf8(name)}, {"minutes", idleMinutes}}));
    const std::string key = NameKey(name);
    const auto known = s_.iconHashes_.find(key);
    if (known != s_.iconHashes_.end() && known->second == iconHash) return;
    // No hash means no icon: an empty src tells the tab to show none, and nothing is asked of the
    // server.
    if (iconHash.empty()) {
      s_.iconHashes_.erase(key);
      s_.Send(Dump({{"t", "icon"}, {"name", ValidUtf8(name)}, {"src", ""}}));
      return;
    }
    // The limit holds back new names only; a name already in the map still gets its changed icon
    // when the map is full.
    if (s_.iconHashes_.size() >= kMaxIconRequests && known == s_.iconHashes_.end()) return;
    // Stored before the request, because FetchIcon erases the entry when the engine throws. Stored
    // afterwards, it would bring the erased hash back, and the failed icon would not be asked for
    // again while the hash stays the same.
    s_.iconHashes_[key] = iconHash;
    s_.FetchIcon(name);
  }
  // ImageDataUrl gives an empty text for data it does not recognize as an image, which the tab
  // receives just like "no icon".
  void IncomingBuddyIcon(const std::string& name, const std::string& data) override {
    const std::string src = ImageDataUrl(data);
    s_.Send(Dump({{"t", "icon"}, {"name", ValidUtf8(name)}, {"src", src}}));
  }
  void IncomingNoIcon(const std::string& name) override {
    s_.Send(Dump({{"t", "icon"}, {"name", ValidUtf8(name)}, {"src", ""}}));
  }
  void ChatJoined(const std::string& room, int exchange, int id) override {
    s_.rooms_[id] = room;
    s_.Send(Dump({{"t", "roomJoined"}, {"id", id}, {"name", ValidUtf8(room)}, {"exchange", exchange}}));
  }
  void ChatUpdate(int id, const std::string& user, bool in) override {
    s_.Send(Dump({{"t", "roomUpdate"}, {"id", id}, {"user", ValidUtf8(user)}, {"in", in}}));
  }
  void ChatLeft(int id, const std::string&) override {
    s_.rooms_.erase(id);
    s_.Send(Dump({{"t", "roomLeft"}, {"id", id}}));
  }
  void IncomingChatMessage(int id, const std::string& from, const std::string& message) override {
    s_.Send(Dump({{"t", "roomMessage"},
                  {"id", id},
                  {"from", ValidUtf8(from)},
                  {"time", NowMs()},
                  {"html", SanitizeHtml(ValidUtf8(message))}}));
  }
  // The new id is what the tab must send back to accept or decline. Only one offer is held: a
  // newer one replaces it, and from then on the older id is answered with "no such offer".
  void IncomingFileTransfer(const std::string& from, const std::string& name, std::int32_t bytes) override {
    s_.offer_ = Offer{s_.NewId(), from, name, bytes};
    s_.Send(Dump({{"t", "fileOffer"},
                  {"id", s_.offer_->id},
                  {"from", ValidUtf8(from)},
                  {"name", ValidUtf8(name)},
                  {"size", bytes}}));
  }
  void FileTransferConnectionEstablished() override {
    if (s_.transfer_) s_.Send(Dump({{"t", "fileStarted"}, {"id", s_.transfer_->id}}));
  }
  void FileTransferProgress(std::int32_t, std::int32_t bytes) override { s_.Progress(bytes, false); }
  void IncomingFileTransferProgress(std::int32_t, std::int32_t bytes) override { s_.Progress(bytes, true); }
  void FileTransferComplete() override { s_.TransferEnded(true, ""); }
  void FileTransferRejected(const std::string&) override { s_.TransferEnded(false, "declined"); }
  void AdminResult(int type, bool ok) override {
    // The icon upload's answer (the buddy-art service names type 5 too).
    if (type == 5) s_.Send(Dump({{"t", "iconSet"}, {"ok", ok}}));
  }
  // Looks at raw packets of connection 1 for two things and changes neither argument. The stored
  // buddies fill buddyIds_ with the group and item ids that RemoveBuddy needs; names past
  // kMaxBuddyIds are not recorded.
  void IncomingPacket(int& index, std::string& data) override {
    if (index != 1) return;
    if (auto typing = ReadTypingNotice(data)) {
      s_.Send(Dump({{"t", "typing"}, {"with", ValidUtf8(typing->user)}, {"state", typing->state}}));
    } else if (auto buddies = ReadStoredBuddies(data)) {
      for (const auto& b : *buddies) {
        if (s_.buddyIds_.size() >= kMaxBuddyIds) break;
        s_.buddyIds_[NameKey(b.name)] = {b.groupId, b.itemId};
      }
    }
  }
  void IncomingWarning(std::int32_t level) override {
    s_.Send(Dump({{"t", "warned"}, {"level", level}}));
  }

 private:
  WebSession& s_;
  int failedConnect_ = 0;  // a connect failure whose cause is still to come
};

// --- life cycle ----------------------------------------------------------------

WebSession::WebSession(boost::asio::io_context& io, EngineSettings settings, std::filesystem::path folder,
                       std::function<void(const std::string&)> send)
    : io_(io),
      settings_(std::move(settings)),
      folder_(std::move(folder)),
      send_(std::move(send)),
      events_(std::make_unique<Events>(*this)),
      engine_(io, events_.get()),
      signOnTimer_(io),
      random_(std::random_device{}()) {
  // Transport settings have to be in the engine before the first Login. As members are initialized
  // in the order of their declaration, not of the list above, events_ must stay declared before
  // engine_, which takes its pointer.
  ApplyTransport(engine_.Settings(), settings_.transport);
}

WebSession::~WebSession() { End(); }

// May run more than once: the server can end the session early and the destructor calls it again,
// to no effect. The order matters: phase_ is set first so that Send goes quiet, then the events
// are detached, and only then does LogOff run, so it cannot call back into a session that is
// closing.
void WebSession::End() {
  if (phase_ == Phase::Ended) return;
  // True during a sign-on too, so an attempt still under way is also logged off.
  const bool signedOn = phase_ != Phase::Idle;
  phase_ = Phase::Ended;
  signOnTimer_.cancel();
  engine_.SetEvents(nullptr);
  if (signedOn) {
    try {
      engine_.LogOff();
    } catch (const std::exception&) {
      // Nothing is left to tell: the tab is gone.
    }
  }
}

void WebSession::PauseReading(bool paused) { engine_.PauseReading(paused); }

// The one way out to the tab. After End it drops everything, so callers need not check whether the
// tab is still there.
void WebSession::Send(const std::string& json) {
  if (phase_ != Phase::Ended && send_) send_(json);
}

// Sixteen hex digits, 64 random bits. The ids name uploads, offers, transfers and downloads in
// messages and also end file names, so they must keep to characters that a file name allows.
std::string WebSession::NewId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  std::uniform_int_distribution<int> digit(0, 15);
  for (int i = 0; i < 16; ++i) id += kHex[digit(random_)];
  return id;
}

// --- messages from the tab ---------------------------------------------------

void WebSession::OnMessage(const std::string& text) {
  if (phase_ == Phase::Ended) return;
  std::string kind;
  // Nothing thrown by a handler or by the engine leaves this function; it would otherwise travel
  // up into the io_context's run loop, which other tabs share.
  try {
    Json j = Json::parse(text);
    if (!j.is_object()) throw std::invalid_argument("a message is an object");
    // Declared outside the try so that the catch can put it in front of the error, as in "im: not
    // signed on". When parsing fails it is still empty and "message" stands in for it.
    kind = Field(j, "t", 32);
    if (kind == "signOn") {
      // The password is moved out of the message and into the engine only.
      auto password = j.find("password");
      std::string secret = password != j.end() && password->is_string() ? password->get<std::string>() : "";
      if (password != j.end()) *password = nullptr;
      SignOn(Field(j, "user", 256), std::move(secret), Field(j, "server", 512));
      return;
    }
    // Answered before the check for being signed on: conversations_ belongs to the session, not to
    // the sign-on, so a tab can read its lines after signing off. Every kind below needs SignedOn.
    if (kind == "history") return History(Field(j, "with", 256));
    if (phase_ != Phase::SignedOn) throw std::logic_error("not signed on");
    if (kind == "im") {
      SendIm(Field(j, "to", 256), Field(j, "text"));
    } else if (kind == "typing") {
      engine_.SetTyping(Field(j, "to", 256), static_cast<int>(Number(j, "state", 0, 2)));
    } else if (kind == "addBuddy") {
      AddBuddy(Field(j, "name", 256), Field(j, "group", 256));
    } else if (kind == "removeBuddy") {
      RemoveBuddy(Field(j, "name", 256));
    } else if (kind == "away") {
      const std::string message = Field(j, "message", 1024);
      // An empty message, or none at all, means coming back. The reply repeats the plain text, so
      // an empty one tells the tab that it is no longer away.
      if (message.empty()) {
        engine_.ReturnFromAway();
      } else {
        engine_.SetAway(HtmlFromText(message));
      }
      Send(Dump({{"t", "away"}, {"message", message}}));
    } else if (kind == "joinRoom") {
      const std::string room = Field(j, "name", 256);
      if (room.empty()) throw std::invalid_argument("name the room");
      engine_.JoinChat(room, 4);
    } else if (kind == "say") {
      engine_.SendChatMessage(static_cast<int>(Number(j, "id", 0, 65535)), HtmlFromText(Field(j, "text")));
    } else if (kind == "leaveRoom") {
      engine_.LeaveChat(static_cast<int>(Number(j, "id", 0, 65535)));
    } else if (kind == "sendFile") {
      SendFile(Field(j, "to", 256), Field(j, "upload", 64));
    } else if (kind == "acceptFile") {
      AcceptFile(Field(j, "id", 64));
    } else if (kind == "declineFile") {
      DeclineFile(Field(j, "id", 64));
    } else if (kind == "setIcon") {
      SetIcon(Field(j, "upload", 64));
    } else if (kind == "getIcon") {
      FetchIcon(Field(j, "name", 256));
    } else if (kind == "signOff") {
      signOnTimer_.cancel();
      engine_.LogOff();
      phase_ = Phase::Idle;
      Send(Dump({{"t", "signedOff"}, {"reason", "signed off"}}));
    } else {
      throw std::invalid_argument("unknown message");
    }
  } catch (const std::exception& e) {
    Send(Dump({{"t", "error"}, {"text", (kind.empty() ? std::string("message") : kind) + ": " + ValidUtf8(e.what())}}));
  }
}

// Bad input is reported as "signOnFailed", the answer the sign-on form waits for, while a second
// attempt during a running one throws and becomes an "error". The outcome arrives later through
// Events or the timer.
void WebSession::SignOn(const std::string& user, std::string password, const std::string& server) {
  if (phase_ != Phase::Idle) throw std::logic_error("already signing on");
  if (user.empty() || password.empty()) return SignOnFailed("enter a screen name and a password");
  const Parsed<Endpoint> where = ParseEndpoint(server, kDefaultPort, false);
  if (!where) return SignOnFailed(where.error);
  // Set before Login, because LoggedIn, LoginError and ConnectionClosed ignore what happens
  // outside SigningOn, and an event raised within Login would be lost.
  phase_ = Phase::SigningOn;
  engine_.MD5Login(true);
  // signOnSeconds may hold a fraction: 2.5 becomes 2.5 seconds in the steady clock's own ticks.
  signOnTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(settings_.signOnSeconds)));
  // A cancelled wait arrives with an error code and does nothing. The phase check covers an expiry
  // that was already queued when the sign-on finished.
  signOnTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec && phase_ == Phase::SigningOn) SignOnFailed("no answer from the server in time");
  });
  try {
    engine_.Login(user, password, where.value->host, where.value->port);
  } catch (const std::exception& e) {
    // Handled here and not by OnMessage's catch, so that the phase returns to Idle and the tab may
    // try again.
    SignOnFailed(ValidUtf8(e.what()));
  }
  std::fill(password.begin(), password.end(), '\0');
}

// Idle is accepted as well, for input refused before any attempt began; then only the message goes
// out, as the engine has nothing to close. Signed on or ended, the call does nothing.
void WebSession::SignOnFailed(const std::string& reason) {
  if (phase_ != Phase::SigningOn && phase_ != Phase::Idle) return;
  const bool wasSigningOn = phase_ == Phase::SigningOn;
  phase_ = Phase::Idle;
  signOnTimer_.cancel();
  Send(Dump({{"t", "signOnFailed"}, {"reason", reason}}));
  if (wasSigningOn) {
    // Ends whatever the attempt left open; the tab may try again.  Posted:
    // this may run inside the engine's own event.
    boost::asio::post(io_, [this, alive = std::weak_ptr<int>(alive_)] {
      // By the time this runs the tab may have started a new attempt, which must not be logged
      // off, or the session may have ended, in which case the events must not be attached again.
      if (alive.expired() || phase_ != Phase::Idle) return;
      // Detached during LogOff so that tearing down the failed attempt sends the tab no further
      // events, and attached again below because the next sign-on depends on them.
      engine_.SetEvents(nullptr);
      try {
        engine_.LogOff();
      } catch (const std::exception&) {
      }
      engine_.SetEvents(events_.get());
    });
  }
}

// --- conversations -------------------------------------------------------------

void WebSession::AddLine(const std::string& with, Line line) {
  // Spellings that NameKey maps to the same key share one conversation, which keeps showing the
  // name it was opened with.
  const std::string key = NameKey(with);
  auto it = conversations_.find(key);
  if (it == conversations_.end()) {
    if (conversations_.size() >= kMaxConversations) {
      // Evicts the conversation whose last line is the oldest: with touched values 5, 9 and 7, the
      // one with 5 goes. The scan is linear, over at most kMaxConversations entries, and runs only
      // when a new one is opened.
      auto oldest = conversations_.begin();
      for (auto c = conversations_.begin(); c != conversations_.end(); ++c)
        if (c->second.touched < oldest->second.touched) oldest = c;
      conversations_.erase(oldest);
    }
    it = conversations_.emplace(key, Conversation{ValidUtf8(with), {}, 0}).first;
  }
  Conversation& c = it->second;
  // clock_ is a counter, not a time, so two lines within the same millisecond still have an order.
  c.touched = ++clock_;
  // Sent before the line is moved into the history below; after the move its texts could no longer
  // be read.
  Send(Dump({{"t", "im"},
             {"with", c.name},
             {"from", ValidUtf8(line.from)},
             {"time", line.time},
             {"html", line.html},
             {"outgoing", line.outgoing}}));
  c.lines.push_back(std::move(line));
  while (c.lines.size() > kHistoryLines) c.lines.pop_front();
}

// Only reads: an unknown name gives an empty list without opening a conversation, and asking does
// not protect one from eviction. The name goes back as the tab wrote it.
void WebSession::History(const std::string& with) {
  Json lines = Json::array();
  if (const auto it = conversations_.find(NameKey(with)); it != conversations_.end())
    for (const auto& l : it->second.lines)
      lines.push_back({{"from", ValidUtf8(l.from)}, {"time", l.time}, {"html", l.html}, {"outgoing", l.outgoing}});
  Send(Dump({{"t", "history"}, {"with", with}, {"lines", lines}}));
}

void WebSession::SendIm(const std::string& to, const std::string& text) {
  if (to.empty() || text.empty()) throw std::invalid_argument("name the buddy and the text");
  const std::string html = HtmlFromText(text);
  // The engine comes first: if it throws, no line is added, and the tab sees an error instead of a
  // message that was not sent.
  engine_.SendICBMMessage(to, html);
  AddLine(to, {NowMs(), me_, SanitizeHtml(html), true});
}

// --- the buddy list ------------------------------------------------------------

void WebSession::AddBuddy(const std::string& name, const std::string& group) {
  if (name.empty()) throw std::invalid_argument("name the buddy");
  const AddedBuddy added = AddBuddyToGroup(engine_, name, group, createdGroups_, random_);
  if (buddyIds_.size() < kMaxBuddyIds)
    buddyIds_[NameKey(name)] = {static_cast<std::uint16_t>(IdNumber(added.groupId)),
                                static_cast<std::uint16_t>(IdNumber(added.buddyFlag))};
  Send(Dump({{"t", "buddyAdded"},
             {"name", ValidUtf8(name)},
             {"group", ValidUtf8(added.group.empty() ? group : added.group)}}));
}

// The server's item is addressed by group and item id, so a name without an entry in buddyIds_
// cannot be removed. The entry is erased only after the engine call, so a throw leaves it there
// for another try. Dropping the icon hash makes a buddy who is added again get a fresh icon.
void WebSession::RemoveBuddy(const std::string& name) {
  const auto it = buddyIds_.find(NameKey(name));
  if (it == buddyIds_.end()) throw std::invalid_argument("no stored item for " + ValidUtf8(name));
  engine_.RemoveBuddy(name, it->second.first, it->second.second);
  buddyIds_.erase(it);
  iconHashes_.erase(NameKey(name));
  Send(Dump({{"t", "buddyRemoved"}, {"name", ValidUtf8(name)}}));
}

void WebSession::FetchIcon(const std::string& name) {
  if (name.empty()) return;
  try {
    // A throw is held back here, as this also runs from BuddyPresence, within the engine's own
    // event.
    engine_.GetBuddyIcon(name);
  } catch (const std::exception&) {
    iconHashes_.erase(NameKey(name));  // asked again at his next presence
  }
}

// --- files -----------------------------------------------------------------------

std::filesystem::path WebSession::UploadPath() { return folder_ / ("upload-" + NewId()); }

// Takes over a file already written at path and returns the id by which sendFile and setIcon refer
// to it. From here on the session deletes the file when the upload is evicted.
std::string WebSession::AddUpload(const std::filesystem::path& path, const std::string& name, std::uint64_t size) {
  while (uploads_.size() >= kMaxUploads) {
    const std::string oldest = uploadOrder_.front();
    uploadOrder_.pop_front();
    // The file being sent must stay on disk, so it moves to the back and the next oldest is tried.
    // With the order a, b and a being sent, the order becomes b, a, and b is removed.
    if (transfer_ && !transfer_->incoming && transfer_->path == uploads_[oldest].path) {
      uploadOrder_.push_back(oldest);  // still being sent
      continue;
    }
    std::error_code ec;
    // The error_code form does not throw: a file that is already gone must not stop the new upload
    // from being registered.
    std::filesystem::remove(uploads_[oldest].path, ec);
    uploads_.erase(oldest);
  }
  const std::string id = NewId();
  uploads_[id] = Upload{path, SafeFileName(name), size};
  uploadOrder_.push_back(id);
  return id;
}

// Returns a copy, so the caller's path and name stay valid when TransferEnded later evicts the
// entry.
std::optional<WebSession::Download> WebSession::FindDownload(const std::string& id) const {
  const auto it = downloads_.find(id);
  if (it == downloads_.end()) return std::nullopt;
  return it->second;
}

std::string WebSession::LocalAddress() const {
  if (!settings_.fileAddress.empty()) return settings_.fileAddress;
  const std::string address = engine_.MainLocalAddress();
  boost::system::error_code ec;
  (void)boost::asio::ip::make_address_v4(address, ec);
  return !address.empty() && !ec ? address : "0.0.0.0";
}

void WebSession::SendFile(const std::string& to, const std::string& uploadId) {
  const auto it = uploads_.find(uploadId);
  if (it == uploads_.end()) throw std::invalid_argument("no such upload");
  if (to.empty()) throw std::invalid_argument("name the buddy");
  if (transfer_ || engine_.InFileTransfer()) throw std::logic_error("a file transfer is already running");
  const Upload& upload = it->second;
  // The engine takes the size as a signed 32-bit number: 2147483647 bytes pass, and one more would
  // turn negative in the cast below.
  if (upload.size > static_cast<std::uint64_t>(INT32_MAX)) throw std::out_of_range("the file is 2 GiB or larger");
  engine_.SendFile(to, upload.path.string(), upload.name, "", static_cast<std::int32_t>(upload.size), LocalAddress());
  // Set only after the engine has taken the file. Set earlier, a throw would leave transfer_
  // filled, and every later transfer would be refused as already running.
  transfer_ = Transfer{NewId(), false, to, upload.name, static_cast<std::int64_t>(upload.size), upload.path, {}};
  Send(Dump({{"t", "fileSending"},
             {"id", transfer_->id},
             {"to", ValidUtf8(to)},
             {"name", ValidUtf8(upload.name)},
             {"size", upload.size}}));
}

void WebSession::AcceptFile(const std::string& offerId) {
  if (!offer_ || offer_->id != offerId) throw std::invalid_argument("no such offer");
  if (transfer_) throw std::logic_error("a file transfer is already running");
  // Copied, because the reset on the next line destroys the original while its fields are still
  // needed.
  const Offer offer = *offer_;
  offer_.reset();
  // The path is built from the generated id, never from the name the sender chose; that name goes
  // through SafeFileName and serves as a label. The same id runs on through the transfer to the
  // download, so the tab follows one id from offer to finished file.
  const std::filesystem::path path = folder_ / ("received-" + offer.id);
  engine_.AcceptFile(path.string());
  transfer_ = Transfer{offer.id, true, offer.from, SafeFileName(offer.name), offer.size, path, {}};
  Send(Dump({{"t", "fileAccepted"}, {"id", offer.id}}));
}

// Sends "fileEnded" itself: a declined offer never became a transfer_, so TransferEnded would
// return without a word.
void WebSession::DeclineFile(const std::string& offerId) {
  if (!offer_ || offer_->id != offerId) throw std::invalid_argument("no such offer");
  offer_.reset();
  engine_.RejectFile();
  Send(Dump({{"t", "fileEnded"}, {"id", offerId}, {"ok", false}, {"reason", "declined"}}));
}

void WebSession::Progress(std::int64_t bytes, bool incoming) {
  if (!transfer_ || transfer_->incoming != incoming) return;
  // At most ten reports a second reach the tab, and the last one always.
  const auto now = std::chrono::steady_clock::now();
  // With a total of 1000, a report sent at 0 ms holds back one at 40 ms and lets one at 120 ms
  // through; bytes at or above the total skip the wait.
  if (bytes < transfer_->total && now - transfer_->lastReport < std::chrono::milliseconds(100)) return;
  transfer_->lastReport = now;
  Send(Dump({{"t", "fileProgress"}, {"id", transfer_->id}, {"bytes", bytes}, {"total", transfer_->total}}));
}

// Several events can report the same end. The first one empties transfer_, so later ones return
// above and the tab gets a single "fileEnded". Clearing it also allows the next transfer.
void WebSession::TransferEnded(bool ok, const std::string& reason) {
  if (!transfer_) return;
  Transfer t = std::move(*transfer_);
  transfer_.reset();
  Json j = {{"t", "fileEnded"}, {"id", t.id}, {"ok", ok}, {"reason", reason}, {"name", ValidUtf8(t.name)}};
  // Only a completed incoming file becomes a download; the oldest make room for it and their files
  // are deleted. A failed one is reported without a "download" field.
  if (ok && t.incoming) {
    while (downloads_.size() >= kMaxDownloads) {
      std::error_code ec;
      std::filesystem::remove(downloads_[downloadOrder_.front()].path, ec);
      downloads_.erase(downloadOrder_.front());
      downloadOrder_.pop_front();
    }
    downloads_[t.id] = Download{t.path, t.name};
    downloadOrder_.push_back(t.id);
    j["download"] = t.id;
  }
  Send(Dump(j));
}

void WebSession::SetIcon(const std::string& uploadId) {
  const auto it = uploads_.find(uploadId);
  if (it == uploads_.end()) throw std::invalid_argument("no such upload");
  // Checked before the file is read, so no more than kIconUploadLimit bytes are meant to be loaded
  // into memory.
  if (it->second.size == 0 || it->second.size > kIconUploadLimit)
    throw std::out_of_range("an icon is 1 to " + std::to_string(kIconUploadLimit) + " bytes");
  std::ifstream in(it->second.path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (ImageDataUrl(bytes).empty()) throw std::invalid_argument("an icon is a GIF, JPEG, PNG or BMP image");
  // Only starts the upload. The "iconSending" reply carries the picture for the tab to show, and
  // the server's verdict follows as "iconSet" from AdminResult.
  engine_.UpdateBuddyIcon(it->second.path.string(), true);
  Send(Dump({{"t", "iconSending"}, {"src", ImageDataUrl(bytes)}}));
}

}  // namespace tolvane::app
