// One sign-on to the loopback server over loopback TCP, repeated: the time
// from Login to LoggedIn, median and worst; the same over TLS (the server
// serving TLS, the engine verifying it; both the authorization and the main
// connection make a handshake), with the ratios of the medians, the cipher
// suite, the key exchange, the server's key type and how many handshakes
// resumed; then `tolvane demo --quiet` timed as a whole process (the
// program next to this one, in ../bin).
//
// Over TLS three ways: a fresh engine that is the first of its process to
// trust its CA file (it makes the TLS context: the trust anchors parsed),
// a fresh engine beside others (the process's context shared; a full
// handshake, then the main connection resumes its session), and one engine
// signing on again (both handshakes resumed); each beside plain sign-ons
// of the same kind of engine, interleaved round by round.
//
//   bench_signon [ROUNDS] [PATH-TO-tolvane]
#include <tolvane/tolvane.hpp>

#include "support/test_pki.hpp"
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
#include <memory>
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

// The median.
double Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s rounds %zu  median %.2f ms  worst %.2f ms  best %.2f ms\n", what, ms.size(),
              ms[ms.size() / 2], ms.back(), ms.front());
  return ms[ms.size() / 2];
}

enum class Mode {
  kFresh,         // a fresh engine each round
  kFreshContext,  // with TLS: a fresh engine and a CA file new to the process each round
  kAgain,         // one engine signing on every round
};

// One engine (or a fresh one each round) signing on to one server, a
// round at a time.
class SignOns {
 public:
  // caFile: with TLS, verified against it (kFreshContext: against a copy of
  // it made for the round, before its clock starts).
  SignOns(const tolvane::testserver::ServerThread& server, std::string caFile, Mode mode)
      : server_(server), caFile_(std::move(caFile)), mode_(mode) {}

  // One sign-on from Login to LoggedIn, then signed off: false when it did
  // not complete.
  bool Round(int i) {
    if (!engine_ || mode_ != Mode::kAgain) {
      engine_ = std::make_unique<tolvane::Tolvane>(io_, &events_);
      if (!caFile_.empty()) {
        engine_->Settings().tls = true;
        engine_->Settings().tlsCaFile = caFile_;
        if (mode_ == Mode::kFreshContext) {
          const std::filesystem::path copy =
              std::filesystem::path(caFile_).parent_path() / ("ca-round-" + std::to_string(i) + ".pem");
          std::filesystem::copy_file(caFile_, copy, std::filesystem::copy_options::overwrite_existing);
          engine_->Settings().tlsCaFile = copy.string();
        }
      }
    }
    events_.in = events_.failed = false;
    const auto start = Clock::now();
    engine_->Login("alice", "secret1", server_.Address(), server_.AuthPort());
    const auto deadline = start + std::chrono::seconds(10);
    while (!events_.in && !events_.failed && Clock::now() < deadline) {
      io_.restart();
      io_.run_one_for(std::chrono::milliseconds(100));
    }
    if (!events_.in) {
      std::fprintf(stderr, "sign-on %d did not complete\n", i);
      return false;
    }
    times.push_back(Ms(Clock::now() - start));
    engine_->LogOff();
    io_.poll();
    return true;
  }

  std::vector<double> times;

 private:
  const tolvane::testserver::ServerThread& server_;
  std::string caFile_;
  Mode mode_;
  boost::asio::io_context io_;
  Events events_;
  std::unique_ptr<tolvane::Tolvane> engine_;
};

tolvane::testserver::Server::TlsCounts Handshakes(tolvane::testserver::ServerThread& server) {
  tolvane::testserver::Server::TlsCounts counts;
  server.Run([&](tolvane::testserver::Server& s) { counts = s.TlsHandshakes(); });
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  tolvane::testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", "alice@example.com"}};
  options.enforceRates = false;  // the benchmark sends faster than a client may
  tolvane::testserver::ServerThread server(options);
  const tolvane::test::TestPki& pki = tolvane::test::TestPki::Get();
  tolvane::testserver::ServerOptions secureOptions = options;
  secureOptions.tlsCert = pki.serverCert;
  secureOptions.tlsKey = pki.serverKey;
  tolvane::testserver::ServerThread secureServer(secureOptions);

  // Each TLS way beside the plain run of the same kind of engine (fresh or
  // signing on again).
  struct Way {
    const char* plainLabel;
    const char* tlsLabel;
    Mode plainMode, tlsMode;
    double plain = 0, tls = 0;
  };
  Way ways[] = {
      {"sign-on (Login->LoggedIn)", "  over TLS, context made", Mode::kFresh, Mode::kFreshContext},
      {"sign-on, a fresh engine", "  over TLS, context shared", Mode::kFresh, Mode::kFresh},
      {"sign-on again, one engine", "  over TLS, both resumed", Mode::kAgain, Mode::kAgain},
  };
  for (Way& way : ways) {
    const auto before = Handshakes(secureServer);
    // Interleaved, a plain sign-on then one over TLS: both meet the machine
    // in the same state (a loaded machine wakes threads sooner, which
    // speeds the plain sign-on most).
    SignOns signOns(server, {}, way.plainMode);
    SignOns secureSignOns(secureServer, pki.caCert, way.tlsMode);
    for (int i = 0; i < rounds; ++i)
      if (!signOns.Round(i) || !secureSignOns.Round(i)) return 1;
    const auto after = Handshakes(secureServer);
    way.plain = Report(way.plainLabel, signOns.times);
    way.tls = Report(way.tlsLabel, secureSignOns.times);
    std::printf("%-28s %ld handshakes, %ld of them resumed\n", "", after.handshakes - before.handshakes,
                after.resumed - before.resumed);
  }
  // The suite and the rest, from a main connection left open for the
  // purpose (the engine fresh: its authorization connection made a full
  // handshake, which the main connection resumed).
  tolvane::testserver::TlsSummary tls;
  {
    boost::asio::io_context io;
    Events events;
    tolvane::Tolvane engine(io, &events);
    engine.Settings().tls = true;
    engine.Settings().tlsCaFile = pki.caCert;
    engine.Login("alice", "secret1", secureServer.Address(), secureServer.AuthPort());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!events.in && !events.failed && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(100));
    secureServer.Run([&](tolvane::testserver::Server& s) { tls = s.Tls(); });
    engine.LogOff();
    io.poll();
  }
  std::printf("TLS / plain sign-on median  %.2f  (a fresh engine, the first of its process to trust its CA file)\n",
              ways[0].tls / ways[0].plain);
  std::printf("                            %.2f  (a fresh engine beside others: full handshake, then a resumed one)\n",
              ways[1].tls / ways[1].plain);
  std::printf("                            %.2f  (one engine signing on again: both handshakes resumed)   target <= 2\n",
              ways[2].tls / ways[2].plain);
  std::printf("TLS: cipher %s, key exchange %s, server key %s, main connection resumed: %s\n", tls.cipher.c_str(),
              tls.group.c_str(), tls.keyType.c_str(), tls.resumed ? "yes" : "no");

  std::string program = argc > 2 ? argv[2]
                                 : (std::filesystem::path(argv[0]).parent_path() / ".." / "bin" / "tolvane").string();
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
