// Text search helpers.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::codec {

// The text between the first start marker and the first end marker after it,
// both found without regard to letter case; empty when either is missing.
std::string TextBetween(std::string_view s, std::string_view start, std::string_view end);

}  // namespace tolvane::codec
