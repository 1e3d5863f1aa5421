/*
 * Runs engines against the loopback server by polling: the io_context advances in short slices,
 * and between them a condition is checked, usually on the event lines a user has recorded. Signing
 * on and waiting for a line both rest on that one loop.
 */
#include "support/e2e_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tolvane::testing {

using namespace std::chrono_literals;

// The callback keeps this and the engine keeps the writer's address, so a user must stay where it
// was built.
E2eUser::E2eUser(boost::asio::io_context& io)
    : writer([this](const std::string& line) { events.push_back(line); }), engine(io, &writer) {}

bool E2eUser::SawSince(std::size_t mark, const std::string& line) const {
  // A mark past the end would make an invalid iterator; a mark equal to the size is valid and
  // finds nothing.
  return mark <= events.size() && std::find(events.begin() + static_cast<long>(mark), events.end(), line) != events.end();
}

bool E2eUser::SawPrefix(const std::string& prefix) const {
  return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

std::string E2eUser::Dump() const {
  std::string out;
  for (const std::string& e : events) out += "  " + EscapeBytes(e) + "\n";
  return out;
}

E2eSession::E2eSession(testserver::ServerOptions options, std::function<void(testserver::Server&)> setup,
                       std::chrono::steady_clock::duration limit)
    : server(std::move(options), std::move(setup)), limit_(limit) {}

bool E2eSession::RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline || (giveUp_ && giveUp_())) return false;
    // An io_context that ran out of work stays stopped, and run_for would return at once without
    // this.
    io.restart();
    io.run_for(10ms);
  }
  return true;
}

bool E2eSession::RunUntilSeen(const E2eUser& user, std::size_t mark, const std::string& line) {
  return RunUntil([&] { return user.SawSince(mark, line); });
}

void E2eSession::SignOn(E2eUser& user, const std::string& name, const std::string& password,
                        const std::string& formatted) {
  user.engine.Login(name, password, server.Address(), server.AuthPort());
  // A failed assertion leaves only this function; the calling test goes on.
  ASSERT_TRUE(RunUntil([&] { return user.Saw("LoggedIn\t" + formatted); })) << name << ":\n" << user.Dump();
}

bool E2eSession::Online(const std::string& name) {
  bool online = false;
  server.Run([&](testserver::Server& s) { online = s.IsOnline(name); });
  return online;
}

}  // namespace tolvane::testing
