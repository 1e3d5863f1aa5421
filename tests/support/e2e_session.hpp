// Engines against the loopback server over real TCP: the server on a thread
// of its own, the engines on one io_context that the test runs in slices
// until what it waits for has happened or a deadline has passed.  Every
// user's events are recorded as EventLineWriter lines ("LoggedIn\talice").
#pragma once

#include "testserver/server.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::testing {

// One user: an engine on the session's io_context and its event lines.
struct E2eUser {
  explicit E2eUser(boost::asio::io_context& io);

  bool Saw(const std::string& line) const { return SawSince(0, line); }
  // The line among the events raised from position mark on.
  bool SawSince(std::size_t mark, const std::string& line) const;
  bool SawPrefix(const std::string& prefix) const;
  std::size_t Mark() const { return events.size(); }
  // Every event line, escaped, one a line: for failure messages.
  std::string Dump() const;

  std::vector<std::string> events;
  EventLineWriter writer;
  Tolvane engine;
};

// The server and the engines' io_context, for a fixture to derive from
// (next to ::testing::Test).
class E2eSession {
 protected:
  // setup runs on the server before it starts (stored buddies and the
  // like); limit is how long RunUntil waits at the most.
  explicit E2eSession(testserver::ServerOptions options, std::function<void(testserver::Server&)> setup = {},
                      std::chrono::steady_clock::duration limit = std::chrono::seconds(5));

  // Runs the io_context until done() holds: true then, false once the limit
  // has passed or as soon as the give-up condition holds.
  bool RunUntil(const std::function<bool()>& done);
  // Runs until the user raised the line (at or after mark).
  bool RunUntilSeen(const E2eUser& user, std::size_t mark, const std::string& line);
  // RunUntil gives up as soon as failed() holds.
  void GiveUpWhen(std::function<bool()> failed) { giveUp_ = std::move(failed); }

  // Logs the user on and runs until LoggedIn with the name as the server
  // writes it (formatted); a test failure when it does not come.
  void SignOn(E2eUser& user, const std::string& name, const std::string& password, const std::string& formatted);
  // Whether the server counts the name as signed on.
  bool Online(const std::string& name);

  testserver::ServerThread server;
  boost::asio::io_context io;

 private:
  std::chrono::steady_clock::duration limit_;
  std::function<bool()> giveUp_;
};

}  // namespace tolvane::testing
