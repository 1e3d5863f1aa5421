// Replies that carry a TLV count word followed by that many TLVs (account
// replies, directory information, each directory search result).
#pragma once

#include "codec/reader.hpp"
#include "codec/tlv.hpp"

#include <cstddef>
#include <string_view>

namespace tolvane::dispatch {

// Reads the count word, then up to that many TLVs, and leaves r behind the
// last one.  A reply cut short keeps the TLVs that are there (a last value
// that runs past the end keeps its bytes); without a count word there are no
// TLVs.
codec::TlvChain ReadCountedTlvs(codec::ByteReader& r);
// The same for a count word at offset countAt of bytes (empty when bytes
// end before it).
codec::TlvChain CountedTlvsAt(std::string_view bytes, std::size_t countAt);

}  // namespace tolvane::dispatch
