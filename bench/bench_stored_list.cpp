// A server-stored list of G groups and B buddies, sent as the server sends
// a long list (13,06 parts of at most 64 KiB, every one but the last
// flagged "more follows"), filed by the engine through the in-memory
// sockets: time per item from 1,000 items to 10,000 groups + 60,000
// buddies, and the events and bytes of text reported.
//
//   bench_stored_list
#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tolvane;

struct Counting : TolvaneEvents {
  int lists = 0;
  std::size_t bytes = 0;
  void IncomingBuddyList(const std::string& buddies, const std::string& blocked) override {
    ++lists;
    bytes += buddies.size() + blocked.size();
  }
};

std::string Item(const std::string& name, int group, int item, int type) {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) +
         codec::IntToWord(type) + codec::IntToWord(0);
}

// The FLAP frames of the list, in parts of at most 65,000 bytes.
std::vector<std::string> ListFrames(int groups, int buddies) {
  std::vector<std::string> items;
  for (int g = 1; g <= groups; ++g) items.push_back(Item("group" + std::to_string(g), g, 0, 1));
  for (int b = 0; b < buddies; ++b) {
    const int item = b % 60000 + 1;
    items.push_back(Item("pal" + std::to_string(b), b % groups + 1, item, 0));
  }
  std::vector<std::vector<std::string>> parts(1);
  std::size_t size = 0;
  for (std::string& i : items) {
    if (size + i.size() > 65000 - 32) {
      parts.emplace_back();
      size = 0;
    }
    size += i.size();
    parts.back().push_back(std::move(i));
  }
  std::vector<std::string> frames;
  int sequence = 1;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const bool more = p + 1 < parts.size();
    std::string body = std::string(1, '\0') + codec::IntToWord(static_cast<int>(parts[p].size()));
    for (const std::string& i : parts[p]) body += i;
    body += codec::NumToDWord(0);
    frames.push_back(codec::BuildFlap(2, sequence++, codec::SnacHeader(codec::snac::kStoredList, more ? 1 : 0, 0) + body));
  }
  return frames;
}

}  // namespace

int main() {
  struct Size {
    int groups, buddies;
  };
  const Size sizes[] = {{100, 900}, {1000, 9000}, {3000, 27000}, {10000, 60000}};
  double first = 0;
  for (const Size& size : sizes) {
    const std::vector<std::string> frames = ListFrames(size.groups, size.buddies);
    auto owned = MakeMemorySocketArray();
    MemorySocketArray& net = *owned;
    Counting events;
    Tolvane engine(std::move(owned), &events);
    net.At(1)->Connect("bench.test", 5190);
    net.CompleteConnect(1);
    const auto start = Clock::now();
    for (const std::string& f : frames) net.Deliver(1, f);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const int items = size.groups + size.buddies;
    const double perItem = ms * 1000.0 / items;
    if (first == 0) first = perItem;
    std::printf("%6d groups %6d buddies  %3zu parts  %9.2f ms  %6.3f us/item (x%.2f of the smallest)  %d event(s), %zu bytes\n",
                size.groups, size.buddies, frames.size(), ms, perItem, perItem / first, events.lists, events.bytes);
  }
  std::printf("target: time per item flat within 2x from 1,000 to 70,000 items; one event per list\n");
  return 0;
}
