// TLVs: building, and the one chain walker that every parser uses.
#pragma once

#include "codec/reader.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::codec {

class ByteReader;

// Type word, length word, value; throws std::out_of_range when the type or
// the value's length does not fit a word.
std::string MakeTLV(long long type, std::string_view value);


struct Tlv {
  std::uint16_t type = 0;
  std::string_view value;  // into the bytes the chain was read from
};

// What a chain does when its bytes run out.
enum class TlvRule : std::uint8_t {
  // Every TLV whole: a header or a value cut short, stray bytes behind the
  // last TLV of a chain read to the end, or a count the bytes end before
  // throws std::out_of_range.  For requests a reader refuses when damaged.
  kStrict,
  // What is there is taken: a last value running past the end keeps the
  // bytes that are there; fewer than 4 bytes left end the walk (also before
  // a count is reached), and bytes that end before a count word hold no
  // TLVs.  For replies and notices, where part of a chain still tells
  // something.
  kLenient,
};

// How many TLVs a chain holds.
class TlvCount {
 public:
  // As many as there are, up to the end of the bytes.
  constexpr TlvCount() = default;
  // That many (a number passed where a count is wanted).
  constexpr TlvCount(std::size_t n) : kind_(Kind::kGiven), n_(n) {}
  // A count word `at` bytes further on (the bytes before it are skipped),
  // then that many.
  static constexpr TlvCount WordAt(std::size_t at) {
    TlvCount c;
    c.kind_ = Kind::kWord;
    c.n_ = at;
    return c;
  }

 private:
  friend class TlvWalker;
  enum class Kind : std::uint8_t { kToEnd, kGiven, kWord };
  Kind kind_ = Kind::kToEnd;
  std::size_t n_ = 0;
};

// The walker: one TLV at a time out of r, no copies, no allocation.  A
// count word is read when the walker is made (strict: a missing one
// throws).  r is left just behind the last TLV handed out.
class TlvWalker {
 public:
  TlvWalker(ByteReader& r, TlvRule rule, TlvCount count = {});

  // The next TLV, or nullopt at the end of the chain.  Strict: throws
  // std::out_of_range where the chain is damaged (see TlvRule).
  std::optional<Tlv> Next() {
    if (counted_ && left_ == 0) return std::nullopt;
    if (rule_ == TlvRule::kLenient) {
      if (r_.Remaining() < 4) return std::nullopt;
    } else if (!counted_ && r_.AtEnd()) {
      return std::nullopt;
    }
    Tlv t;
    t.type = r_.U16();  // strict: throws on a cut header
    const std::size_t length = r_.U16();
    t.value = r_.Bytes(rule_ == TlvRule::kLenient ? std::min(length, r_.Remaining()) : length);
    if (counted_) --left_;
    return t;
  }

 private:
  ByteReader& r_;
  TlvRule rule_;
  bool counted_ = false;
  std::size_t left_ = 0;  // TLVs still to come when counted
};

// A chain read by the walker.  It keeps only a view of the bytes its TLVs
// span (no copy, no list of its own) and walks them again for each lookup;
// the bytes must outlive it.
class TlvChain {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Tlv;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Tlv;

    Iterator() = default;
    explicit Iterator(std::string_view rest) : rest_(rest) {}
    // The chain's bytes hold whole TLVs as the walk took them; only the last
    // value may be shorter than its length says.
    Tlv operator*() const {
      Tlv t;
      t.type = Word(0);
      t.value = rest_.substr(4, Word(2));
      return t;
    }
    Iterator& operator++() {
      rest_.remove_prefix(std::min(rest_.size(), std::size_t{4} + Word(2)));
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.rest_.data() == b.rest_.data() && a.rest_.size() == b.rest_.size();
    }

   private:
    std::uint16_t Word(std::size_t at) const {
      return static_cast<std::uint16_t>((static_cast<unsigned char>(rest_[at]) << 8) |
                                        static_cast<unsigned char>(rest_[at + 1]));
    }
    std::string_view rest_;  // from the current TLV to the end of the chain
  };

  // The TLVs in order: for (const Tlv& t : chain.Items()).
  class Range {
   public:
    Range(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    Iterator begin() const { return Iterator(bytes_); }
    Iterator end() const { return Iterator(bytes_.substr(bytes_.size())); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

   private:
    std::string_view bytes_;
    std::size_t size_;
  };

  TlvChain() = default;

  // Walks a whole chain out of r (see TlvWalker) and leaves r behind it.
  static TlvChain Read(ByteReader& r, TlvRule rule, TlvCount count = {});
  // The same over bytes that start with the chain.
  static TlvChain Read(std::string_view s, TlvRule rule, TlvCount count = {});

  Range Items() const { return Range(bytes_, size_); }
  bool Has(std::uint16_t type) const { return Find(type).has_value(); }
  // The first TLV of that type.
  std::optional<std::string_view> Find(std::uint16_t type) const;
  // The value of the first TLV of that type, or empty.
  std::string Value(std::uint16_t type) const;
  std::vector<std::string_view> FindAll(std::uint16_t type) const;

 private:
  TlvChain(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  std::string_view bytes_;  // exactly the bytes the walk took, count word excluded
  std::size_t size_ = 0;
};

}  // namespace tolvane::codec
