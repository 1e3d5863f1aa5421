// BOS families 0x0003 (buddy rights) and 0x0009 (privacy rights).  Who
// sees whom follows the stored list (presence.cpp).
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "testserver/services.hpp"

namespace tolvane::testserver {

namespace {

void BuddyRights(SnacContext& c) {
  std::string body = codec::MakeTLV(0x0001, codec::IntToWord(0x00DC));  // most buddies
  body += codec::MakeTLV(0x0002, codec::IntToWord(0x0BB8));            // most watchers
  body += codec::MakeTLV(0x0004, codec::IntToWord(0x00A0));            // most temporary buddies
  c.Reply(snac::kBuddyRights, body);
}

void PrivacyRights(SnacContext& c) {
  std::string body = codec::MakeTLV(0x0001, codec::IntToWord(0x00C8));  // most permitted
  body += codec::MakeTLV(0x0002, codec::IntToWord(0x00C8));            // most denied
  c.Reply(snac::kPrivacyRights, body);
}

}  // namespace

void RegisterBuddyHandlers(Registry& registry) {
  registry.OnBos(snac::kBuddyRightsRequest, BuddyRights);
  registry.OnBos(snac::kPrivacyRightsRequest, PrivacyRights);
}

}  // namespace tolvane::testserver
