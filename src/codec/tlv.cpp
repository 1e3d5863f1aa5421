#include "codec/tlv.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"

#include <algorithm>
#include <stdexcept>

namespace tolvane::codec {

std::string MakeTLV(long long type, std::string_view value) {
  if (value.size() > 65535) {
    throw std::out_of_range("MakeTLV: value of " + std::to_string(value.size()) +
                            " bytes exceeds 65535");
  }
  std::string out = IntToWord(type);  // throws for a type outside 0..65535
  out += IntToWord(static_cast<long long>(value.size()));
  out.append(value);
  return out;
}

std::string FindTLV(std::string_view s, int type) {
  const std::string k = IntToWord(type);
  std::size_t i = s.find(k);
  if (i == std::string_view::npos) return {};
  // Length = the word at i + 2, i + 3; missing bytes count as 0.
  std::string_view lenBytes = i + 2 < s.size() ? s.substr(i + 2, 2) : std::string_view{};
  std::size_t length = static_cast<std::size_t>(WordToInt(lenBytes));
  if (i + 4 >= s.size()) return {};
  return std::string(s.substr(i + 4, length));
}

std::string FindAllTLVs(std::string_view s, int type) {
  const std::string k = IntToWord(type);
  std::string c(s);
  // Passes: occurrences of k counted by splitting s at k (non-overlapping,
  // left to right), plus one.
  std::size_t passes = 1;
  for (std::size_t p = s.find(k); p != std::string_view::npos; p = s.find(k, p + k.size())) {
    ++passes;
  }
  std::string result;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    std::string v = FindTLV(c, type);
    if (!v.empty()) {
      result += v;
      result += "\r\n";
      // 1-based position i of k; remove every occurrence (left to right,
      // non-overlapping, one sweep) of c's first i + 2 bytes, i.e. everything
      // up to and including the type word and the byte after it.
      std::size_t i0 = c.find(k);  // 0-based, exists since v was found
      std::string prefix = c.substr(0, i0 + 3);
      std::string rebuilt;
      rebuilt.reserve(c.size());
      std::size_t from = 0;
      for (std::size_t m = c.find(prefix); m != std::string::npos; m = c.find(prefix, from)) {
        rebuilt.append(c, from, m - from);
        from = m + prefix.size();
      }
      rebuilt.append(c, from, std::string::npos);
      c = std::move(rebuilt);
    }
    // (The original yields to the host's event loop here; nothing to do.)
  }
  return result;
}

TlvWalker::TlvWalker(ByteReader& r, TlvRule rule, TlvCount count) : r_(r), rule_(rule) {
  switch (count.kind_) {
    case TlvCount::Kind::kToEnd:
      break;
    case TlvCount::Kind::kGiven:
      counted_ = true;
      left_ = count.n_;
      break;
    case TlvCount::Kind::kWord:
      counted_ = true;
      if (rule_ == TlvRule::kLenient && r_.Remaining() < count.n_ + 2) {
        r_.Skip(r_.Remaining());  // no count word: no TLVs
        break;
      }
      r_.Skip(count.n_);
      left_ = r_.U16();
      break;
  }
}

TlvChain TlvChain::Read(ByteReader& r, TlvRule rule, TlvCount count) {
  TlvWalker walker(r, rule, count);
  const std::string_view start = r.Peek();
  const std::size_t from = r.Position();
  std::size_t size = 0;
  while (walker.Next()) ++size;
  return TlvChain(start.substr(0, r.Position() - from), size);
}

TlvChain TlvChain::Read(std::string_view s, TlvRule rule, TlvCount count) {
  ByteReader r(s);
  return Read(r, rule, count);
}

std::optional<std::string_view> TlvChain::Find(std::uint16_t type) const {
  for (const Tlv t : Items()) {
    if (t.type == type) return t.value;
  }
  return std::nullopt;
}

std::string TlvChain::Value(std::uint16_t type) const {
  auto v = Find(type);
  return v ? std::string(*v) : std::string();
}

std::vector<std::string_view> TlvChain::FindAll(std::uint16_t type) const {
  std::vector<std::string_view> out;
  for (const Tlv t : Items()) {
    if (t.type == type) out.push_back(t.value);
  }
  return out;
}

}  // namespace tolvane::codec
