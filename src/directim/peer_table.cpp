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
    if (e.socketIndex == socketIndex || e.HasCandidate(socketIndex)) return &e;
  return nullptr;
}

PeerEntry* PeerTable::FindByCookie(const std::string& cookie) {
  for (auto& [id, e] : entries_)
    if (e.cookie == cookie) return &e;
  return nullptr;
}

PeerEntry* PeerTable::FindById(int id) {
  const auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : &found->second;
}

PeerEntry& PeerTable::Add(PeerEntry entry) {
  if (Full()) throw std::length_error("the peer table is full");
  entry.id = nextId_++;
  return entries_.emplace(entry.id, std::move(entry)).first->second;
}

void PeerTable::Remove(int id) { entries_.erase(id); }

std::vector<std::pair<std::string, std::vector<int>>> PeerTable::Sockets() const {
  std::vector<std::pair<std::string, std::vector<int>>> all;
  for (const auto& [id, e] : entries_) {
    std::vector<int> sockets;
    if (e.socketIndex >= 2) sockets.push_back(e.socketIndex);
    for (const PeerCandidate& c : e.candidates) sockets.push_back(c.index);
    all.emplace_back(e.screenName, std::move(sockets));
  }
  return all;
}

std::vector<TimerId> PeerTable::Timers() const {
  std::vector<TimerId> all;
  for (const auto& [id, e] : entries_) {
    if (e.timer != 0) all.push_back(e.timer);
    for (const PeerCandidate& c : e.candidates)
      if (c.timer != 0) all.push_back(c.timer);
  }
  return all;
}

}  // namespace tolvane::directim
