/*
 * Plays a chat client's side of the protocol on RawClient, step by step, waiting for the server's
 * answer where one is due. SignOn trades name and password for a BOS address and cookie, then sets
 * up that connection. RequestService asks over it for another service, and OpenService presents
 * the cookie of the redirect on a new connection. A failed step ends the sequence with an empty
 * result, which callers have to test before going on.
 */
#include "testserver/chat_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "support/hex.hpp"

namespace tolvane::testserver::chattest {

namespace {

using tolvane::testing::Hex;
// The length is given because the string starts with zero bytes; without it the constructor would
// stop at the first one.
const std::string kFlapVersion("\x00\x00\x00\x01", 4);
}

std::unique_ptr<TestUser> TestUser::SignOn(const std::string& host, std::uint16_t authPort,
                                           const std::string& name, const std::string& password) {
  // Authorization: the roasted sign-on, answered on channel 4.
  RawClient auth;
  if (!auth.Connect(host, authPort)) return nullptr;
  auto hello = auth.Next();
  if (!hello || hello->channel != 1) return nullptr;
  if (!auth.SendFrame(1, kFlapVersion + codec::MakeTLV(0x0001, name) +
                             codec::MakeTLV(0x0002, codec::RoastPassword(password))))
    return nullptr;
  auto reply = auth.Next();
  if (!reply || reply->channel != 4) return nullptr;
  const codec::TlvChain tlvs = codec::TlvChain::Read(reply->data, codec::TlvRule::kLenient);
  const std::string address = tlvs.Value(0x0005);
  const std::string cookie = tlvs.Value(0x0006);
  // A reply on channel 4 that lacks the address or the cookie counts as a failed sign-on.
  if (address.empty() || cookie.empty()) return nullptr;

  // BOS set-up up to the client's 01,02.
  auto user = std::unique_ptr<TestUser>(new TestUser);
  user->name_ = name;
  RawClient& bos = user->bos_;
  if (!bos.Connect(address)) return nullptr;
  hello = bos.Next();
  if (!hello || hello->channel != 1) return nullptr;
  if (!bos.SendFrame(1, kFlapVersion + codec::MakeTLV(0x0006, cookie))) return nullptr;
  if (!bos.PickSnac(codec::snac::kServerReady)) return nullptr;
  if (!bos.SendSnac(codec::snac::kVersions, Hex("00 01 00 04 00 0D 00 01 00 0E 00 01"))) return nullptr;
  if (!bos.PickSnac(codec::snac::kVersionsReply)) return nullptr;
  if (!bos.SendSnac(codec::snac::kRateRequest, {})) return nullptr;
  if (!bos.PickSnac(codec::snac::kRateInfo)) return nullptr;
  if (!bos.SendSnac(codec::snac::kRateAck, Hex("00 01 00 02 00 03 00 04 00 05"))) return nullptr;
  if (!bos.SendSnac(codec::snac::kClientReady, Hex("00 01 00 04 01 10 08 E5"))) return nullptr;
  // No answer to the 01,02 is waited for, so this round trip makes sure the server has handled it
  // before a test goes on.
  if (!bos.Sync()) return nullptr;
  return user;
}

TestUser::ServiceReply TestUser::RequestService(std::uint16_t family, std::string_view tlvs) {
  ServiceReply out;
  if (!bos_.SendSnac(codec::snac::kServiceRequest, codec::IntToWord(family) + std::string(tlvs), 0x00040004)) {
    return out;
  }
  // The answer is a redirect or an error, whichever comes.
  for (;;) {
    auto f = bos_.Next();
    // When no frame comes, redirect stays empty and error stays 0, which a caller can tell from a
    // refusal with a code.
    if (!f) return out;
    if (!f->HasSnac()) continue;
    const codec::SnacView s = f->Snac();
    // The request id is not compared: the first 01,01 or 01,05 to arrive is taken as the answer,
    // so no other request that may bring one should be outstanding.
    if (s.Id() == codec::snac::kGenericError) {
      out.error = static_cast<std::uint16_t>(codec::WordToInt(s.body));
      return out;
    }
    if (s.Id() == codec::snac::kServiceRedirect) {
      const codec::TlvChain t = codec::TlvChain::Read(s.body, codec::TlvRule::kLenient);
      out.redirect = Redirect{t.Value(0x0005), t.Value(0x0006),
                              static_cast<std::uint16_t>(codec::WordToInt(t.Value(0x000D))), {}};
      out.redirect->tlvTypes = TlvTypes(s.body);
      return out;
    }
  }
}

std::unique_ptr<RawClient> TestUser::OpenService(const Redirect& redirect, bool clientReady,
                                                 std::string* familyList) {
  auto c = std::make_unique<RawClient>();
  if (!c->Connect(redirect.address)) return nullptr;
  auto hello = c->Next();
  if (!hello || hello->channel != 1) return nullptr;
  if (!c->SendFrame(1, kFlapVersion + codec::MakeTLV(0x0006, redirect.cookie))) return nullptr;
  auto ready = c->PickSnac(codec::snac::kServerReady);
  if (!ready) return nullptr;
  if (familyList != nullptr) *familyList = ready->body;
  if (!c->SendSnac(codec::snac::kVersions, Hex("00 01 00 03 00 07 00 01"), 0x17)) return nullptr;
  if (!c->PickSnac(codec::snac::kVersionsReply)) return nullptr;
  if (!c->SendSnac(codec::snac::kRateRequest, {}, 0x06)) return nullptr;
  if (!c->PickSnac(codec::snac::kRateInfo)) return nullptr;
  if (!c->SendSnac(codec::snac::kRateAck, Hex("00 01 00 02 00 03 00 04 00 05"), 0x08)) return nullptr;
  // For family 0x000E the body is 00 01 00 03 00 10 07 39 00 0E 00 01 00 10 07 39: family 1 in
  // version 3, then the redirect's family in version 1. Without this step the caller gets a
  // connection that has not yet announced itself ready.
  if (clientReady &&
      !c->SendSnac(codec::snac::kClientReady,
                   Hex("00 01 00 03 00 10 07 39") +
                       codec::IntToWord(redirect.family) + Hex("00 01 00 10 07 39"),
                   0x02))
    return nullptr;
  return c;
}

std::vector<std::uint16_t> TlvTypes(std::string_view chain) {
  std::vector<std::uint16_t> types;
  const codec::TlvChain tlvs = codec::TlvChain::Read(chain, codec::TlvRule::kLenient);
  for (const codec::Tlv& t : tlvs.Items()) types.push_back(t.type);
  return types;
}

std::vector<std::string> ScreenNames(std::string_view blocks) {
  // The blocks come without a count. ReadUserInfo moves the reader on to the next block, and an
  // empty body gives no names.
  std::vector<std::string> names;
  codec::ByteReader r(blocks);
  while (!r.AtEnd()) names.push_back(codec::ReadUserInfo(r).screenName);
  return names;
}

}  // namespace tolvane::testserver::chattest
