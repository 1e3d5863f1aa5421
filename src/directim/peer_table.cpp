#include "directim/peer_table.hpp"

#include "codec/names.hpp"

#include <stdexcept>

namespace tolvane::directim {

PeerEntry* PeerTable::FindByName(const std::string& name) {
  const std::string key = codec::NormalizeName(name);
  for (auto& [id, e] : entries_)
    if (codec::NormalizeName(e.screenName) == key) return &e;
  return nullptr;
}

PeerEntry* PeerTable::FindBySocket(int socketIndex) {
  if (socketIndex < 2) return nullptr;
  for (auto& [id, e] : entries_)
    if (e.socketIndex == socketIndex || e.candidates.count(socketIndex) != 0) return &e;
  return nullptr;
}

PeerEntry* PeerTable::FindByCookie(const std::string& cookie) {
  for (auto& [id, e] : entries_)
    if (e.cookie == cookie) return &e;
  return nullptr;
}

PeerEntry& PeerTable::Add(PeerEntry entry) {
  if (entries_.size() >= kMaxEntries) throw std::length_error("the peer table is full");
  entry.id = nextId_++;
  return entries_.emplace(entry.id, std::move(entry)).first->second;
}

void PeerTable::Remove(int id) { entries_.erase(id); }

std::vector<std::pair<std::string, std::vector<int>>> PeerTable::Sockets() const {
  std::vector<std::pair<std::string, std::vector<int>>> all;
  for (const auto& [id, e] : entries_) {
    std::vector<int> sockets;
    if (e.socketIndex >= 2) sockets.push_back(e.socketIndex);
    for (const auto& [index, bytes] : e.candidates) sockets.push_back(index);
    all.emplace_back(e.screenName, std::move(sockets));
  }
  return all;
}

}  // namespace tolvane::directim
