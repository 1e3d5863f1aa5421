/*
 * Checks SnacErrorText at sample codes, including 0x00, 0x19 and 0xFF, which must give an empty
 * string; std::string makes the comparison go by content, not by pointer.
 */
#include "engine/dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(SnacErrorText, KnownCodesHaveTheirFixedTextsOthersNone) {
  struct Case {
    unsigned code;
    const char* text;
  } cases[] = {
      {0x00, ""},
      {0x01, "Invalid SNAC Header"},
      {0x04, "User Not Online"},
      {0x0E, "Incorrect Packet format"},
      {0x12, "Reciever's warning level is too high"},
      {0x18, "Not allowed on AOL"},
      {0x19, ""},
      {0xFF, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(tolvane::detail::SnacErrorText(c.code)), c.text) << c.code;
}
