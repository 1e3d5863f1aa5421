// Decoding message texts to UTF-8: a 10-byte and a 200-byte ASCII text and
// a 200-character UCS-2BE one, into a string kept from call to call (as the
// receive path keeps its event texts), beside the plain copy of the same
// bytes that the byte-exact mode makes.  Also the plain text of an HTML
// body.  Prints texts/s and bytes/s, the heap allocations per text, and at the
// end the ratio of each decode to the copy of the same bytes.
#include <tolvane/text.hpp>

#include "codec/bytes.hpp"
#include "codec/charset.hpp"
#include "codec/html.hpp"

#include <benchmark/benchmark.h>

#include "rate_reporter.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "count_allocations.hpp"

namespace {

using tolvane::codec::TextCharset;

enum Text { kAscii10, kAscii200, kUcs2_200 };

struct Sample {
  std::string bytes;
  TextCharset charset;
};

Sample MakeSample(Text which) {
  switch (which) {
    case kAscii10: return {"hello bob!", TextCharset::Ascii};
    case kAscii200: {
      std::string s;
      while (s.size() < 200) s += "the quick brown fox jumps over the lazy dog. ";
      s.resize(200);
      return {s, TextCharset::Ascii};
    }
    case kUcs2_200: {
      // Greek and Latin mixed, one emoji (a surrogate pair): 200 characters.
      std::string utf8;
      int chars = 0;
      while (chars < 198) {
        utf8 += (chars % 3 == 0) ? "\xCE\xB1" : (chars % 3 == 1 ? "b" : "\xC3\xA9");
        ++chars;
      }
      utf8 += "\xF0\x9F\x98\x80!";
      const tolvane::codec::EncodedText e = tolvane::codec::EncodeText(utf8);
      if (e.charset != tolvane::codec::kCharsetUcs2) std::abort();
      return {e.bytes, TextCharset::Ucs2};
    }
  }
  std::abort();
}

void Finish(benchmark::State& state, const Sample& sample, long long allocations) {
  const double texts = static_cast<double>(state.iterations());
  state.counters["texts/s"] = benchmark::Counter(texts, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.bytes.size()));
  state.counters["allocs/text"] = static_cast<double>(allocations) / texts;
}

void BM_Decode(benchmark::State& state) {
  const Sample sample = MakeSample(static_cast<Text>(state.range(0)));
  std::string out;
  tolvane::codec::DecodeTextAppend(sample.bytes, sample.charset, out);  // grows once
  const long long before = g_allocations.load();
  for (auto _ : state) {
    out.clear();
    tolvane::codec::DecodeTextAppend(sample.bytes, sample.charset, out);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, sample, g_allocations.load() - before);
}
BENCHMARK(BM_Decode)->ArgName("text")->Arg(kAscii10)->Arg(kAscii200)->Arg(kUcs2_200);

// What the byte-exact mode does with the same bytes: a copy.
void BM_Copy(benchmark::State& state) {
  const Sample sample = MakeSample(static_cast<Text>(state.range(0)));
  std::string out;
  out.assign(sample.bytes);
  const long long before = g_allocations.load();
  for (auto _ : state) {
    out.assign(sample.bytes);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, sample, g_allocations.load() - before);
}
BENCHMARK(BM_Copy)->ArgName("text")->Arg(kAscii10)->Arg(kAscii200)->Arg(kUcs2_200);

// The plain text of an HTML body of about 200 bytes.
void BM_PlainText(benchmark::State& state) {
  const Sample sample{"<HTML><BODY BGCOLOR=\"#ffffff\"><FONT FACE=\"Arial\" SIZE=2 COLOR=#000000>hello bob, "
                      "are you there? I sent the file &amp; the notes.<BR>see you at 5 &lt;ok&gt;"
                      "</FONT></BODY></HTML>",
                      TextCharset::Utf8};
  std::string out;
  tolvane::codec::AppendPlainText(sample.bytes, out);
  const long long before = g_allocations.load();
  for (auto _ : state) {
    out.clear();
    tolvane::codec::AppendPlainText(sample.bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, sample, g_allocations.load() - before);
}
BENCHMARK(BM_PlainText);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter("texts/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const struct {
    const char* label;
    int text;
  } rows[] = {{"10-byte ASCII", kAscii10}, {"200-byte ASCII", kAscii200}, {"200-character UCS-2BE", kUcs2_200}};
  std::printf("\nDecode rate / copy rate of the same bytes:\n");
  for (const auto& row : rows) {
    const std::string suffix = "/text:" + std::to_string(row.text);
    const auto decode = reporter.rates.find("BM_Decode" + suffix);
    const auto copy = reporter.rates.find("BM_Copy" + suffix);
    if (decode == reporter.rates.end() || copy == reporter.rates.end() || copy->second <= 0) continue;
    std::printf("  %-22s %12.0f texts/s  ratio %.2f\n", row.label, decode->second, decode->second / copy->second);
  }
  return 0;
}
