/*
 * Runs one sign-on and the commands that are typed or piped in, with the session's work done by
 * handlers of io_. OnInput queues the lines, and Pump takes them off only in phase Ready and while
 * no wait is pending. The engine reports through Events, which prints event lines and keeps the
 * session's rooms, names and transfer state; OnEventLine also releases a pending wait. An ending
 * goes through Finish, which fixes the exit code and stops io_, so that Run can return.
 */
#include "apps/chat_client.hpp"

#include "apps/chat_session.hpp"
#include "apps/command_text.hpp"
#include "apps/diagnostic_lines.hpp"
#include "apps/exit_codes.hpp"
#include "apps/html_sanitizer.hpp"
#include "apps/output.hpp"
#include "apps/shown_lines.hpp"
#include "apps/socket_watch.hpp"
#include "apps/web_text.hpp"
#include "codec/files.hpp"
#include "codec/names.hpp"

#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <unistd.h>

namespace tolvane::app {
namespace {

// The name is the text before the first tab. A line without a tab is all name, because find then
// gives npos and substr takes everything.
std::string EventName(const std::string& line) { return line.substr(0, line.find('\t')); }

}  // namespace

// --- events -----------------------------------------------------------------

ChatSession::Events::Events(ChatSession& session, bool packets, TextEncoding text)
    : EventLineWriter([&session](const std::string& line) { session.OnEventLine(line); }, packets, text),
      session_(session) {}

void ChatSession::Events::LoggedIn(const std::string& strUserName) {
  // Set before the line is written, because ShowOnTerminal hands me_ to ShownEventLine for that
  // very line.
  session_.me_ = ShownArgument(strUserName);
  EventLineWriter::LoggedIn(strUserName);
  session_.OnLoggedIn();
}

void ChatSession::Events::LoginError(int intErrorCode) {
  EventLineWriter::LoginError(intErrorCode);
  session_.OnLoginError(intErrorCode);
}

void ChatSession::Events::ChatJoined(const std::string& strRoomName, int intRoomExchange, int intRoomID) {
  EventLineWriter::ChatJoined(strRoomName, intRoomExchange, intRoomID);
  // Added at the end, so rooms_ stays in the order of joining.
  session_.rooms_.push_back({strRoomName, intRoomExchange, intRoomID});
}

void ChatSession::Events::ChatLeft(int intRoomID, const std::string& strUserName) {
  EventLineWriter::ChatLeft(intRoomID, strUserName);
  std::erase_if(session_.rooms_, [&](const Room& r) { return r.id == intRoomID; });
}

void ChatSession::Events::IncomingFileTransfer(const std::string& strUserName, const std::string& strFileName,
                                               std::int32_t lngBytes) {
  EventLineWriter::IncomingFileTransfer(strUserName, strFileName, lngBytes);
  session_.offeredBytes_ = lngBytes;
}

void ChatSession::Events::FileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesOut) {
  EventLineWriter::FileTransferProgress(lngPercent, lngbytesOut);
  session_.progress_.Update(lngbytesOut);
}

void ChatSession::Events::IncomingFileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesIn) {
  EventLineWriter::IncomingFileTransferProgress(lngPercent, lngbytesIn);
  session_.progress_.Update(lngbytesIn);
}

void ChatSession::Events::FileTransferComplete() {
  // Ended first, so the event line comes after the progress display and not in the middle of it.
  session_.progress_.Finish();
  EventLineWriter::FileTransferComplete();
}

void ChatSession::Events::Error(const std::string& strDescription) {
  // An error can also arrive while a transfer goes on. Only when the engine is no longer in one
  // does the display end here, since no FileTransferComplete may follow to end it.
  if (session_.progress_.Running() && !session_.engine_.InFileTransfer()) session_.progress_.Finish();
  EventLineWriter::Error(strDescription);
}

void ChatSession::Events::ConnectionClosed(int intIndex) {
  EventLineWriter::ConnectionClosed(intIndex);
  session_.OnConnectionClosed(intIndex);
}

