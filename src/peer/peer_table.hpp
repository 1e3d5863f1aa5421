// Known direct-IM peers: up to 101 entries; an empty cookie marks a free one.
// Entries are written by the direct-IM code as it lands; until then every
// entry stays free.
#pragma once

#include <array>
#include <string>

namespace tolvane::peer {

struct PeerEntry {
  std::string screenName;
  std::string ip;      // dotted text
  std::string cookie;  // 8-byte rendezvous cookie; empty = free
  int port = 0;
  int socketIndex = 0;
  bool listening = false;
};

class PeerTable {
 public:
  static constexpr int kEntries = 101;

  const PeerEntry& At(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
  // First entry whose name has the same key; -1 when none.
  int FindByName(const std::string& name) const;
  // The entry carried by that socket (indexes 2 and up only); -1 when none.
  int FindBySocket(int socketIndex) const;
  // The first free entry, entry 0 when all are taken.
  int FreeEntry() const;
  bool IsPeerSocket(int socketIndex) const { return FindBySocket(socketIndex) >= 0; }
  void Reset() noexcept {
    for (PeerEntry& e : entries_) e = PeerEntry{};
  }

 private:
  std::array<PeerEntry, kEntries> entries_{};
};

}  // namespace tolvane::peer
