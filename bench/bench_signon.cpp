// One sign-on to the loopback server over loopback TCP, repeated: the time
// from Login to LoggedIn, median and worst; then `tolvane demo --quiet`
// timed as a whole process (the program next to this one, in ../bin).
//
//   bench_signon [ROUNDS] [PATH-TO-tolvane]
#include <tolvane/tolvane.hpp>

#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Each sign-on round builds its own event loop, event receiver and engine against one server that
// lasts for the whole run, and turns the loop by hand until a callback sets a flag in Events. The
// second half spawns the demo program up to ten times and waits for each child in turn. A failed
// round in either half ends the run with status 1, so a printed report covers completed rounds
// only.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Events : tolvane::TolvaneEvents {
  bool in = false;
  bool failed = false;
  void LoggedIn(const std::string&) override { in = true; }
  void LoginError(int) override { failed = true; }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, which must not be empty. The median is the element at size / 2: with 50
// rounds that is index 25, the 26th smallest, not a mean of the middle two.
void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s rounds %zu  median %.2f ms  worst %.2f ms  best %.2f ms\n", what, ms.size(),
              ms[ms.size() / 2], ms.back(), ms.front());
}

}  // namespace

int main(int argc, char** argv) {
  // Text that atoi cannot read gives 0, which is raised to 1, so Report has at least one sample.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  tolvane::testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", "alice@example.com"}};
  options.enforceRates = false;  // a benchmark sends faster than a client may
  tolvane::testserver::ServerThread server(options);

  std::vector<double> signOns;
  for (int i = 0; i < rounds; ++i) {
    boost::asio::io_context io;
    Events events;
    tolvane::Tolvane engine(io, &events);
    const auto start = Clock::now();
    engine.Login("alice", "secret1", server.Address(), server.AuthPort());
    // Each wait below lasts at most 100 ms, so the deadline is checked even when no handler runs.
    const auto deadline = start + std::chrono::seconds(10);
    while (!events.in && !events.failed && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(100));
    if (!events.in) {
      std::fprintf(stderr, "sign-on %d did not complete\n", i);
      return 1;
    }
    signOns.push_back(Ms(Clock::now() - start));
    // The sample is already taken, so logging off does not count towards it.
    engine.LogOff();
    io.poll();
  }
  Report("sign-on (Login->LoggedIn)", signOns);

  std::string program = argc > 2 ? argv[2]
                                 : (std::filesystem::path(argv[0]).parent_path() / ".." / "bin" / "tolvane").string();
  // A missing program is not a failure: the sign-on figures stand and the status is 0.
  if (!std::filesystem::exists(program)) {
    std::printf("tolvane demo: %s not found, skipped\n", program.c_str());
    return 0;
  }
  std::vector<double> demos;
  for (int i = 0; i < std::min(rounds, 10); ++i) {
    char* args[] = {program.data(), const_cast<char*>("demo"), const_cast<char*>("--quiet"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ) != 0) {
      std::fprintf(stderr, "could not start %s\n", program.c_str());
      return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // waitpid returns once the child has ended, so the sample spans process creation, the run and
    // the exit.
    demos.push_back(Ms(Clock::now() - start));
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "tolvane demo failed (status %d)\n", status);
      return 1;
    }
  }
  Report("tolvane demo (process wall)", demos);
  std::printf("targets: sign-on <= 5 ms, demo <= 60 ms\n");
  return 0;
}
