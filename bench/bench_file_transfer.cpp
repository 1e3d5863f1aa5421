// File transfer, engine to engine over loopback TCP in two processes,
// against the same work done without the engine in the same run: one
// process reads the file and sends it over a plain loopback socket, another
// receives it and writes it to a file.  Prints both rates, their ratio and
// each side's peak RSS growth.
//
//   bench_file_transfer [MIB...]      (default: 64 1024)
//
// The file is made in a temporary folder and removed.  Not a test: it
// prints figures and asserts nothing about them.
#include "testserver/server.hpp"

#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kPlainBuffer = std::size_t{256} << 10;
// How long an engine side may take, sign-on included, before its run counts as failed.
constexpr auto kLimit = std::chrono::seconds(300);

// The steady clock is shared by the processes of one machine, so a time taken in the sender can be
// subtracted from one taken in the receiver.
long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
long long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The extra 1 steps over the colon and atoll skips the blanks after it: "VmRSS:   5120 kB"
    // gives 5120.
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key) + 1);
  }
  return -1;
}

// Starts a new peak: VmHWM is set back to the current RSS.
long long ResetPeak() {
  // The temporary stream is closed at the end of this statement, so the reset has reached the
  // kernel before VmRSS is read. The value returned is the base that callers later subtract from
  // VmHWM.
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKiB("VmRSS");
}

// What one child measured. ok starts out false, so a child that throws or dies before reporting
// counts as failed.
struct SideResult {
  long long startNs = 0;  // sender: first step of the transfer; receiver: unused
  long long dataNs = 0;   // sender: when file bytes start to flow
  long long endNs = 0;    // receiver: the last byte written
  long long rssGrowthKiB = 0;
  bool ok = false;
};

// Sends the result as one line of five numbers, the form Collect parses. It is short enough to fit
// in the pipe, so the child can exit before the parent reads it.
void Report(int fd, const SideResult& r) {
  const std::string line = std::to_string(r.startNs) + " " + std::to_string(r.dataNs) + " " + std::to_string(r.endNs) +
                           " " + std::to_string(r.rssGrowthKiB) + " " + (r.ok ? "1" : "0") + "\n";
  if (write(fd, line.data(), line.size()) < 0) std::perror("write");
}

// Reads until end of file, which comes once no process holds the write end any longer. Empty or
// incomplete text yields fewer than five fields and leaves ok false.
SideResult Collect(int fd) {
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  SideResult r;
  int ok = 0;
  if (std::sscanf(text.c_str(), "%lld %lld %lld %lld %d", &r.startNs, &r.dataNs, &r.endNs, &r.rssGrowthKiB, &ok) == 5)
    r.ok = ok == 1;
  return r;
}

// Runs body in a child process whose result comes back through a pipe.
struct Child {
  pid_t pid = -1;
  int resultFd = -1;
  int controlFd = -1;  // parent -> child
};

// body runs in the child on a copy of the parent's memory. What it captured by reference can be
// read there, but changes to it never reach the parent; the returned SideResult is what comes
// back. An exception in body is printed, and the default, failed result is reported.
template <class Body>
Child Spawn(Body body) {
  int result[2], control[2];
  if (pipe(result) != 0 || pipe(control) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(result[0]);
    close(control[1]);
    SideResult r;
    try {
      r = body(control[0]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    Report(result[1], r);
    // Leaves without running the exit handlers and static destructors inherited from the parent,
    // and without flushing stdio buffers that fork copied, which could print their text twice.
    _exit(0);
  }
  // Must happen before the next Spawn: a later child would inherit this write end, and while the
  // parent itself kept it open Collect would never see the end of the pipe.
  close(result[1]);
  close(control[0]);
  return {pid, result[0], control[1]};
}

// Blocks until the child is done. Closing the control pipe first lets go of the parent's end, the
// result is then read to its end, and waitpid removes the finished process. The exit status is not
// looked at, since success travels in the result line.
SideResult Finish(Child& c) {
  if (c.controlFd >= 0) close(c.controlFd);
  SideResult r = Collect(c.resultFd);
  close(c.resultFd);
  int status = 0;
  waitpid(c.pid, &status, 0);
  return r;
}

// Reads byte by byte so as to take nothing beyond the newline: the sender's "go" line may already
// be waiting behind the port line, and a larger read would swallow it. End of file or an error
// returns what has arrived so far.
std::string ReadLine(int fd) {
  std::string line;
  char ch;
  while (read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

// Fills the file with pseudo-random words from a xorshift generator, 1 MiB at a time. The fixed
// starting value gives the same contents on each run; it must not be zero, because zero would only
// produce zeros. std::min shortens the last block when bytes is not a whole number of MiB.
void MakeFile(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block((std::size_t{1} << 20) / 8);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t done = 0; done < bytes; done += block.size() * 8) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min(block.size() * 8, bytes - done)));
  }
}

