/*
 * Keeps one sequence number for each connection slot; the indexed methods check the index first,
 * so a bad one throws before the array is touched.
 */
#include "net/connection_table.hpp"

#include <stdexcept>

namespace tolvane::net {
namespace {
void Check(int index) {
  if (index < 0 || index >= kSlotCount) throw std::out_of_range("connection index out of range");
}
}  // namespace

int ConnectionTable::NextSequence(int index) {
  Check(index);
  int next = sequence_[index] + 1;
  if (next >= 65535) next = 0;
  sequence_[index] = next;
  return next;
}

int ConnectionTable::LastSequence(int index) const {
  Check(index);
  return sequence_[index];
}

void ConnectionTable::SetLastSequence(int index, int value) {
  Check(index);
  // Stored as given: after 9 the next frame carries 10.
  sequence_[index] = value;
}

void ConnectionTable::Reset() noexcept { sequence_.fill(0); }

}  // namespace tolvane::net
