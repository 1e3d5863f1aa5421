// Request bodies that are nothing but TLVs, read strictly: unlike
// TlvChain::Parse, a TLV cut short (or a stray byte at the end) throws
// std::out_of_range, so a handler can refuse a damaged request instead of
// acting on part of it.
#pragma once

#include "codec/reader.hpp"
#include "codec/tlv.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::testserver {

inline codec::TlvChain ReadWholeTlvChain(std::string_view s) {
  codec::ByteReader r(s);
  std::vector<codec::Tlv> items;
  while (!r.AtEnd()) {
    codec::Tlv tlv;
    tlv.type = r.U16();
    tlv.value = r.WordLenString();
    items.push_back(tlv);
  }
  return codec::TlvChain(std::move(items));
}

}  // namespace tolvane::testserver
