/*
 * Checks that ConnectionTable counts each slot separately from 1, wraps through 0 and starts over
 * after Reset.
 */
#include "net/connection_table.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using tolvane::net::ConnectionTable;

TEST(ConnectionTable, SequenceNumbersWrapAfter65534AndSkip65535) {
  ConnectionTable table;
  EXPECT_EQ(table.NextSequence(3), 1);
  // Uses up 2 to 65533, so the next call gives the last number before the wrap.
  for (int i = 2; i < 65534; ++i) table.NextSequence(3);
  EXPECT_EQ(table.NextSequence(3), 65534);  // the 65534th frame
  EXPECT_EQ(table.NextSequence(3), 0);      // the 65535th frame
  EXPECT_EQ(table.NextSequence(3), 1);
  EXPECT_EQ(table.LastSequence(4), 0) << "slots count separately";
}

TEST(ConnectionTable, ResetZeroesEverySlotAndBadIndexesThrow) {
  ConnectionTable table;
  table.NextSequence(0);
  table.NextSequence(1000);
  table.Reset();
  EXPECT_EQ(table.NextSequence(0), 1);
  EXPECT_EQ(table.NextSequence(1000), 1);
  // Slot 1000 worked above, so 1001 is the first index too high.
  EXPECT_THROW(table.NextSequence(1001), std::out_of_range);
  EXPECT_THROW(table.NextSequence(-1), std::out_of_range);
}
