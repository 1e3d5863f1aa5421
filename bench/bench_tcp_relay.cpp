// Instant messages over loopback TCP, engine -> loopback server -> engine,
// beside the same number of frames of the same size through a plain
// two-hop relay (a child process that forwards bytes from one socket to
// another), in the same run: messages/s of each and their ratio.  The
// same engine run over TLS (engines and loopback server both TLS, the
// certificates made at start) takes its turn in each round: its messages/s
// (best of the rounds, as the plain run's), the ratio of the best runs and
// the median of the rounds' own ratios, and the cipher suite used.
//
// The engines send as fast as the server takes, with pacing enforcement
// off (the setting pacing; the server enforces no rates either).  What the
// pacing bookkeeping costs then is measured against the engine as it was
// before it paced: its connections without a rate-class table (each 01,07
// is made unreadable in IncomingPacket, so none is handed over) and no
// keep-alive, in interleaved rounds, best of each, with the ratio.
//
//   bench_tcp_relay [MESSAGES]
#include <tolvane/tolvane.hpp>

#include "support/test_pki.hpp"
#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How the engines are set up.
enum class Mode {
  Before,  // no rate-class tables, no keep-alive: the engine before it paced
  Now,     // tables handed over, pacing enforcement off, keep-alive as by default
};

// Before: a 01,07 (FLAP header, then 00 01 00 07 ...) cut to its class
// count, so that the engine cannot read a table from it.
void StripRates(Mode mode, int index, std::string& frame) {
  if (mode != Mode::Before || index < 1 || frame.size() < 18 || frame[1] != 2) return;
  if (frame.compare(6, 4, std::string("\x00\x01\x00\x07", 4)) != 0) return;
  frame.resize(18);
  frame[4] = 0;
  frame[5] = 12;
}

void SetUp(tolvane::Tolvane& engine, Mode mode) {
  engine.Settings().pacing = false;
  if (mode == Mode::Before) engine.Settings().keepAliveSeconds = 0;
}

struct Receiver : tolvane::TolvaneEvents {
  std::atomic<bool> in{false};
  std::atomic<long long> messages{0};
  long long until = 0;
  boost::asio::io_context* io = nullptr;
  Mode mode = Mode::Now;
  std::size_t lastFrameBytes = 0;  // the last frame from the server, FLAP header included
  void LoggedIn(const std::string&) override { in = true; }
  void IncomingPacket(int& index, std::string& frame) override {
    StripRates(mode, index, frame);
    lastFrameBytes = frame.size();
  }
  void IncomingIM(const std::string&, const std::string&) override {
    const long long n = messages.load(std::memory_order_relaxed) + 1;
    messages.store(n, std::memory_order_release);
    if (n >= until && io != nullptr) io->stop();
  }
};

struct Sender : tolvane::TolvaneEvents {
  std::atomic<bool> in{false};
  Mode mode = Mode::Now;
  void LoggedIn(const std::string&) override { in = true; }
  void IncomingPacket(int& index, std::string& frame) override { StripRates(mode, index, frame); }
};

// The frame the server relays to the receiver: 04,07 with the sender's
// user info block and the message; its size is what the relay moves.
constexpr std::size_t kTextBytes = 200;