// The sign-off closes the authorization slot too, whose closing frame has
// nowhere to go: that is no news to whoever asked for the sign-off.
void ChatSession::Events::DataDropped(int Index, const std::string& strData) {
  if (session_.signingOff_) return;
  EventLineWriter::DataDropped(Index, strData);
}

void ChatSession::Events::IncomingBuddyIcon(const std::string& strUserName, const std::string& strIconData) {
  // iconFiles_ maps a normalized name to the file its icon is to be written to. An icon whose
  // sender has no entry is printed with its data.
  const auto file = session_.iconFiles_.find(codec::NormalizeName(strUserName));
  if (file == session_.iconFiles_.end()) {
    EventLineWriter::IncomingBuddyIcon(strUserName, strIconData);
    return;
  }
  // Copied before the erase, which makes the iterator invalid. With the entry gone, a later icon
  // from the same user is printed and does not overwrite the file.
  const std::string path = file->second;
  session_.iconFiles_.erase(file);
  try {
    codec::WriteFileBytes(path, strIconData);
  } catch (const std::exception& e) {
    PrintNote(std::string("/geticon: ") + e.what());
  }
  EventLineWriter::IncomingBuddyIcon(strUserName, std::to_string(strIconData.size()) + " bytes in " + path);
}

void ChatSession::Events::Reconnecting(int intAttempt, int intDelayMs, const std::string& strReason) {
  EventLineWriter::Reconnecting(intAttempt, intDelayMs, strReason);
  // EndUnlessReconnecting compares this count with an earlier value to learn whether a new attempt
  // was announced, so it only ever grows.
  ++session_.reconnectings_;
  session_.reconnecting_ = true;
  // The rooms of the lost session are gone; those joined again come back
  // with ChatJoined.
  session_.rooms_.clear();
}

void ChatSession::Events::Reconnected(int intAttempt) {
  EventLineWriter::Reconnected(intAttempt);
  session_.reconnecting_ = false;
}

void ChatSession::Events::IncomingNoIcon(const std::string& strUserName) {
  // The request is answered. A leftover entry would send some later icon of this user to the file.
  session_.iconFiles_.erase(codec::NormalizeName(strUserName));
  EventLineWriter::IncomingNoIcon(strUserName);
}

void ChatSession::Events::IncomingIM(const std::string& strUserName, const std::string& strMessage) {
  session_.NoteName(strUserName);
  // With no conversation under way, the first sender becomes its partner, so a plain typed line
  // answers that user. Later senders do not take the place over.
  if (session_.terminal_ && session_.target_.empty()) {
    session_.target_ = strUserName;
    session_.UpdatePrompt();
  }
  EventLineWriter::IncomingIM(strUserName, strMessage);
}

void ChatSession::Events::IncomingBuddyList(const std::string& strBuddyList, const std::string& strBlockedUsers) {
  for (const auto& group : ReadBuddyListText(strBuddyList))
    for (const auto& name : group.buddies) session_.NoteName(name);
  EventLineWriter::IncomingBuddyList(strBuddyList, strBlockedUsers);
}

void ChatSession::Events::BuddyUpdate(const std::string& strUserName, int intUpdateType) {
  session_.NoteName(strUserName);
  EventLineWriter::BuddyUpdate(strUserName, intUpdateType);
}

// --- on a terminal ------------------------------------------------------------

