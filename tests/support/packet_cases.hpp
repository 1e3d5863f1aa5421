// What a packet builder made against the exact bytes it must be, compared
// as hex text so that a difference shows where it is.
#pragma once

#include "codec/bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {

struct PacketCase {
  const char* what;
  std::string built;
  std::string expected;
};

inline void ExpectPackets(const std::vector<PacketCase>& cases) {
  for (const PacketCase& c : cases) EXPECT_EQ(codec::BinToHex(c.built), codec::BinToHex(c.expected)) << c.what;
}

}  // namespace tolvane::testing
