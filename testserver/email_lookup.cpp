// Search by e-mail address on the main service connection: 0A,02 carries
// the address as bare bytes (no TLV, no length); 0A,03 answers with one TLV
// 0x0001 per account registered under it (the formatted screen name), or
// 0A,01 with code 0x0014 (no match).  Addresses compare without regard to
// letter case.
#include "testserver/directory_entry.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include "codec/tlv.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::testserver {
namespace {

constexpr std::uint16_t kScreenNameTlv = 0x0001;
constexpr std::uint16_t kNoMatch = 0x0014;

void HandleSearch(SnacContext& c) {
  std::string_view address = c.snac.body;
  std::string body;
  if (!address.empty()) {
    for (const AccountRecord* account : c.world.Accounts()) {
      if (directory::EqualsIgnoringCase(account->account.email, address)) {
        body += codec::MakeTLV(kScreenNameTlv, account->account.name);
      }
    }
  }
  if (body.empty()) return c.ReplyError(kNoMatch);
  c.Reply(snac::kFindByEmailReply, body);
}

}  // namespace

void RegisterEmailLookupHandlers(Registry& registry) {
  registry.OnBos(snac::kFindByEmail, HandleSearch);
}

}  // namespace tolvane::testserver
