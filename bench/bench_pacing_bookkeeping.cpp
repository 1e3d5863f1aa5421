// What the pacing bookkeeping costs a SNAC on its way out when enforcement
// is off: Connections::SendPacket of a 200-byte IM (04,06) on a connection
// without a rate-class table, with the newest real server's table and
// enforcement off (the levels are kept), and the same with keep-alive on;
// nanoseconds per SNAC (best of several rounds) and the ratio to the first.
// The sockets are the in-memory ones, read by a real steady clock, so the
// clock readings the bookkeeping takes are counted.
//
//   bench_pacing_bookkeeping [SNACS]
#include "net/connections.hpp"
#include "net/pacer.hpp"

#include <tolvane/memory_sockets.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The in-memory sockets with the steady clock for Now (its timers are the
// manual ones; nothing here waits on them).
class RealClockSockets final : public tolvane::SocketArray {
 public:
  explicit RealClockSockets(tolvane::MemorySocketArray& inner) : inner_(inner) {}
  void SetListener(tolvane::SocketListener* listener) override { inner_.SetListener(listener); }
  tolvane::Socket* At(int index) override { return inner_.At(index); }
  tolvane::Socket& Create(int index) override { return inner_.Create(index); }
  void Remove(int index) override { inner_.Remove(index); }
  int HighestIndex() const override { return inner_.HighestIndex(); }
  tolvane::Socket& IconSocket() override { return inner_.IconSocket(); }
  std::chrono::milliseconds Now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
  }
  tolvane::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    return inner_.StartTimer(delay, std::move(fn));
  }
  void CancelTimer(tolvane::TimerId id) override { inner_.CancelTimer(id); }

 private:
  tolvane::MemorySocketArray& inner_;
};

struct Quiet : tolvane::net::Upstream {
  tolvane::net::Traffic TrafficOf(int) override { return tolvane::net::Traffic::Frames; }
  void OnFrame(int, std::string&) override {}
  void OnChunk(int, tolvane::net::Traffic, std::string_view) override {}
  void OnConnected(int) override {}
  void OnConnectionRequest(int, tolvane::RequestId) override {}
  void OnRemoteClose(int) override {}
  void OnSendProgress(int, std::size_t, std::size_t) override {}
  void OnSocketError(int, int, const std::string&) override {}
  void OnDataDropped(int, const std::string&) override {}
  void OnDiagnostic(const tolvane::Diagnostic&) override {}
};

// The newest release's five classes, with IMs on class 3 and a pair list as
// long as the one it sends (about 220 pairs).
void LoadNewestTable(tolvane::net::Connections& net) {
  using tolvane::net::RateClassLevels;
  const std::vector<RateClassLevels> classes = {
      {1, 80, 2500, 2000, 1500, 800, 5850, 6000},  {2, 80, 3000, 2000, 1500, 1000, 6000, 6000},
      {3, 20, 5100, 5000, 4000, 3000, 6000, 6000}, {4, 20, 5500, 5300, 4200, 3000, 8000, 8000},
      {5, 10, 5500, 5300, 4200, 3000, 8000, 8000},
  };
  std::vector<tolvane::net::RateClassMember> members;
  for (std::uint16_t family = 1; family <= 0x18; ++family)
    for (std::uint16_t subtype = 1; subtype <= 10; ++subtype)
      members.push_back({1, {family, subtype}});
  members.insert(members.begin(), {3, {0x0004, 0x0006}});
  net.SetRateClasses(1, classes, members);
}

enum class Mode { NoTable, TableOff, TableOffKeepAlive };

double NanosPerSnac(Mode mode, long long count) {
  auto memory = tolvane::MakeMemorySocketArray();
  tolvane::MemorySocketArray& mem = *memory;
  Quiet up;
  tolvane::net::Connections net(std::make_unique<RealClockSockets>(mem), up);
  net.Connect(1, "server", 5190);
  mem.CompleteConnect(1);
  if (mode != Mode::NoTable) {
    LoadNewestTable(net);
    net.SetPacing(false);
  }
  if (mode == Mode::TableOffKeepAlive) net.SetKeepAlive(std::chrono::seconds(60));
  std::string im(200, 'x');
  im[0] = 0, im[1] = 4, im[2] = 0, im[3] = 6;
  constexpr long long kBatch = 1000;  // sends taken off the memory socket every so often
  const auto start = Clock::now();
  for (long long i = 0; i < count; ++i) {
    net.SendPacket(1, 2, im);
    if (i % kBatch == kBatch - 1) (void)mem.TakeSends(1);
  }
  const auto end = Clock::now();
  if (net.QueuedSnacs(1) != 0) std::fprintf(stderr, "something was queued\n");
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(count);
}

}  // namespace

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 1'000'000;
  constexpr int kRounds = 7;
  double best[3] = {1e18, 1e18, 1e18};
  // Interleaved rounds, so that a busy machine slows every mode alike.
  for (int round = 0; round < kRounds; ++round)
    for (int m = 0; m < 3; ++m) best[m] = std::min(best[m], NanosPerSnac(static_cast<Mode>(m), count));
  std::printf("SendPacket of a 200-byte IM, best of %d rounds of %lld\n", kRounds, count);
  std::printf("no rate-class table                 %8.1f ns/SNAC\n", best[0]);
  std::printf("table, enforcement off              %8.1f ns/SNAC   ratio %.3f\n", best[1], best[1] / best[0]);
  std::printf("table, enforcement off, keep-alive  %8.1f ns/SNAC   ratio %.3f\n", best[2], best[2] / best[0]);
  return 0;
}