void ChatSession::StartTerminal() {
  colour_ = ColourWanted(std::getenv("TERM"), std::getenv("NO_COLOR"));
  terminal_ = std::make_unique<Terminal>(io_);
  // From here on output lines reach ShowOnTerminal. The sink captures this, so it is taken out
  // again in Run and in the destructor.
  SetOutputSink([this](bool toStderr, const std::string& line) { ShowOnTerminal(toStderr, line); });
  progress_.DrawTo([this](const std::string& line) {
    if (terminal_) terminal_->Status(line);
  });
  std::vector<std::string> commands;
  for (const auto& def : ChatCommands()) commands.emplace_back(def.name);
  terminal_->Start(
      "> ", std::move(commands),
      [this](std::optional<std::string> line) {
        // A command stays on the screen with its time (a password masked); a
        // message is shown once it has gone out.
        const std::size_t first = line ? line->find_first_not_of(" \t") : std::string::npos;
        // first is npos at the end of input and for a blank line; neither is echoed. Lower makes
        // the test hold for /MSG and /Passwd as well.
        if (first != std::string::npos && (*line)[first] == '/' && Lower(line->substr(first, 4)) != "/msg")
          terminal_->Show("> " + TerminalSafe(ValidUtf8(Lower(line->substr(first, 7)) == "/passwd"
                                                            ? "/passwd ********"
                                                            : line->substr(first))));
        // Posted and not called, so OnInput runs from the loop of io_ after the terminal's
        // callback has returned.
        boost::asio::post(io_, [this, line = std::move(line)]() mutable { OnInput(std::move(line)); });
      },
      [this] { return CompletionNames(); });
}

void ChatSession::ShowOnTerminal(bool toStderr, const std::string& line) {
  if (!terminal_) return;
  // A transfer's progress is the status line's, not lines of its own, and
  // a message is shown once (by its IncomingIM or IncomingDCMessage line).
  if (!toStderr && (line.rfind("FileTransferProgress\t", 0) == 0 ||
                    line.rfind("IncomingFileTransferProgress\t", 0) == 0 || line.rfind("IncomingMessage\t", 0) == 0))
    return;
  const std::string shown = toStderr ? TerminalSafe(line) : ShownEventLine(line, me_, colour_);
  if (!shown.empty()) terminal_->Show(shown);
}

void ChatSession::UpdatePrompt() {
  // With target_ "bob" the prompt reads "bob> "; without a target it is the bare "> ".
  if (terminal_) terminal_->SetPrompt(target_.empty() ? "> " : TerminalSafe(ValidUtf8(target_)) + "> ");
}

void ChatSession::NoteName(const std::string& name) {
  // The limit bounds what a long session can collect. Once 2000 names are held, new ones are
  // ignored and the old ones stay.
  if (names_.size() < 2000 && !name.empty()) names_.insert(TerminalSafe(ValidUtf8(name)));
}

std::vector<std::string> ChatSession::CompletionNames() const {
  std::vector<std::string> names(names_.begin(), names_.end());
  // Rooms are read at the moment of completion, so a room that was left is no longer offered.
  for (const auto& room : rooms_) names.push_back(TerminalSafe(ValidUtf8(room.name)));
  return names;
}

