// The frames captured from a real OSCAR server (tests/fixtures/real-server).
#pragma once

#include "codec/snac_ids.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::testing {

struct CapturedFrame {
  std::string connection;  // "auth", "bos:alice", "chat", ...
  std::string context;     // what the client had just done
  std::string bytes;       // the whole FLAP frame
  int channel() const;
  // Family and subtype of a channel-2 frame's SNAC (0 when not a SNAC).
  int family() const;
  int subtype() const;
  // A channel-2 frame whose SNAC is that command.
  bool IsSnac(codec::SnacId id) const { return channel() == 2 && family() == id.family && subtype() == id.subtype; }
  std::string snac() const;  // FLAP data
};

// The path of a file of tests/fixtures/real-server, and its whole text
// (nullopt when it is missing or unreadable).
std::string FixturePath(const std::string& file);
std::optional<std::string> ReadFixture(const std::string& file);

// The records of frames.txt; a test that finds none fails with the path.
const std::vector<CapturedFrame>& RealServerFrames();

// Every captured frame of that connection whose context contains the text
// and whose SNAC is that command; without one, every frame of it.
std::vector<CapturedFrame> FindFrames(const std::string& connection, const std::string& contextPart);
std::vector<CapturedFrame> FindFrames(const std::string& connection, const std::string& contextPart,
                                      codec::SnacId id);
// The first such frame; fails the test when there is none.
CapturedFrame FindFrame(const std::string& connection, const std::string& contextPart);
CapturedFrame FindFrame(const std::string& connection, const std::string& contextPart, codec::SnacId id);
// The FLAP data (the SNAC, header included) of the index-th such frame, for
// tests that compare what they were sent with it; nullopt when there are
// not that many.
std::optional<std::string> CapturedSnac(const std::string& connection, const std::string& contextPart,
                                        codec::SnacId id, std::size_t index = 0);

// The records of any capture file of tests/fixtures/real-server
// ("frames-newest.txt", …); a test that finds none fails with the path.
std::vector<CapturedFrame> CapturedFramesOf(const std::string& file);
// The first frame of that file, connection, context and command; fails the
// test when there is none.
CapturedFrame FindFrameIn(const std::string& file, const std::string& connection, const std::string& contextPart,
                          codec::SnacId id);

}  // namespace tolvane::testing