// --- the plain copy ------------------------------------------------------------

void PlainRun(const fs::path& file, const fs::path& target, SideResult& send, SideResult& recv) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0)
    throw std::runtime_error("plain listener");
  // The address was bound with port 0, so the system chose a free port. It is read back here,
  // before the forks, so that the sender's copy of addr holds it.
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

  Child receiver = Spawn([&](int) {
    SideResult r;
    // Taken before the buffer is allocated, so the buffer counts towards the growth.
    const long long base = ResetPeak();
    // The parent was already listening before the fork, so the sender may connect before this
    // accept is reached; the connection waits in the backlog.
    const int conn = accept(listener, nullptr, nullptr);
    std::FILE* out = std::fopen(target.c_str(), "wb");
    std::vector<char> buf(kPlainBuffer);
    ssize_t n;
    while ((n = read(conn, buf.data(), buf.size())) > 0) std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), out);
    std::fclose(out);
    // Taken after fclose, so the time includes handing stdio's last buffered bytes to the system.
    r.endNs = NowNs();
    r.rssGrowthKiB = StatusKiB("VmHWM") - base;
    // Zero means that the sender closed the connection; a negative count is a read error.
    r.ok = n == 0;
    close(conn);
    return r;
  });
  Child sender = Spawn([&](int) {
    SideResult r;
    const long long base = ResetPeak();
    const int conn = socket(AF_INET, SOCK_STREAM, 0);
    r.startNs = NowNs();
    if (connect(conn, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    // The data phase starts once connected and before the file is opened, so reading the file is
    // part of the measured rate.
    r.dataNs = NowNs();
    std::FILE* in = std::fopen(file.c_str(), "rb");
    std::vector<char> buf(kPlainBuffer);
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
      // A write may accept less than it was given. If 100000 of 262144 bytes are taken, the next
      // turn offers the remaining 162144 from that offset.
      for (std::size_t at = 0; at < n;) {
        const ssize_t w = write(conn, buf.data() + at, n - at);
        if (w <= 0) {
          ok = false;
          break;
        }
        at += static_cast<std::size_t>(w);
      }
    }
    std::fclose(in);
    // This close is what ends the receiver's read loop.
    close(conn);
    r.rssGrowthKiB = StatusKiB("VmHWM") - base;
    r.ok = ok;
    return r;
  });
  // Both children have their own copies of the listener from the fork.
  close(listener);
  send = Finish(sender);
  recv = Finish(receiver);
}

// --- engine to engine --------------------------------------------------------

struct BenchEvents : tolvane::TolvaneEvents {
  // Each side sets just the callbacks it needs; an event whose callback is empty is ignored.
  std::function<void()> onLoggedIn, onOffer, onConnected, onComplete;
  // The latest error text. Anything but an empty string ends the loop in EngineSide and fails the
  // run.
  std::string error;
  void LoggedIn(const std::string&) override {
    if (onLoggedIn) onLoggedIn();
  }
  void IncomingFileTransfer(const std::string&, const std::string&, std::int32_t) override {
    if (onOffer) onOffer();
  }
  void FileTransferConnectionEstablished() override {
    if (onConnected) onConnected();
  }
  void FileTransferComplete() override {
    if (onComplete) onComplete();
  }
  void Error(const std::string& text) override { error = text; }
};

