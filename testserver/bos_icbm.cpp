// BOS family 0x0004: messages between users (channel 1 text, channel 2
// rendezvous), acknowledgements, typing notices, client errors and
// warnings.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tolvane::testserver {

namespace {

constexpr std::uint16_t kErrorNotOnline = 0x0004;
constexpr std::uint32_t kServerRequest = 0x80000000u;
constexpr std::uint16_t kMostWarning = 999;

constexpr std::size_t kRendezvousHeader = 2 + 8 + 16;  // type, cookie, capability

void Parameters(SnacContext& c) {
  std::string body = codec::IntToWord(0x0002);     // channels
  body += codec::NumToDWord(0x00000003);           // flags
  body += codec::IntToWord(8000);                  // longest message
  body += codec::IntToWord(kMostWarning);          // highest sender warning
  body += codec::IntToWord(kMostWarning);          // highest recipient warning
  body += codec::NumToDWord(1000);                 // shortest interval (ms)
  c.Reply(snac::kIcbmParams, body);
}

void SetParameters(SnacContext&) {
  // Accepted as sent; the server keeps no per-user parameters.
}

// The rendezvous block as relayed.  Byte for byte, or in the older style:
// a proposal that names an address (TLV 0x0003) gets it rewritten to the
// address the server saw the sender at, and that address appended as TLV
// 0x0004.
std::string RelayedRendezvous(std::string_view block, const Session& sender, RendezvousRelay style) {
  codec::ByteReader r(block);
  const std::uint16_t type = r.U16();
  r.Skip(8 + 16);
  const codec::TlvChain tlvs = codec::TlvChain::Read(block.substr(kRendezvousHeader), codec::TlvRule::kLenient);
  if (style == RendezvousRelay::ByteForByte || type != 0x0000 || !tlvs.Has(0x0003)) return std::string(block);
  std::string out(block.substr(0, kRendezvousHeader));
  for (const codec::Tlv& t : tlvs.Items())
    out += codec::MakeTLV(t.type, t.type == 0x0003 ? std::string_view(sender.remoteAddress) : t.value);
  out += codec::MakeTLV(0x0004, sender.remoteAddress);
  return out;
}

void Send(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::string_view cookie = r.Bytes(8);
  const std::uint16_t channel = r.U16();
  const std::string_view name = r.ByteLenString();
  const std::string_view rest = r.Rest();
  Session& sender = *c.session;

  Session* target = c.world.FindOnline(name);
  if (target == nullptr || !c.world.MayContact(sender, *target)) {
    c.ReplyError(kErrorNotOnline);
    return;
  }

  // Built right in the recipient's queue, TLV headers written in place: no
  // copy and no allocation per relayed message.
  const std::string& info = c.world.CachedUserInfoBlock(sender);
  bool ackWanted = false;
  auto build = [&](std::string& out) {
    // Relayed TLVs are some of those sent, and TLV 0x000B.
    out.reserve(out.size() + cookie.size() + 2 + info.size() + rest.size() + 4);
    auto word = [&out](std::size_t v) {
      const char bytes[2] = {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
      out.append(bytes, 2);
    };
    auto tlv = [&out](std::uint16_t type, std::string_view value) {
      if (value.size() > 0xFFFF) throw std::out_of_range("relayed TLV longer than 65535 bytes");
      const char header[4] = {static_cast<char>(type >> 8), static_cast<char>(type & 0xFF),
                              static_cast<char>(value.size() >> 8), static_cast<char>(value.size() & 0xFF)};
      out.append(header, 4);
      out.append(value);
    };
    out.append(cookie);
    word(channel);
    out.append(info);
    if (channel == 0x0002) {
      const codec::TlvChain tlvs = codec::TlvChain::Read(rest, codec::TlvRule::kLenient);
      auto block = tlvs.Find(0x0005);
      if (!block) throw std::out_of_range("rendezvous message without TLV 0x0005");
      tlv(0x0005, RelayedRendezvous(*block, sender, c.world.RelayStyle()));
      ackWanted = tlvs.Has(0x0003);
    } else {
      // One walk over the TLVs: everything but the sender's own requests
      // (ack 0x0003, store offline 0x0006) goes on, in order.
      bool text = false;
      codec::ByteReader chain(rest);
      codec::TlvWalker walker(chain, codec::TlvRule::kLenient);
      while (const std::optional<codec::Tlv> t = walker.Next()) {
        if (t->type == 0x0002) text = true;
        if (t->type == 0x0003) ackWanted = true;
        if (t->type == 0x0003 || t->type == 0x0006 || t->type == 0x000B) continue;
        tlv(t->type, t->value);
      }
      if (channel == 0x0001 && !text) throw std::out_of_range("message without TLV 0x0002");
      tlv(0x000B, "");
    }
  };
  // The target was found above: no second lookup by name.
  if (Connection* bos = target->Bos(); bos != nullptr && bos->IsOpen()) {
    bos->SendSnacBuilt(snac::kIncomingMessage, kServerRequest, 0, build);
  } else {
    thread_local std::string unsent;  // built all the same: a malformed message is refused alike
    unsent.clear();
    build(unsent);
  }

  if (ackWanted) {
    c.Reply(snac::kMessageAck, std::string(cookie) + codec::IntToWord(channel) + codec::PrefixByteLen(name));
  }
}

// 04,0B and 04,14 share a layout: cookie, channel, screen name, then the
// rest.  The recipient gets it with the sender's name instead.
void Relay(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::string_view cookie = r.Bytes(8);
  const std::uint16_t channel = r.U16();
  const std::string_view name = r.ByteLenString();
  const std::string_view rest = r.Rest();
  Session* target = c.world.FindOnline(name);
  if (target == nullptr || !c.world.MayContact(*c.session, *target)) return;
  std::string body(cookie);
  body += codec::IntToWord(channel);
  body += codec::PrefixByteLen(c.session->Name());
  body += rest;
  c.world.SendToUser(target->Key(), c.snac.Id(), body, kServerRequest);
}

void Warn(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const bool anonymous = r.U16() == 0x0001;
  const std::string_view name = r.ByteLenString();
  Session& warner = *c.session;
  Session* target = c.world.FindOnline(name);
  if (target == nullptr || target == &warner || !c.world.MayContact(warner, *target)) {
    c.ReplyError(kErrorNotOnline);
    return;
  }
  const std::uint16_t before = target->warningLevel;
  const std::uint16_t raise = anonymous ? 30 : 100;
  target->warningLevel = static_cast<std::uint16_t>(std::min<int>(kMostWarning, before + raise));
  const std::uint16_t delta = static_cast<std::uint16_t>(target->warningLevel - before);
  c.Reply(snac::kWarnReply, codec::IntToWord(delta) + codec::IntToWord(target->warningLevel));

  std::string notice = codec::IntToWord(target->warningLevel);
  if (!anonymous) {
    // Who warned: name, his own level, no TLVs.
    notice += codec::PrefixByteLen(warner.Name()) + codec::IntToWord(warner.warningLevel) +
              codec::IntToWord(0);
  }
  c.world.SendToUser(target->Key(), snac::kWarningLevel, notice, 0);
  c.world.AnnounceChange(*target);
}

}  // namespace

void RegisterIcbmHandlers(Registry& registry) {
  registry.OnBos(snac::kSetIcbmParams, SetParameters);
  registry.OnBos(snac::kIcbmParamsRequest, Parameters);
  registry.OnBos(snac::kSendMessage, Send);
  registry.OnBos(snac::kWarnRequest, Warn);
  registry.OnBos(snac::kClientMessageError, Relay);
  registry.OnBos(snac::kTypingNotice, Relay);
}

}  // namespace tolvane::testserver
