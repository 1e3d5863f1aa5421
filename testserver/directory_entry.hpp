// What the server keeps for an account's directory listing: the ten fields
// a user sets with 02,09 and reads back with 02,0B, and the interests the
// directory search (family 0x000F) matches keywords against.
//
// Everything lives in AccountRecord::data, one key per field
// ("directory.first-name" ... "directory.street") and
// "directory.interests" (one interest per line), so it survives sign-offs
// like the rest of the account and a test can seed it directly.
#pragma once

#include "testserver/world.hpp"

#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver::directory {

// Field TLV types, shared by 02,09, 02,0C and the 0F,02 search.
inline constexpr std::uint16_t kFirstName = 0x0001;
inline constexpr std::uint16_t kLastName = 0x0002;
inline constexpr std::uint16_t kMiddleName = 0x0003;
inline constexpr std::uint16_t kMaidenName = 0x0004;
inline constexpr std::uint16_t kCountry = 0x0006;
inline constexpr std::uint16_t kState = 0x0007;
inline constexpr std::uint16_t kCity = 0x0008;
inline constexpr std::uint16_t kNickname = 0x000C;
inline constexpr std::uint16_t kZip = 0x000D;
inline constexpr std::uint16_t kStreet = 0x0021;

// The ten fields in the order 02,0C lists them.
inline constexpr std::array<std::uint16_t, 10> kFields = {
    kFirstName, kLastName, kMiddleName, kMaidenName, kCountry,
    kState,     kCity,     kNickname,   kZip,        kStreet};

// TLV 0x000A: 00 01, then (in the search layout) more field TLVs.
inline constexpr std::uint16_t kNestedFieldsTlv = 0x000A;

// Whether type is one of the ten fields.
bool IsField(std::uint16_t type);

// The field TLVs of a 02,09 or 0F,02 body, those inside TLV 0x000A
// included; the first of each type wins.  The views point into tlvs.
// Throws std::out_of_range on a damaged chain.
std::map<std::uint16_t, std::string_view> RequestFields(std::string_view tlvs);

// The stored value of a field (empty when never set or not a field).
std::string Field(const AccountRecord& account, std::uint16_t type);
void SetField(AccountRecord& account, std::uint16_t type, std::string_view value);

std::vector<std::string> Interests(const AccountRecord& account);
void SetInterests(AccountRecord& account, const std::vector<std::string>& interests);
// The same for a registered screen name (any format); false when there is
// no such account.  Meant for tests and the demo: no SNAC sets interests.
bool SetInterests(World& world, std::string_view screenName,
                  const std::vector<std::string>& interests);

// Letter case ignored (ASCII).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle);

// The keyword rule of the search by interest: the account matches when one
// of its interests equals the keyword, or one of its ten fields contains
// it, letter case ignored.  An empty keyword matches nobody.
bool MatchesInterest(const AccountRecord& account, std::string_view keyword);

}  // namespace tolvane::testserver::directory
