// Directory information on the main service connection.  02,09 replaces the
// user's listing with the fields it carries (a field it leaves out becomes
// empty) and is acknowledged with 02,0A holding 00 01.  02,0B names a user
// (one length byte, then the name) and 02,0C answers with status 00 01, the
// count 00 0A and the ten fields as TLVs in their fixed order, empty ones
// included, for any registered user, the asker himself too.  An unknown
// name gets 02,01 with code 0x0014 (no match).
#include "testserver/directory_entry.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::testserver {
namespace {

constexpr std::uint16_t kOk = 0x0001;
constexpr std::uint16_t kNoMatch = 0x0014;
constexpr std::uint16_t kBadFormat = 0x000E;

void HandleSet(SnacContext& c) {
  if (c.session == nullptr) return;
  std::map<std::uint16_t, std::string_view> fields;
  try {
    fields = directory::RequestFields(c.snac.body);
  } catch (const std::out_of_range&) {
    return c.ReplyError(kBadFormat);
  }
  AccountRecord& account = c.session->Record();
  for (auto type : directory::kFields) {
    auto it = fields.find(type);
    directory::SetField(account, type, it == fields.end() ? std::string_view() : it->second);
  }
  c.Reply(snac::kSetDirectoryInfoReply, codec::IntToWord(kOk));
}

void HandleInfo(SnacContext& c) {
  std::string_view name;
  try {
    codec::ByteReader r(c.snac.body);
    name = r.ByteLenString();
  } catch (const std::out_of_range&) {
    return c.ReplyError(kBadFormat);
  }
  const AccountRecord* account = c.world.FindAccount(name);
  if (account == nullptr) return c.ReplyError(kNoMatch);
  std::string body = codec::IntToWord(kOk);
  body += codec::IntToWord(static_cast<long long>(directory::kFields.size()));
  for (auto type : directory::kFields) body += codec::MakeTLV(type, directory::Field(*account, type));
  c.Reply(snac::kDirectoryInfo, body);
}

}  // namespace

void RegisterDirectoryInfoHandlers(Registry& registry) {
  registry.OnBos(snac::kSetDirectoryInfo, HandleSet);
  registry.OnBos(snac::kDirectoryInfoQuery, HandleInfo);
}

}  // namespace tolvane::testserver