void ChatSession::ShowHelp() {
  if (!terminal_) {
    std::fputs(CommandHelp().c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  const std::string help = GroupedCommandHelp();
  std::size_t at = 0;
  // Cuts the text at its newlines. Every line of the help ends with one, so nothing remains after
  // the last is found.
  for (std::size_t end = help.find('\n'); end != std::string::npos; at = end + 1, end = help.find('\n', at))
    WriteLine(stderr, help.substr(at, end - at));
}

// --- life cycle -------------------------------------------------------------

ChatSession::ChatSession(const ChatOptions& options, std::string password)
    : options_(options),
      password_(std::move(password)),
      events_(*this, options.packets, options.text),
      engine_(WatchSocketErrors(MakeAsioSocketArray(io_),
                                [this](int index, const std::string& d) { OnSocketError(index, d); }),
              &events_),
      signOnTimer_(io_),
      waitTimer_(io_),
      signals_(io_, SIGINT, SIGTERM),
      random_(std::random_device{}()),
      progress_(stderr, isatty(STDERR_FILENO) == 1) {
  // What the engine drops is printed with --verbose.  A command whose packet
  // goes out later, once its service connection is ready, can fail only
  // then: that failure is printed with the command in any case.
  engine_.Settings().textEncoding = options_.text;
  // Without --verbose this is an empty function, which is why the handler tests it before calling.
  auto printer = options_.verbose ? DiagnosticPrinter(stderr) : std::function<void(const Diagnostic&)>();
  engine_.Settings().diagnostics = [this, printer](const Diagnostic& d) {
    if (printer) printer(d);
    // Connections 0 and 1 belong to the sign-on and the main service. A frame dropped on a higher
    // one while deferredCommand_ is set is reported under that command's name.
    if (d.index >= 2 && d.source == "frame" && !deferredCommand_.empty())
      PrintNote(deferredCommand_ + ": " + d.reason);
  };
}

ChatSession::~ChatSession() {
  // The callbacks of the reader, the terminal and the output sink capture this, so they are shut
  // off before the members go. Run does the same on its way out; here it also covers an exception
  // that leaves Run.
  reader_.Stop();
  if (terminal_) {
    terminal_->Stop();
    SetOutputSink(nullptr);
  }
  // The engine holds a pointer to events_. Without this, an event raised during destruction could
  // reach a session that is partly gone.
  engine_.SetEvents(nullptr);
}

int ChatSession::Run() {
  signals_.async_wait([this](const boost::system::error_code& ec, int) {
    // A cancelled wait arrives with an error code, so the cancel in Finish does not lead back
    // here. The sign-off is sent only if the sign-on had completed.
    if (!ec) Finish(kExitInterrupted, "interrupted; signing off", phase_ == Phase::Ready);
  });
  if (Terminal::Wanted()) {
    StartTerminal();
  } else {
    // These callbacks run on the reader's thread and therefore only post; session state is touched
    // on the thread of io_ alone. The end of input travels as nullopt.
    reader_.Start(
        STDIN_FILENO,
        [this](std::string line) {
          boost::asio::post(io_, [this, line = std::move(line)]() mutable { OnInput(std::move(line)); });
        },
        [this] { boost::asio::post(io_, [this] { OnInput(std::nullopt); }); },
        [this] {
          boost::asio::post(io_, [] {
            PrintNote("input line longer than " + std::to_string(kMaxLineBytes) + " bytes; skipped");
          });
        });
  }
  boost::asio::post(io_, [this] { StartSignOn(); });
  // Returns once Finish has called stop. The reader and the terminal are shut down after that,
  // when no handler runs any more.
  io_.run();
  reader_.Stop();
  if (terminal_) {
    terminal_->Stop();
    SetOutputSink(nullptr);
  }
  return exitCode_;
}

void ChatSession::StartSignOn() {
  // A hashed password needs the MD5 sign-on, so either option turns it on.
  engine_.MD5Login(options_.md5 || options_.hashed);
  engine_.HashedPass(options_.hashed);
  engine_.Ghost(options_.ghost);
  engine_.SecureID(options_.secureId);
  engine_.Settings().tls = options_.tls;
  engine_.Settings().tlsCaFile = options_.caFile;
  engine_.Settings().tlsServerName = options_.tlsName;
  engine_.Settings().proxy = options_.proxy;
  engine_.Settings().reconnect = options_.reconnect;
  engine_.Settings().pacing = !options_.noPacing;
  engine_.Settings().keepAliveSeconds = options_.keepAliveSeconds;
  // Armed before Login, so the limit covers making the connection as well as the exchange that
  // follows.
  signOnTimer_.expires_after(SecondsFrom(options_.signOnSeconds));
  signOnTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) OnSignOnDeadline();
  });
  try {
    engine_.Login(options_.user, password_, options_.server.host, options_.server.port);
  } catch (const std::exception& e) {
    Finish(kExitFailure, std::string("cannot sign on: ") + e.what(), false);
  }
}

