// Instant messages over loopback TCP, engine -> loopback server -> engine,
// beside the same number of frames of the same size through a plain
// two-hop relay (a child process that forwards bytes from one socket to
// another), in the same run: messages/s of each and their ratio.
//
//   bench_tcp_relay [MESSAGES]
#include <tolvane/tolvane.hpp>

#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Receiver : tolvane::TolvaneEvents {
  bool in = false;
  long long messages = 0;
  void LoggedIn(const std::string&) override { in = true; }
  void IncomingIM(const std::string&, const std::string&) override { ++messages; }
};

struct Sender : tolvane::TolvaneEvents {
  bool in = false;
  void LoggedIn(const std::string&) override { in = true; }
};

// The frame the server relays to the receiver: 04,07 with the sender's
// user info block and the message; its size is what the relay moves.
constexpr std::size_t kTextBytes = 200;

double EngineRun(long long count, std::size_t& frameBytes) {
  tolvane::testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
  options.enforceRates = false;  // the benchmark sends faster than a client may
  options.maxQueuedBytes = 0;    // and lets a receiver fall behind without being cut off
  tolvane::testserver::ServerThread server(options);
  boost::asio::io_context io;
  Sender aliceEvents;
  Receiver bobEvents;
  tolvane::Tolvane alice(io, &aliceEvents), bob(io, &bobEvents);
  alice.Login("alice", "secret1", server.Address(), server.AuthPort());
  bob.Login("bob", "secret2", server.Address(), server.AuthPort());
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!(aliceEvents.in && bobEvents.in) && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(50));
  if (!(aliceEvents.in && bobEvents.in)) return -1;
  io.restart();
  for (int i = 0; i < 20; ++i) io.poll();
  const std::string text(kTextBytes, 'm');
  // 04,07: SNAC header 10, cookie 8, channel 2, name 1+5, warning 2, TLV
  // count 2, the info block's TLVs (about 40), TLV 2 with the message.
  frameBytes = 6 + 10 + 8 + 2 + 6 + 4 + 40 + 4 + 4 + 9 + 4 + 4 + kTextBytes;
  const long long window = 2000;
  long long sent = 0;
  const auto start = Clock::now();
  const auto stop = start + std::chrono::seconds(30);
  while (bobEvents.messages < count && Clock::now() < stop) {
    while (sent < count && sent - bobEvents.messages < window) {
      alice.SendICBMMessage("bob", text);
      ++sent;
    }
    io.run_one_for(std::chrono::milliseconds(10));
    io.poll();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (bobEvents.messages < count) std::fprintf(stderr, "engine run: %lld of %lld arrived\n", bobEvents.messages, count);
  return static_cast<double>(bobEvents.messages) / seconds;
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
  const double engine = EngineRun(count, frameBytes);
  if (engine < 0) {
    std::fprintf(stderr, "sign-on failed\n");
    return 1;
  }
  const double relay = RelayRun(count, frameBytes);
  std::printf("frames of about %zu bytes, %lld of them\n", frameBytes, count);
  std::printf("engine -> server -> engine  %12.0f messages/s\n", engine);
  std::printf("plain two-hop relay         %12.0f frames/s\n", relay);
  std::printf("ratio                       %12.3f   (target >= 0.5)\n", engine / relay);
  return 0;
}
