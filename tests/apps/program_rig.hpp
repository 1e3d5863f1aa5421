// What the tests of the tolvane program share: the loopback server's two
// accounts, the `chat` command line for one of them, a user signed on in
// the test process itself, and the time limits.
#pragma once

#include "apps/demo_user.hpp"
#include "testserver/server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tolvane::testing {

inline constexpr std::chrono::seconds kLineTimeout{10};
inline constexpr std::chrono::seconds kExitTimeout{15};

// alice (password Wonder1and) and bob (Bu1lder).
inline testserver::ServerOptions TwoAccounts() {
  testserver::ServerOptions options;
  options.accounts = {{"alice", "Wonder1and", "alice@example.com"}, {"bob", "Bu1lder", "bob@example.com"}};
  return options;
}

// `tolvane chat --server ADDRESS:PORT --user USER`, then `more`.
inline std::vector<std::string> ChatArgs(const testserver::ServerThread& server, const std::string& user,
                                         std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"chat", "--server", server.Address() + ":" + std::to_string(server.AuthPort()),
                                   "--user", user};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// user signed on in the test process itself, and online at the server.
inline void SignOn(app::DemoUser& user, testserver::ServerThread& server) {
  const std::string address = server.Address();
  const int port = server.AuthPort();
  user.Call([&](Tolvane& t) { t.Login(user.Name(), user.Password(), address, port); });
  user.Expect({"LoggedIn", user.Name()}, std::chrono::seconds(10));
  ASSERT_TRUE(app::WaitUntilOnline(server, user.Name(), std::chrono::seconds(10)));
}

}  // namespace tolvane::testing
