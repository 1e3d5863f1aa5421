// The directory search service (family 0x000F), reached through a 01,04
// redirect.  0F,02 asks either by interest (TLV 0x000B, a keyword) or by
// directory fields (0x0001 first name ... 0x0008 city at the top level,
// nickname, ZIP code and street inside a second TLV 0x000A); TLV 0x001C
// (character set) and the first TLV 0x000A (00 00 by fields, 00 01 by
// interest) are not needed to tell the two apart.
//
// By fields, an account matches when every non-empty field asked for equals
// its stored one, letter case ignored; a search naming no field matches
// nobody.  By interest, the rule of directory::MatchesInterest applies.
//
// 0F,03: status 00 05, a zero word, the result count, then per result a TLV
// count and the TLVs: the non-empty name and place fields (first, last,
// middle, maiden name, state, city, country, in that order) and TLV 0x0009,
// the formatted screen name.  Nickname, ZIP code and street are not shown.
#include "testserver/directory_entry.hpp"
#include "testserver/registry.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane::testserver {
namespace {

constexpr std::uint16_t kSearchFamily = codec::family::kDirectory;
constexpr std::uint16_t kLastSubtype = 0x0005;

constexpr std::uint16_t kKeywordTlv = 0x000B;
constexpr std::uint16_t kScreenNameTlv = 0x0009;

constexpr std::uint16_t kSearchDone = 0x0005;
constexpr std::uint16_t kBadFormat = 0x000E;
constexpr std::uint16_t kNotSupported = 0x0008;

// The fields a result shows, in the order real servers write them.
constexpr std::array<std::uint16_t, 7> kShownFields = {
    directory::kFirstName, directory::kLastName, directory::kMiddleName, directory::kMaidenName,
    directory::kState,     directory::kCity,     directory::kCountry};

// Results stop before the reply would outgrow one FLAP frame.
constexpr std::size_t kLargestBody = 60000;

bool MatchesFields(const AccountRecord& account,
                   const std::map<std::uint16_t, std::string_view>& criteria) {
  bool named = false;
  for (const auto& [type, wanted] : criteria) {
    if (wanted.empty()) continue;
    named = true;
    if (!directory::EqualsIgnoringCase(directory::Field(account, type), wanted)) return false;
  }
  return named;
}

std::string Result(const AccountRecord& account) {
  std::string tlvs;
  std::size_t count = 0;
  for (auto type : kShownFields) {
    std::string value = directory::Field(account, type);
    if (value.empty()) continue;
    tlvs += codec::MakeTLV(type, value);
    ++count;
  }
  tlvs += codec::MakeTLV(kScreenNameTlv, account.account.name);
  ++count;
  return codec::IntToWord(static_cast<long long>(count)) + tlvs;
}

void HandleSearch(SnacContext& c) {
  std::optional<std::string_view> keyword;
  std::map<std::uint16_t, std::string_view> criteria;
  try {
    keyword = codec::TlvChain::Read(c.snac.body, codec::TlvRule::kStrict).Find(kKeywordTlv);
    criteria = directory::RequestFields(c.snac.body);
  } catch (const std::out_of_range&) {
    return c.ReplyError(kBadFormat);
  }
  std::string results;
  std::size_t count = 0;
  for (const AccountRecord* account : c.world.Accounts()) {
    bool match = keyword ? directory::MatchesInterest(*account, *keyword)
                         : MatchesFields(*account, criteria);
    if (!match) continue;
    std::string result = Result(*account);
    if (results.size() + result.size() > kLargestBody) break;
    results += result;
    ++count;
  }
  std::string body = codec::IntToWord(kSearchDone) + codec::IntToWord(0x0000) +
                     codec::IntToWord(static_cast<long long>(count)) + results;
  c.Reply(snac::kDirectorySearchReply, body);
}

void Refuse(SnacContext& c) { c.ReplyError(kNotSupported); }

}  // namespace

void RegisterDirectorySearchService(Registry& registry) {
  ServiceFamily search;
  search.family = kSearchFamily;
  search.families = {kSearchFamily, codec::family::kGeneric};
  search.On(snac::kDirectorySearch, HandleSearch);
  // The rest of the family (the reply, the interest list) is refused.
  for (std::uint16_t subtype = 0x0001; subtype <= kLastSubtype; ++subtype) {
    const codec::SnacId id{kSearchFamily, subtype};
    if (search.Find(id) == nullptr) search.On(id, Refuse);
  }
  registry.AddService(std::move(search));
}

}  // namespace tolvane::testserver