// Signs on, runs until done() or the limit; the port of the server comes
// from the parent through the control pipe.
template <class Setup>
SideResult EngineSide(int control, const std::string& user, const std::string& password, Setup setup) {
  // Waits here until the parent has started the server and sent its port.
  const std::string port = ReadLine(control);
  boost::asio::io_context io;
  BenchEvents events;
  tolvane::Tolvane engine(io, &events);
  SideResult r;
  bool done = false;
  long long base = 0;
  // The handlers are installed before Login, so no event can come too early for them. They keep
  // references to r, done and base, which live in this frame until the loop below is over.
  setup(engine, events, r, done, base, control);
  engine.Login(user, password, "127.0.0.1", std::atoi(port.c_str()));
  const auto deadline = Clock::now() + kLimit;
  while (!done && Clock::now() < deadline && events.error.empty()) {
    // A context that ran out of work stays stopped, and run_for would then return at once; restart
    // clears that state. The 50 ms slices let the loop look again at done, the deadline and the
    // error. They do not blur the figures, because the handlers take the times themselves.
    io.restart();
    io.run_for(std::chrono::milliseconds(50));
  }
  if (!events.error.empty()) std::fprintf(stderr, "%s: %s\n", user.c_str(), events.error.c_str());
  // If sign-on never happened, base is still 0 and this is the whole peak, but ok is false in that
  // case.
  r.rssGrowthKiB = StatusKiB("VmHWM") - base;
  r.ok = done && events.error.empty();
  return r;
}

// Both children are forked first and wait for a port. The parent then starts the server, sends the
// port to both, waits until bob is online and releases alice with a "go" line, so the offer is not
// made before the receiver can get it.
void EngineRun(const fs::path& file, std::size_t bytes, const fs::path& target, SideResult& send, SideResult& recv) {
  // The children are made before the server's thread exists.
  Child receiver = Spawn([&](int control) {
    return EngineSide(control, "bob", "secret2",
                      [&](tolvane::Tolvane& engine, BenchEvents& ev, SideResult& r, bool& done, long long& base, int) {
                        // The peak starts again after sign-on, which keeps the engine's
                        // construction and login out of the growth.
                        ev.onLoggedIn = [&] { base = ResetPeak(); };
                        ev.onOffer = [&] { engine.AcceptFile(target.string()); };
                        ev.onComplete = [&] {
                          r.endNs = NowNs();
                          done = true;
                        };
                      });
  });
  Child sender = Spawn([&](int control) {
    return EngineSide(control, "alice", "secret1",
                      [&](tolvane::Tolvane& engine, BenchEvents& ev, SideResult& r, bool& done, long long& base,
                          int ctl) {
                        ev.onLoggedIn = [&, ctl] {
                          // Blocks inside the event handler, so this engine does nothing else
                          // until the parent writes the line. The clock and the memory base are
                          // taken afterwards, which leaves the waiting out of both.
                          ReadLine(ctl);  // the receiver is online
                          base = ResetPeak();
                          r.startNs = NowNs();
                          // The size is passed as a signed 32-bit number, so 2047 MiB is the
                          // largest whole count that fits.
                          engine.SendFile("bob", file.string(), file.filename().string(), "",
                                          static_cast<std::int32_t>(bytes), "127.0.0.1");
                        };
                        ev.onConnected = [&] { r.dataNs = NowNs(); };
                        ev.onComplete = [&] { done = true; };
                      });
  });
  {
    tolvane::testserver::ServerOptions options;
    options.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
    tolvane::testserver::ServerThread server(options);
    const std::string port = std::to_string(server.AuthPort()) + "\n";
    if (write(receiver.controlFd, port.data(), port.size()) < 0 || write(sender.controlFd, port.data(), port.size()) < 0)
      throw std::runtime_error("control pipe");
    // Asks about every 2 ms for up to 30 seconds. If bob has not appeared by then, "go" is sent
    // all the same and the outcome is left to the sides' own time limit.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool online = false;
    while (!online && Clock::now() < deadline) {
      server.Run([&](tolvane::testserver::Server& s) { online = s.IsOnline("bob"); });
      if (!online) usleep(2000);
    }
    if (write(sender.controlFd, "go\n", 3) < 0) throw std::runtime_error("control pipe");
    // Collected inside this block, so the server outlives both children.
    send = Finish(sender);
    recv = Finish(receiver);
  }
}