// Like the plain relay below, where the sender, the relay and the receiver
// each have a thread of their own, the sending engine, the loopback server
// and the receiving engine each run on their own thread: every engine on its
// own io_context, as a host with one user per thread runs them.
// tls: the server serves TLS and both engines connect with it, verified;
// cipher then names the suite the server negotiated.
double EngineRun(long long count, std::size_t& frameBytes, Mode mode, bool tls = false, std::string* cipher = nullptr) {
  tolvane::testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
  options.enforceRates = false;  // the benchmark sends faster than a client may
  options.maxQueuedBytes = 0;    // and lets a receiver fall behind without being cut off
  const tolvane::test::TestPki* pki = tls ? &tolvane::test::TestPki::Get() : nullptr;
  if (pki != nullptr) {
    options.tlsCert = pki->serverCert;
    options.tlsKey = pki->serverKey;
  }
  const auto secure = [&](tolvane::Tolvane& engine) {
    if (pki == nullptr) return;
    engine.Settings().tls = true;
    engine.Settings().tlsCaFile = pki->caCert;
  };
  tolvane::testserver::ServerThread server(options);
  Sender aliceEvents;
  Receiver bobEvents;
  aliceEvents.mode = mode;
  bobEvents.mode = mode;
  std::atomic<bool> go{false}, failed{false};
  Clock::time_point start{}, end{};

  std::thread receiver([&] {
    boost::asio::io_context io;
    tolvane::Tolvane bob(io, &bobEvents);
    secure(bob);
    SetUp(bob, mode);
    bobEvents.until = count + 1;  // the first one measures the frame
    bobEvents.io = &io;
    bob.Login("bob", "secret2", server.Address(), server.AuthPort());
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    while (!failed && bobEvents.messages.load(std::memory_order_acquire) < count + 1 && Clock::now() < deadline) {
      io.restart();
      io.run_for(std::chrono::milliseconds(100));
    }
    end = Clock::now();
  });

  boost::asio::io_context io;
  tolvane::Tolvane alice(io, &aliceEvents);
  secure(alice);
  SetUp(alice, mode);
  alice.Login("alice", "secret1", server.Address(), server.AuthPort());
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!(aliceEvents.in && bobEvents.in) && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(50));
  if (!(aliceEvents.in && bobEvents.in)) {
    failed = true;
    receiver.join();
    return -1;
  }
  io.restart();
  for (int i = 0; i < 20; ++i) io.poll();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the receiver's sign-on replies settle
  const std::string text(kTextBytes, 'm');
  // One message first: the 04,07 the receiver gets for it (the sender's
  // user info block, with its capabilities, and the message) is the frame
  // size the plain relay moves.
  alice.SendICBMMessage("bob", text);
  const auto probeDeadline = Clock::now() + std::chrono::seconds(10);
  while (bobEvents.messages.load(std::memory_order_acquire) < 1 && Clock::now() < probeDeadline)
    io.run_one_for(std::chrono::milliseconds(1));
  if (bobEvents.messages.load(std::memory_order_acquire) < 1) {
    failed = true;
    receiver.join();
    return -1;
  }
  frameBytes = bobEvents.lastFrameBytes;
  if (cipher != nullptr) server.Run([&](tolvane::testserver::Server& s) { *cipher = s.TlsCipher(); });
  // Messages sent and not yet received, at most: about 4.8 MB in flight,
  // less than the plain relay's sender has in its own and the relay's socket
  // buffers (which loopback TCP lets grow to 4 MB for sending and 32 MB for
  // receiving), where its writer blocks.
  const long long window = 16000;
  long long sent = 0;
  start = Clock::now();
  const auto stop = start + std::chrono::seconds(30);
  while (sent < count && Clock::now() < stop) {
    while (sent < count && sent + 1 - bobEvents.messages.load(std::memory_order_acquire) < window) {
      alice.SendICBMMessage("bob", text);
      ++sent;
    }
    io.poll();
    if (sent + 1 - bobEvents.messages.load(std::memory_order_acquire) >= window)
      io.run_one_for(std::chrono::microseconds(200));
  }
  // What is still queued leaves while the receiver takes the rest.
  while (bobEvents.messages.load(std::memory_order_acquire) < count + 1 && Clock::now() < stop)
    io.run_one_for(std::chrono::milliseconds(1));
  receiver.join();
  const long long arrived = bobEvents.messages.load() - 1;
  const double seconds = std::chrono::duration<double>(end - start).count();
  if (arrived < count) std::fprintf(stderr, "engine run: %lld of %lld arrived\n", arrived, count);
  return static_cast<double>(arrived) / seconds;
}

