/*
 * Reads TLV lists led by a count word, stopping at the count or when too few bytes remain for
 * another header.
 */
#include "dispatch/counted_tlvs.hpp"

#include <algorithm>
#include <vector>

namespace tolvane::dispatch {

codec::TlvChain ReadCountedTlvs(codec::ByteReader& r) {
  if (r.Remaining() < 2) {
    r.Skip(r.Remaining());
    return {};
  }
  const std::size_t count = r.U16();
  std::vector<codec::Tlv> items;
  while (items.size() < count && r.Remaining() >= 4) {
    codec::Tlv t;
    t.type = r.U16();
    const std::size_t length = r.U16();
    // A stated length of 10 with 6 bytes left gives a 6-byte value.
    t.value = r.Bytes(std::min(length, r.Remaining()));
    items.push_back(t);
  }
  return codec::TlvChain(std::move(items));
}

codec::TlvChain CountedTlvsAt(std::string_view bytes, std::size_t countAt) {
  if (bytes.size() < countAt) return {};
  codec::ByteReader r(bytes.substr(countAt));
  return ReadCountedTlvs(r);
}

}  // namespace tolvane::dispatch
