// Brings a requested service connection up the way a real server does, with
// the frames captured from one: the redirect on the main connection, then the
// greeting, 01,03, 01,18 and 01,07 on the new connection.
#pragma once

#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {

// The redirect and set-up frames of one captured administration connection.
struct ServiceCapture {
  CapturedFrame redirect;  // 01,05 on the main connection
  std::vector<CapturedFrame> setUp;  // greeting, 01,03, 01,18 on the service connection
  CapturedFrame rates;     // 01,07 on the service connection
};

inline ServiceCapture CapturedService(const std::string& connection, const std::string& context) {
  ServiceCapture c;
  c.redirect = FindFrame("bos:alice", context, codec::snac::kServiceRedirect);
  for (const CapturedFrame& f : FindFrames(connection, context)) {
    if (f.IsSnac(codec::snac::kRateInfo)) {
      c.rates = f;
      break;
    }
    c.setUp.push_back(f);
  }
  return c;
}

inline ServiceCapture AdminCapture() { return CapturedService("admin", "password change with a wrong old password"); }
inline ServiceCapture DirectoryCapture() { return CapturedService("odir", "directory search service"); }

// Delivers the redirect on index 1, completes the connect of the connection
// it opened at index and delivers the set-up up to (not including) 01,07.
// The frames the engine sent on index so far are dropped.
inline void RedirectAndSetUp(EngineHarness& h, int index, const ServiceCapture& c) {
  h.Deliver(1, c.redirect.bytes);
  ASSERT_NE(h.net().At(index), nullptr) << "the redirect opened no connection at " << index;
  h.net().CompleteConnect(index);
  for (const CapturedFrame& f : c.setUp) h.Deliver(index, f.bytes);
  h.TakeFrames(index);
  h.TakeEvents();
}

// The whole set-up; returns the SNACs sent after 01,07 (rate acknowledgement,
// client ready, then the request itself).
inline std::vector<std::string> OpenService(EngineHarness& h, int index, const ServiceCapture& c) {
  RedirectAndSetUp(h, index, c);
  h.Deliver(index, c.rates.bytes);
  return h.TakeSnacs(index);
}

}  // namespace tolvane::testing
