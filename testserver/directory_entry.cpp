/*
 * Turns directory TLVs into views keyed by field type, and keeps fields and interests as strings
 * in an account's data map. FieldName is the single table behind it: IsField tests its result, and
 * FieldKey builds the map key from it, so readers and writers agree on where a value lives. The
 * matching functions read back through Field and Interests, and share Lower for their case
 * folding.
 */
#include "testserver/directory_entry.hpp"

#include "codec/tlv.hpp"

#include <algorithm>
#include <cctype>

namespace tolvane::testserver::directory {
namespace {

constexpr std::string_view kInterestsKey = "directory.interests";

// The empty result marks a type that is not a field. Callers of FieldKey check IsField first,
// since such a type would give the bare key "directory.".
std::string_view FieldName(std::uint16_t type) {
  switch (type) {
    case kFirstName: return "first-name";
    case kLastName: return "last-name";
    case kMiddleName: return "middle-name";
    case kMaidenName: return "maiden-name";
    case kCountry: return "country";
    case kState: return "state";
    case kCity: return "city";
    case kNickname: return "nickname";
    case kZip: return "zip";
    case kStreet: return "street";
    default: return {};
  }
}

std::string FieldKey(std::uint16_t type) {
  return "directory." + std::string(FieldName(type));
}

char Lower(char c) {
  // std::tolower is undefined for negative values other than EOF, which a signed char above 0x7F
  // would be.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool IsField(std::uint16_t type) { return !FieldName(type).empty(); }

std::map<std::uint16_t, std::string_view> RequestFields(std::string_view tlvs) {
  std::map<std::uint16_t, std::string_view> fields;
  auto collect = [&fields](const codec::TlvChain& chain) {
    for (const auto& tlv : chain.Items()) {
      // emplace leaves an existing entry alone, so the top-level chain, collected first, wins over
      // a nested one.
      if (IsField(tlv.type)) fields.emplace(tlv.type, tlv.value);
    }
  };
  codec::TlvChain chain = codec::TlvChain::Read(tlvs, codec::TlvRule::kStrict);
  collect(chain);
  for (auto nested : chain.FindAll(kNestedFieldsTlv)) {
    // The first two bytes are skipped, so a value of two bytes or fewer holds no nested fields.
    if (nested.size() > 2) collect(codec::TlvChain::Read(nested.substr(2), codec::TlvRule::kStrict));
  }
  return fields;
}

std::string Field(const AccountRecord& account, std::uint16_t type) {
  if (!IsField(type)) return {};
  auto it = account.data.find(FieldKey(type));
  return it == account.data.end() ? std::string() : it->second;
}

void SetField(AccountRecord& account, std::uint16_t type, std::string_view value) {
  if (!IsField(type)) return;
  account.data[FieldKey(type)] = std::string(value);
}

std::vector<std::string> Interests(const AccountRecord& account) {
  std::vector<std::string> out;
  auto it = account.data.find(std::string(kInterestsKey));
  if (it == account.data.end()) return out;
  std::string_view rest = it->second;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty()) out.emplace_back(line);
    // A last line without a newline ends here; npos + 1 wraps to 0, so going on would remove
    // nothing and loop forever. "chess\nmusic" gives "chess" with end 5, then "music" with npos.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

void SetInterests(AccountRecord& account, const std::vector<std::string>& interests) {
  std::string joined;
  for (const auto& interest : interests) {
    // A newline inside an interest would read back as two, so such entries are dropped whole.
    if (interest.empty() || interest.find('\n') != std::string::npos) continue;
    joined += interest;
    joined += '\n';
  }
  account.data[std::string(kInterestsKey)] = joined;
}

bool SetInterests(World& world, std::string_view screenName,
                  const std::vector<std::string>& interests) {
  AccountRecord* account = world.FindAccount(screenName);
  if (account == nullptr) return false;
  SetInterests(*account, interests);
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because this form of std::equal reads a.size() characters
  // from b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char x, char y) { return Lower(x) == Lower(y); });
  // An empty needle in an empty haystack makes std::search return end, hence the separate test.
  return it != haystack.end() || needle.empty();
}

bool MatchesInterest(const AccountRecord& account, std::string_view keyword) {
  // Without this, an empty keyword would be contained in every field and match every account.
  if (keyword.empty()) return false;
  for (const auto& interest : Interests(account)) {
    if (EqualsIgnoringCase(interest, keyword)) return true;
  }
  for (auto type : kFields) {
    if (ContainsIgnoringCase(Field(account, type), keyword)) return true;
  }
  return false;
}

}  // namespace tolvane::testserver::directory