int Listener(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

int ConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Sender -> relay process -> receiver; the sender writes as many whole
// frames at once as fit in 64 KiB, the best a sender can do.
double RelayRun(long long count, std::size_t frameBytes) {
  std::uint16_t port = 0;
  const int listener = Listener(port);
  const pid_t child = ::fork();
  if (child == 0) {
    const int from = ::accept(listener, nullptr, nullptr);
    const int to = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(to, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<char> buffer(64 << 10);
    for (;;) {
      const ssize_t n = ::read(from, buffer.data(), buffer.size());
      if (n <= 0 || !WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) break;
    }
    ::_exit(0);
  }
  ::close(listener);
  const int out = ConnectTo(port);
  const int in = ConnectTo(port);
  if (out < 0 || in < 0) return -1;
  const long long perWrite = std::max<long long>(1, (64 << 10) / static_cast<long long>(frameBytes));
  const std::string batch(static_cast<std::size_t>(perWrite) * frameBytes, 'f');
  const auto start = Clock::now();
  std::thread writer([&] {
    for (long long i = 0; i < count; i += perWrite) {
      const long long n = std::min(perWrite, count - i);
      if (!WriteAll(out, batch.data(), static_cast<std::size_t>(n) * frameBytes)) break;
    }
  });
  std::vector<char> buffer(64 << 10);
  unsigned long long received = 0;
  const unsigned long long total = static_cast<unsigned long long>(count) * frameBytes;
  while (received < total) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n <= 0) break;
    received += static_cast<unsigned long long>(n);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  writer.join();
  ::close(out);
  ::close(in);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<double>(received / frameBytes) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 200000;
  std::size_t frameBytes = 0;
  // Interleaved rounds, best of each: the machine's load swings.
  constexpr int kRounds = 9;
  double before = 0, now = 0, secure = 0;
  std::vector<double> roundRatios;  // each round's TLS run over its plain one
  std::size_t tlsFrameBytes = 0;
  std::string cipher;
  for (int round = 0; round < kRounds; ++round) {
    const double b = EngineRun(count, frameBytes, Mode::Before);
    const double n = EngineRun(count, frameBytes, Mode::Now);
    const double t = EngineRun(count, tlsFrameBytes, Mode::Now, true, round == 0 ? &cipher : nullptr);
    if (b < 0 || n < 0) {
      std::fprintf(stderr, "sign-on failed\n");
      return 1;
    }
    if (t < 0) {
      std::fprintf(stderr, "sign-on over TLS failed\n");
      return 1;
    }
    before = std::max(before, b);
    now = std::max(now, n);
    secure = std::max(secure, t);
    roundRatios.push_back(t / n);
  }
  std::sort(roundRatios.begin(), roundRatios.end());
  const double relay = RelayRun(count, frameBytes);
  std::printf("frames of %zu bytes (the relayed 04,07 as received), %lld of them, best of %d rounds\n", frameBytes,
              count, kRounds);
  std::printf("engine -> server -> engine  %12.0f messages/s   (pacing enforcement off)\n", now);
  std::printf("  without the pacing        %12.0f messages/s   (no rate-class table, no keep-alive: as before)\n",
              before);
  std::printf("  cost of the bookkeeping   %12.1f %%           (target <= 5; ratio %.3f)\n", (1.0 - now / before) * 100.0,
              now / before);
  std::printf("plain two-hop relay         %12.0f frames/s\n", relay);
  std::printf("ratio                       %12.3f   (target >= 0.5)\n", now / relay);
  std::printf("the same over TLS           %12.0f messages/s   (cipher %s)\n", secure, cipher.c_str());
  std::printf("TLS / plain engine run      %12.3f   (target >= 0.5; best runs; the rounds' own ratios: median %.3f, "
              "worst %.3f)\n",
              secure / now, roundRatios[roundRatios.size() / 2], roundRatios.front());
  return 0;
}
