// The sign-on a reconnection makes, answered the way the newest server
// answers it, on the memory sockets.
#pragma once

#include "codec/snac_ids.hpp"
#include "signon/signon_flow.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"
#include "support/hex.hpp"

#include <string>

namespace tolvane::testing {

inline std::string NewestRates() {
  return FindFrameIn("frames-newest.txt", "bos:alice", "md5 sign-on of alice", codec::snac::kRateInfo).bytes;
}

// From the authorization connect under way to LoggedIn: the roasted
// sign-on's answers, the main connection's rates and 02,03.
inline void CompleteSignOn(EngineHarness& h) {
  h.net().CompleteConnect(0);
  h.DeliverFrame(0, 1, Hex("00 00 00 01"));
  h.DeliverFrame(0, 4, AuthorizationReply("Alice", "bos.test:5191", "MAINCOOKIE"));
  h.net().CompleteConnect(1);
  h.Deliver(1, NewestRates());
  h.DeliverSnac(1, Snac(codec::snac::kLocationRights));
}

}  // namespace tolvane::testing
