/*
 * Picks random four-digit ports and tries to listen on one after another until a bind succeeds or
 * the attempts run out.
 */
#include "rendezvous/listener.hpp"

#include "codec/random.hpp"

namespace tolvane::rendezvous {

std::uint16_t PickPort() {
  int port = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = static_cast<int>(codec::RandomInRange(0, 9));
    // Digits 0, 7, 3, 0 give 1731; without a leading zero the number keeps four digits.
    port = port * 10 + (digit == 0 ? 1 : digit);
  }
  return static_cast<std::uint16_t>(port);
}

std::optional<std::uint16_t> ListenOnPickedPort(net::Connections& net, int index, const void* owner,
                                                const PortSource& pick, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (const std::optional<std::uint16_t> bound = net.Listen(index, pick(), owner)) return bound;
  }
  net.Discard(index);
  return std::nullopt;
}

}  // namespace tolvane::rendezvous
