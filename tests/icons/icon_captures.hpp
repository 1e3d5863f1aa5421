// The buddy-icon frames captured from the two server releases
// (tests/fixtures/real-server/frames-newest.txt and
// frames-icons-rendezvous-v0161.txt), and the buddy-art connection brought
// up with them.
#pragma once

#include "codec/snac.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testing {

inline constexpr const char* kNewest = "frames-newest.txt";
inline constexpr const char* kV0161 = "frames-icons-rendezvous-v0161.txt";

// Every frame of that file, connection and context part (and command, when given).
inline std::vector<CapturedFrame> CapturedIn(const std::string& file, const std::string& connection,
                                             const std::string& contextPart) {
  std::vector<CapturedFrame> out;
  for (const CapturedFrame& f : CapturedFramesOf(file))
    if (f.connection == connection && f.context.find(contextPart) != std::string::npos) out.push_back(f);
  return out;
}

inline CapturedFrame CapturedIn(const std::string& file, const std::string& connection,
                                const std::string& contextPart, codec::SnacId id) {
  return FindFrameIn(file, connection, contextPart, id);
}

// The 35-byte GIF of the captures and its MD5.
inline std::string CapturedGif() {
  return Hex("47 49 46 38 39 61 01 00 01 00 80 00 00 00 00 00 ff ff ff 2c 00 00 00 00 01 00 01 00 00 02 02 44 01 00 3b");
}
inline std::string CapturedGifHash() { return Hex("ab 56 de fb 65 19 c7 64 04 5e bf 94 bc 34 82 23"); }

// Delivers user's captured buddy-art redirect on index 1 and the service's
// set-up on index (01,07 included).  Returns what the engine sent on index
// after the rates (acknowledgement, client ready, then its own requests).
inline std::vector<std::string> OpenCapturedBart(EngineHarness& h, int index, const std::string& file,
                                                 const std::string& user) {
  const std::string context = user + " opens the buddy-art service";
  h.Deliver(1, CapturedIn(file, "bos:" + user, context, codec::snac::kServiceRedirect).bytes);
  EXPECT_NE(h.net().At(index), nullptr) << "the redirect opened no connection at " << index;
  if (h.net().At(index) == nullptr) return {};
  h.net().CompleteConnect(index);
  std::vector<CapturedFrame> setUp = CapturedIn(file, "bart:" + user, context);
  for (const CapturedFrame& f : setUp) {
    if (f.IsSnac(codec::snac::kRateInfo)) h.TakeSnacs(index);
    h.Deliver(index, f.bytes);
  }
  return h.TakeSnacs(index);
}

}  // namespace tolvane::testing