// 67108864 bytes in 500000000 ns are 64 MiB in half a second, or 128 MiB/s. Times that are equal
// or reversed give 0 instead of a division by zero or a negative rate.
double MiBps(std::size_t bytes, long long fromNs, long long toNs) {
  return toNs > fromNs ? static_cast<double>(bytes) / (1 << 20) / (static_cast<double>(toNs - fromNs) / 1e9) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atoll(argv[i])));
  if (sizes.empty()) sizes = {64, 1024};
  // The process id keeps benchmarks running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("tolvane-bench-ft-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int failures = 0;
  for (std::size_t mib : sizes) {
    const std::size_t bytes = mib << 20;
    const fs::path file = dir / "source.bin";
    MakeFile(file, bytes);
    // Rounds alternate the two, so neither always runs on a warmer or a
    // busier machine; the best rate of each is shown, and the largest RSS
    // growth.
    const int rounds = mib >= 1024 ? 3 : 7;
    double plain = 0, engineData = 0, engineAll = 0;
    long long rss[4] = {0, 0, 0, 0};
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
      SideResult ps, pr, es, er;
      const bool engineFirst = round % 2 == 1;
      if (engineFirst) EngineRun(file, bytes, dir / "engine.bin", es, er);
      PlainRun(file, dir / "plain.bin", ps, pr);
      if (!engineFirst) EngineRun(file, bytes, dir / "engine.bin", es, er);
      // Success means that both sides reported ok and the size matches; contents are not compared.
      // Once ok is false the && skips file_size, which would throw for a missing file.
      ok = ok && ps.ok && pr.ok && fs::file_size(dir / "plain.bin") == bytes;
      ok = ok && es.ok && er.ok && fs::exists(dir / "engine.bin") && fs::file_size(dir / "engine.bin") == bytes;
      fs::remove(dir / "plain.bin");
      fs::remove(dir / "engine.bin");
      // Both rates end at the receiver's last time. This one and the plain one start at the
      // sender's dataNs, while engineAll starts at startNs and so includes the steps before the
      // data flows.
      plain = std::max(plain, MiBps(bytes, ps.dataNs, pr.endNs));
      engineData = std::max(engineData, MiBps(bytes, es.dataNs, er.endNs));
      engineAll = std::max(engineAll, MiBps(bytes, es.startNs, er.endNs));
      // The order fixes the meaning of rss when it is printed: plain sender, plain receiver,
      // engine sender, engine receiver.
      const long long sides[4] = {ps.rssGrowthKiB, pr.rssGrowthKiB, es.rssGrowthKiB, er.rssGrowthKiB};
      for (int i = 0; i < 4; ++i) rss[i] = std::max(rss[i], sides[i]);
    }
    fs::remove(file);

    std::printf("%zu MiB (best of %d rounds)\n", mib, rounds);
    std::printf("  plain socket copy      %9.1f MiB/s   peak RSS growth: sender %lld KiB, receiver %lld KiB\n", plain,
                rss[0], rss[1]);
    std::printf("  engine -> engine data  %9.1f MiB/s   peak RSS growth: sender %lld KiB, receiver %lld KiB\n",
                engineData, rss[2], rss[3]);
    std::printf("  engine, from SendFile  %9.1f MiB/s   (checksum pass, proposal and acceptance included)\n", engineAll);
    std::printf("  ratio engine/plain     %9.2f (data phase)   %.2f (from SendFile)%s\n", plain > 0 ? engineData / plain : 0,
                plain > 0 ? engineAll / plain : 0, ok ? "" : "   (A RUN FAILED)");
    std::fflush(stdout);
    // A failed size still prints its figures, marked as failed, and the remaining sizes run; the
    // count decides the exit status.
    if (!ok) ++failures;
  }
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
