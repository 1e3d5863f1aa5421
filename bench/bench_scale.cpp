// N engine instances in this process signing on to one loopback server in
// a process of its own: the time until the last LoggedIn, and resident
// memory and descriptors per signed-on instance (the growth of this
// process from before the first instance was made to after the last sign-on,
// divided by N).
//
//   bench_scale [N...]          default: 100 1000 10000
//   bench_scale --no-10000      100 and 1000 only
#include <tolvane/tolvane.hpp>

#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

long Descriptors() {
  long n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

std::string Name(int i) { return "user" + std::to_string(i); }

// The server process: N accounts; writes its port to fd, then serves until
// killed.
[[noreturn]] void Serve(int n, int fd) {
  RaiseDescriptorLimit();
  tolvane::testserver::ServerOptions options;
  for (int i = 0; i < n; ++i) options.accounts.push_back({Name(i), "secret", ""});
  options.enforceRates = false;      // measured: the engine, not the server's limits
  options.signOnTimeLimit = {};    // thousands of sign-ons queue up
  boost::asio::io_context io;
  tolvane::testserver::Server server(io, options);
  server.Start();
  const std::uint16_t port = server.AuthPort();
  if (::write(fd, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) ::_exit(1);
  ::close(fd);
  io.run();
  ::_exit(0);
}

struct Counter : tolvane::TolvaneEvents {
  int* done = nullptr;
  int* failed = nullptr;
  void LoggedIn(const std::string&) override { ++*done; }
  void LoginError(int) override { ++*failed; }
};

bool Run(int n) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(pipeFds[0]);
    Serve(n, pipeFds[1]);
  }
  ::close(pipeFds[1]);
  std::uint16_t port = 0;
  const bool gotPort = ::read(pipeFds[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
  ::close(pipeFds[0]);
  bool ok = gotPort;
  if (ok) {
    boost::asio::io_context io;
    int done = 0, failed = 0;
    std::vector<Counter> events(static_cast<std::size_t>(n));
    const long rssBefore = ResidentKiB();
    const long fdsBefore = Descriptors();
    std::vector<std::unique_ptr<tolvane::Tolvane>> engines;
    engines.reserve(static_cast<std::size_t>(n));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(60);
    // At most this many sign-ons under way at once, so that the server's
    // listen queue never overflows into SYN retries.
    const int inFlight = 256;
    int started = 0;
    while (done + failed < n && Clock::now() < deadline) {
      while (started < n && started - done - failed < inFlight) {
        Counter& e = events[static_cast<std::size_t>(started)];
        e.done = &done;
        e.failed = &failed;
        engines.push_back(std::make_unique<tolvane::Tolvane>(io, &e));
        engines.back()->Login(Name(started), "secret", "127.0.0.1", port);
        ++started;
      }
      io.run_one_for(std::chrono::milliseconds(50));
      io.poll();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int i = 0; i < 50; ++i) io.poll();  // the last replies settle
    const long rssAfter = ResidentKiB();
    const long fdsAfter = Descriptors();
    std::printf("%6d instances: %d signed on, %d refused, last LoggedIn after %.3f s; "
                "%.1f KiB resident and %.2f descriptors per instance\n",
                n, done, failed, seconds, static_cast<double>(rssAfter - rssBefore) / n,
                static_cast<double>(fdsAfter - fdsBefore) / n);
    ok = done == n;
    engines.clear();
    io.poll();
  }
  ::kill(server, SIGKILL);
  int status = 0;
  ::waitpid(server, &status, 0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  RaiseDescriptorLimit();
  std::vector<int> sizes;
  bool skipLargest = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-10000") == 0) {
      skipLargest = true;
    } else {
      sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
  }
  if (sizes.empty()) sizes = skipLargest ? std::vector<int>{100, 1000} : std::vector<int>{100, 1000, 10000};
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  bool ok = true;
  for (int n : sizes) {
    if (static_cast<rlim_t>(n) + 64 > limit.rlim_cur) {
      std::printf("%6d instances: skipped, the descriptor limit is %llu\n", n,
                  static_cast<unsigned long long>(limit.rlim_cur));
      continue;
    }
    ok = Run(n) && ok;
  }
  std::printf("targets: <= 64 KiB resident per signed-on instance; 10,000 signed on within 5 s\n");
  return ok ? 0 : 1;
}
