// Drives an in-memory engine through the authorization hand-off, for tests
// that start on the main service connection.
#pragma once

#include "codec/tlv.hpp"
#include "support/engine_harness.hpp"

#include <string>

namespace tolvane::testing {

inline std::string AuthorizationReply(const std::string& screenName, const std::string& address,
                                      const std::string& cookie) {
  return codec::MakeTLV(0x0001, screenName) + codec::MakeTLV(0x0005, address) + codec::MakeTLV(0x0006, cookie);
}

// Roasted login, channel-4 reply naming bos.test:5191, main connection up.
// Everything sent and raised on the way is taken.
inline void SignOnToMain(EngineHarness& h, const std::string& screenName = "Alice",
                         const std::string& cookie = "MAINCOOKIE") {
  h.engine().Login("alice", "secret1", "auth.test", 5190);
  h.net().CompleteConnect(0);
  h.DeliverFrame(0, 1, Hex("00 00 00 01"));
  h.DeliverFrame(0, 4, AuthorizationReply(screenName, "bos.test:5191", cookie));
  h.net().CompleteConnect(1);
  h.TakeFrames(0);
  h.TakeFrames(1);
  h.TakeEvents();
}

}  // namespace tolvane::testing
