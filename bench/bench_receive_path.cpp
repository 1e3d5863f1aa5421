// FLAP extraction plus dispatch of a stream of frames on the main service
// connection, through the in-memory sockets: frames per second, for several
// ways the stream can be split by the network; channel-1 instant messages
// (04,07, as the loopback server relays them) with the heap allocations per
// frame, beside a bare walk over the same bytes by their FLAP headers.
#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include "codec/bytes.hpp"
#include "codec/charset.hpp"
#include "codec/flap.hpp"
#include "codec/fragments.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "codec/snac.hpp"

#include <benchmark/benchmark.h>

#include "rate_reporter.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <new>
#include <string>

#include "count_allocations.hpp"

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

// 04,07 channel 1 from "alice" with a user info block of four TLVs and a
// text of textBytes: what the loopback server relays.
// A UCS-2BE text (charset 0x0002) is textBytes characters of Greek and
// Latin.
std::string ImStream(int frames, std::size_t textBytes, bool ucs2 = false) {
  using namespace tolvane::codec;
  const std::string info = PrefixByteLen("alice") + IntToWord(0) + IntToWord(4) + MakeTLV(0x0001, IntToWord(0x0010)) +
                           MakeTLV(0x0003, NumToDWord(1700000000)) + MakeTLV(0x000F, NumToDWord(60)) +
                           MakeTLV(0x0006, NumToDWord(0));
  std::string block = BuildMessageBlock(std::string(textBytes, 'm'));
  if (ucs2) {
    std::string utf8;
    for (std::size_t i = 0; i < textBytes; ++i) utf8 += (i % 2 == 0) ? "\xCE\xB1" : "m";
    const std::string text = EncodeText(utf8).bytes;
    block = HexToBin("05 01 00 03 01 01 02 01 01") + IntToWord(4 + text.size()) + HexToBin("00 02 00 00") + text;
  }
  const std::string body = std::string(8, '\x11') + IntToWord(1) + info + MakeTLV(0x0002, block);
  const std::string snac = SnacHeader(snac::kIncomingMessage, 0, 0) + body;
  std::string out;
  for (int i = 0; i < frames; ++i) out += BuildFlap(2, (i % 65534) + 1, snac);
  return out;
}

// Both events of every message are taken: IncomingIM and IncomingMessage
// (whose plain text the engine works out in every text mode).
class ImEvents : public tolvane::TolvaneEvents {
 public:
  long long messages = 0;
  long long plain = 0;
  void IncomingIM(const std::string&, const std::string& message) override {
    ++messages;
    benchmark::DoNotOptimize(message.data());
  }
  void IncomingMessage(const std::string&, const std::string& text, const std::string&, int, bool, bool,
                       std::int32_t) override {
    plain += static_cast<long long>(text.size());
  }
};

// Arguments: the text's length (a short text fits the string's own
// storage, a long one the storage the engine keeps for event texts), and
// the engine's text mode with the charset of the text: 0 Bytes on ASCII
// (the text copied as it is), 1 Utf8 on ASCII (validated as it is copied),
// 2 Utf8 on UCS-2BE (decoded), 3 Bytes on UCS-2BE.
void BM_IncomingIM(benchmark::State& state) {
  const int frames = 1000;
  const int mode = static_cast<int>(state.range(1));
  const bool ucs2 = mode == 2 || mode == 3;
  const std::string stream = ImStream(frames, static_cast<std::size_t>(state.range(0)), ucs2);
  auto owned = tolvane::MakeMemorySocketArray();
  tolvane::MemorySocketArray& net = *owned;
  ImEvents events;
  tolvane::Tolvane engine(std::move(owned), &events);
  engine.Settings().textEncoding =
      (mode == 1 || mode == 2) ? tolvane::TextEncoding::Utf8 : tolvane::TextEncoding::Bytes;
  net.At(1)->Connect("bench.test", 5190);
  net.CompleteConnect(1);
  net.Deliver(1, stream);  // warm-up: buffers reach their size
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load(std::memory_order_relaxed);
    net.Deliver(1, stream);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  const double total = static_cast<double>(state.iterations() * frames);
  state.counters["frames/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["allocs/frame"] = static_cast<double>(allocations) / total;
  state.counters["frame bytes"] = static_cast<double>(stream.size() / frames);
  if (events.messages != static_cast<long long>(state.iterations() + 1) * frames) state.SkipWithError("messages lost");
}
BENCHMARK(BM_IncomingIM)
    ->ArgNames({"text", "mode"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({200, 3});

// The same bytes walked by their FLAP length fields only: the ceiling.
void BM_BareFlapWalk(benchmark::State& state) {
  const int frames = 1000;
  const std::string stream = ImStream(frames, 200);
  long long seen = 0;
  for (auto _ : state) {
    std::size_t pos = 0;
    while (pos + 6 <= stream.size()) {
      const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(stream[pos + 4])) << 8) |
                                 static_cast<unsigned char>(stream[pos + 5]);
      benchmark::DoNotOptimize(stream[pos + 6]);
      pos += 6 + length;
      ++seen;
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(seen), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareFlapWalk);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter("frames/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto rate = [&](const char* name) {
    auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  const double bytes10 = rate("BM_IncomingIM/text:10/mode:0");
  const double bytes200 = rate("BM_IncomingIM/text:200/mode:0");
  const double bytesUcs2 = rate("BM_IncomingIM/text:200/mode:3");
  std::printf("\nIncoming IMs, the Utf8 text mode / the Bytes mode (frames/s; target for ASCII: 0.80 or more):\n");
  if (bytes10 > 0) std::printf("  10-byte ASCII          ratio %.2f\n", rate("BM_IncomingIM/text:10/mode:1") / bytes10);
  if (bytes200 > 0) {
    std::printf("  200-byte ASCII         ratio %.2f\n", rate("BM_IncomingIM/text:200/mode:1") / bytes200);
    std::printf("  200-character UCS-2BE  ratio %.2f against 200 ASCII bytes in the Bytes mode",
                rate("BM_IncomingIM/text:200/mode:2") / bytes200);
    if (bytesUcs2 > 0) std::printf(", %.2f against the same frames", rate("BM_IncomingIM/text:200/mode:2") / bytesUcs2);
    std::printf("\n");
  }
  return 0;
}
