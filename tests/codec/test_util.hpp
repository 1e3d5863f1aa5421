// Small helpers shared by the codec tests.
#pragma once

#include "codec/bytes.hpp"

#include <string>
#include <string_view>

namespace tolvane::codec::test {

inline std::string H(std::string_view hex) { return HexToBin(hex); }

}  // namespace tolvane::codec::test
