// The ten directory fields of /find and /setdir, written as FIELD=VALUE
// words: first=Ann last="van Dyke" city=Oslo.  A value with blanks goes in
// double quotes; inside quotes \" is a quote and \\ a backslash.
#pragma once

#include "apps/parse_result.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tolvane::app {

struct DirectoryFields {
  std::string first, last, middle, maiden, country, state, city, nick, zip, address;

  bool operator==(const DirectoryFields&) const = default;
};

// The field names in the order the engine takes them.
inline constexpr std::array<std::string_view, 10> kDirectoryFieldNames = {
    "first", "last", "middle", "maiden", "country", "state", "city", "nick", "zip", "address"};

// Field names are matched without regard to letter case; a field may be
// named once; fields left out are empty.
Parsed<DirectoryFields> ParseDirectoryFields(std::string_view text);

}  // namespace tolvane::app
