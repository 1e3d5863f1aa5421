#include "peer/peer_table.hpp"

#include "codec/names.hpp"

namespace tolvane::peer {

int PeerTable::FindByName(const std::string& name) const {
  const std::string key = codec::NormalizeName(name);
  for (int i = 0; i < kEntries; ++i)
    if (codec::NormalizeName(entries_[static_cast<std::size_t>(i)].screenName) == key) return i;
  return -1;
}

int PeerTable::FindBySocket(int socketIndex) const {
  if (socketIndex < 2) return -1;
  for (int i = 0; i < kEntries; ++i)
    if (entries_[static_cast<std::size_t>(i)].socketIndex == socketIndex) return i;
  return -1;
}

int PeerTable::FreeEntry() const {
  for (int i = 0; i < kEntries; ++i)
    if (entries_[static_cast<std::size_t>(i)].cookie.empty()) return i;
  return 0;
}

}  // namespace tolvane::peer
