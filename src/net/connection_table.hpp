// FLAP sequence numbers of the 1001 connection slots.  Which slot serves what
// follows from the index and from the other tables; the sockets themselves
// live in the SocketArray.
#pragma once

#include <tolvane/sockets.hpp>

#include <array>

namespace tolvane::net {

inline constexpr int kSlotCount = kSocketSlots;
inline constexpr int kAuthorizationIndex = 0;
inline constexpr int kMainIndex = 1;

class ConnectionTable {
 public:
  // The number the next frame on index carries: last + 1, wrapping from 65534
  // to 0 (65535 is never sent).  Throws std::out_of_range for a bad index.
  int NextSequence(int index);
  int LastSequence(int index) const;
  void SetLastSequence(int index, int value);
  // All numbers back to 0 (sign-off).
  void Reset() noexcept;

 private:
  std::array<int, kSlotCount> sequence_{};
};

}  // namespace tolvane::net