void ChatSession::OnSignOnDeadline() {
  // The timer's handler may already be queued when OnLoggedIn cancels it. The phase check lets
  // such a late call do nothing.
  if (phase_ != Phase::SigningOn) return;
  const std::string where = FormatEndpoint(options_.server.host, options_.server.port);
  // The fraction is cut off for the message: 20.9 is told as "20 s".
  const std::string within = std::to_string(static_cast<long long>(options_.signOnSeconds)) + " s";
  Finish(kExitFailure,
         connected_ ? "the sign-on to " + where + " did not complete within " + within
                    : "cannot reach " + where + ": no connection within " + within,
         false);
}

void ChatSession::OnEventLine(const std::string& line) {
  if (phase_ == Phase::Done) return;
  PrintLine(line);
  const std::string name = EventName(line);
  // printed_ counts the lines of each event and taken_ those that ended a wait. After two
  // IncomingIM lines, one of which released a /waitfor, the counts are 2 and 1.
  ++printed_[name];
  if (name == "IncomingBuddyList") lastBuddyList_ = line;
  // Index 0 is the first connection of the sign-on. The flag decides whether OnSignOnDeadline
  // speaks of an unreachable server or of an unfinished sign-on.
  if (name == "ConnectionEstablished" && line == "ConnectionEstablished\t0") connected_ = true;
  if (waitingFor_ && *waitingFor_ == name) {
    ++taken_[name];
    waitingFor_.reset();
    waiting_ = false;
    waitTimer_.cancel();
    // Only posts, so the next command does not run inside the engine's event callback.
    SchedulePump();
  }
}

void ChatSession::OnLoggedIn() {
  // A LoggedIn after a reconnect finds the phase at Ready and changes nothing: the script goes on
  // where it was.
  if (phase_ != Phase::SigningOn) return;
  phase_ = Phase::Ready;
  signOnTimer_.cancel();
  SchedulePump();
}

void ChatSession::OnLoginError(int code) {
  // A connection that could not be made (codes from 1000) is told, with its
  // cause, by the socket's error that comes with it.
  if (code >= kSocketErrorRefused) return;
  if (phase_ == Phase::Ready && reconnecting_) {
    // The engine tries again unless the refusal is for good.
    EndUnlessReconnecting("the server refused the sign-on of " + options_.user + " (error code " +
                          std::to_string(code) + ")");
    return;
  }
  if (phase_ != Phase::SigningOn) return;
  Finish(kExitFailure, "the server refused the sign-on of " + options_.user + " (error code " +
                           std::to_string(code) + ")",
         false);
}

void ChatSession::OnConnectionClosed(int index) {
  if (phase_ == Phase::Done) return;
  // A room's id is also the index of its connection, so a closed connection takes its room with
  // it.
  std::erase_if(rooms_, [&](const Room& r) { return r.id == index; });
  if (index == 1 && phase_ == Phase::Ready && options_.reconnect) {
    EndUnlessReconnecting("the server closed the connection");
  } else if (index == 1) {
    Finish(kExitFailure, "the server closed the connection", false);
  } else if (index == 0 && phase_ == Phase::SigningOn) {
    // The engine closes the authorization connection itself once it has the
    // server's answer (no event then): the server hung up without one, and
    // the sign-on cannot go on.
    Finish(kExitFailure,
           "the server at " + FormatEndpoint(options_.server.host, options_.server.port) +
               " closed the connection before the sign-on completed",
           false);
  }
}

// The engine may announce a new attempt only after the event that led here, so the decision is
// posted behind the current handler. If reconnectings_ was 2 and is 3 by then, a retry is under
// way and the program goes on; if it is still 2, the program ends with message.
void ChatSession::EndUnlessReconnecting(const std::string& message) {
  const int seen = reconnectings_;
  boost::asio::post(io_, [this, seen, message] {
    if (phase_ != Phase::Done && reconnectings_ == seen) Finish(kExitFailure, message, false);
  });
}

