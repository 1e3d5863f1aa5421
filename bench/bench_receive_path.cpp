// FLAP extraction plus dispatch of a stream of frames on the main service
// connection, through the in-memory sockets: frames per second, for several
// ways the stream can be split by the network.
#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/snac.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class CountingEvents : public tolvane::TolvaneEvents {
 public:
  long long packets = 0;
  void IncomingPacket(int&, std::string&) override { ++packets; }
};

// A stream of error replies and rate-change notices, the kind of frame every
// handler path starts with.
std::string Stream(int frames) {
  std::string out;
  for (int i = 0; i < frames; ++i) {
    using tolvane::codec::SnacHeader;
    const std::string snac = (i % 2 == 0)
                                 ? SnacHeader(tolvane::codec::snac::kIcbmError, 0, 0) + tolvane::codec::HexToBin("00 04")
                                 : SnacHeader(tolvane::codec::snac::kRateChange, 0, 0) + std::string(40, '\x01');
    out += tolvane::codec::BuildFlap(2, (i % 65534) + 1, snac);
  }
  return out;
}

void BM_ExtractAndDispatch(benchmark::State& state) {
  const int frames = 1000;
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  const std::string stream = Stream(frames);
  auto owned = tolvane::MakeMemorySocketArray();
  tolvane::MemorySocketArray& net = *owned;
  CountingEvents events;
  tolvane::Tolvane engine(std::move(owned), &events);
  net.At(1)->Connect("bench.test", 5190);
  net.CompleteConnect(1);
  for (auto _ : state) {
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) net.Deliver(1, stream.substr(pos, chunk));
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * frames),
                                                  benchmark::Counter::kIsRate);
  if (events.packets != static_cast<long long>(state.iterations()) * frames) state.SkipWithError("frames lost");
}
BENCHMARK(BM_ExtractAndDispatch)->Arg(7)->Arg(64)->Arg(1460)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
