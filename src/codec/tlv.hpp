// TLVs: building, the raw search of the original format (FindTLV,
// FindAllTLVs) and the chain walker that every parser uses instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::codec {

class ByteReader;

// Type word, length word, value; throws std::out_of_range when the type or
// the value's length does not fit a word.
std::string MakeTLV(long long type, std::string_view value);

// Raw search: the first place where the type word occurs anywhere in s
// (headers, lengths and values included); returns the value whose length is
// the next word, cut at the end of s.  Empty when the type does not occur.
// Only for places that really search raw bytes; parsers walk chains.
std::string FindTLV(std::string_view s, int type);
// Repeated raw search: every found value followed by CR LF.
std::string FindAllTLVs(std::string_view s, int type);

struct Tlv {
  std::uint16_t type = 0;
  std::string_view value;
};

// A sequence of TLVs read from where it starts.  The views point into the
// bytes the chain was read from, which must outlive it.
class TlvChain {
 public:
  TlvChain() = default;
  explicit TlvChain(std::vector<Tlv> items) : items_(std::move(items)) {}

  // Walks s from its first byte to its end.  A last TLV whose length runs
  // past the end keeps the bytes that are there; fewer than 4 bytes left over
  // end the walk.
  static TlvChain Parse(std::string_view s);
  // Reads exactly count TLVs from r (throws std::out_of_range when r ends
  // before the count is reached; a truncated value throws too).
  static TlvChain ReadCounted(ByteReader& r, std::size_t count);

  const std::vector<Tlv>& Items() const { return items_; }
  bool Has(std::uint16_t type) const { return Find(type).has_value(); }
  // The first TLV of that type.
  std::optional<std::string_view> Find(std::uint16_t type) const;
  // The value of the first TLV of that type, or empty.
  std::string Value(std::uint16_t type) const;
  std::vector<std::string_view> FindAll(std::uint16_t type) const;

 private:
  std::vector<Tlv> items_;
};

}  // namespace tolvane::codec