void ChatSession::OnSocketError(int index, const std::string& description) {
  if (phase_ == Phase::Done) return;
  // Once signed on with --reconnect, a failing main or sign-on connection is
  // the engine's to retry: its events tell what happens, and a loss that is
  // not retried ends the program through ConnectionClosed.
  if (phase_ == Phase::Ready && options_.reconnect && (index == 0 || index == 1)) return;
  // The index decides how bad the failure is: 0 and 1 carry the sign-on and the main service and
  // end the program, while any higher one costs only a note.
  const std::string where = FormatEndpoint(options_.server.host, options_.server.port);
  if (phase_ == Phase::SigningOn && index == 0)
    Finish(kExitFailure, "cannot reach " + where + ": " + description, false);
  else if (phase_ == Phase::SigningOn && index == 1)
    Finish(kExitFailure, "cannot reach the main service server: " + description, false);
  else if (index == 1)
    Finish(kExitFailure, "the connection to the server failed: " + description, false);
  else
    PrintNote("connection " + std::to_string(index) + ": " + description);
}

void ChatSession::OnInput(std::optional<std::string> line) {
  if (phase_ == Phase::Done) return;
  // The end of input queues behind the lines read before it, so those still run first.
  input_.push_back(std::move(line));
  SchedulePump();
}

void ChatSession::SchedulePump() {
  // Keeps at most one Pump posted, however many callers ask. The flag is cleared before Pump runs,
  // so a command can schedule the next round.
  if (pumpScheduled_) return;
  pumpScheduled_ = true;
  boost::asio::post(io_, [this] {
    pumpScheduled_ = false;
    Pump();
  });
}

// Runs queued commands until one makes the script wait.  Commands run only
// once the sign-on has completed.
void ChatSession::Pump() {
  // Tested again for each line, because a command may start a wait or end the session.
  while (phase_ == Phase::Ready && !waiting_ && !input_.empty()) {
    std::optional<std::string> line = std::move(input_.front());
    input_.pop_front();
    if (line) reader_.Consumed();
    if (!line) {
      Finish(kExitOk, "", true);  // end of input: as /quit
      return;
    }
    if (terminal_) {
      // On a terminal a line without a command is a message to the
      // conversation under way.
      const std::size_t first = line->find_first_not_of(" \t");
      // Lines starting with '/' or '#' go to the parser as they are. Any other is rewritten: with
      // target_ "bob", "hi there" becomes "/msg bob hi there".
      if (first != std::string::npos && (*line)[first] != '/' && (*line)[first] != '#') {
        if (target_.empty()) {
          PrintNote("no conversation yet: /msg NAME TEXT starts one");
          continue;
        }
        *line = "/msg " + target_ + " " + *line;
      }
    }
    const LineParse parse = ParseCommandLine(*line);
    if (parse.ignored) continue;
    if (!parse.parsed) {
      // A line that does not parse is reported and skipped; the script goes on with the next.
      PrintNote(parse.parsed.error);
      continue;
    }
    if (!Execute(*parse.parsed.value)) return;
  }
}

void ChatSession::Finish(int code, const std::string& message, bool logOff) {
  // The first call decides the message and the exit code. Later ones, from a second event of the
  // same failure for instance, do nothing.
  if (phase_ == Phase::Done) return;
  if (!message.empty()) PrintNote(message);
  if (logOff) {
    // Set only around LogOff, so DataDropped is silent during the sign-off and at no other time.
    signingOff_ = true;
    try {
      engine_.LogOff();
    } catch (const std::exception& e) {
      PrintNote(std::string("sign-off: ") + e.what());
    }
    signingOff_ = false;
  }
  // Set after LogOff, because OnEventLine prints nothing once the phase is Done and the lines of
  // the sign-off would be lost.
  phase_ = Phase::Done;
  exitCode_ = code;
  signOnTimer_.cancel();
  waitTimer_.cancel();
  signals_.cancel();
  // Makes run return without waiting for handlers that are still queued.
  io_.stop();
}

int RunChat(const ChatOptions& options, const std::string& password) {
  ChatSession session(options, password);
  return session.Run();
}

}  // namespace tolvane::app
