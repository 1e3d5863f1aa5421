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
