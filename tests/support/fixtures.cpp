/*
 * Reads capture files into frames and looks them up by connection, by part of the context and, if
 * wanted, by SNAC command. The lookups in the main capture share one list that is parsed on first
 * use, while a lookup in a named file parses that file on each call. A lookup for a single frame
 * that finds nothing records a test failure and returns an empty frame, so the caller keeps
 * running.
 */
#include "support/fixtures.hpp"

#include "support/engine_harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tolvane::testing {
namespace {
// Reads past the end give 0, and the cast keeps bytes from 0x80 up from turning negative.
int Byte(const std::string& s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }
}  // namespace

int CapturedFrame::channel() const { return Byte(bytes, 1); }
// 16 is the six-byte FLAP header plus the ten-byte SNAC header; a shorter frame cannot hold a SNAC
// and reports 0. The channel is not checked here, so callers must do that themselves.
int CapturedFrame::family() const { return bytes.size() >= 16 ? Byte(bytes, 6) * 256 + Byte(bytes, 7) : 0; }
int CapturedFrame::subtype() const { return bytes.size() >= 16 ? Byte(bytes, 8) * 256 + Byte(bytes, 9) : 0; }
std::string CapturedFrame::snac() const { return bytes.size() > 6 ? bytes.substr(6) : std::string(); }

std::string FixturePath(const std::string& file) {
  return std::string(TOLVANE_FIXTURES_DIR) + "/real-server/" + file;
}

std::optional<std::string> ReadFixture(const std::string& file) {
  std::ifstream in(FixturePath(file), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return all.str();
}

const std::vector<CapturedFrame>& RealServerFrames() {
  // Read on first use (never during test discovery), so a missing file
  // fails the tests that need it and nothing else.
  static const std::vector<CapturedFrame> frames = CapturedFramesOf("frames.txt");
  return frames;
}

namespace {

// Every frame of the connection under that context; with an id, only the
// SNACs of that command.
std::vector<CapturedFrame> Frames(const std::string& connection, const std::string& contextPart,
                                  std::optional<codec::SnacId> id) {
  std::vector<CapturedFrame> out;
  for (const CapturedFrame& f : RealServerFrames()) {
    if (f.connection != connection || f.context.find(contextPart) == std::string::npos) continue;
    // The channel is tested first, because the family and subtype of a frame on another channel
    // are just its data bytes.
    if (id && (f.channel() != 2 || f.family() != id->family || f.subtype() != id->subtype)) continue;
    out.push_back(f);
  }
  return out;
}

CapturedFrame First(const std::string& connection, const std::string& contextPart, std::optional<codec::SnacId> id) {
  auto all = Frames(connection, contextPart, id);
  // ADD_FAILURE does not end the test, so an empty frame has to be returned; its channel, family
  // and subtype all read as 0.
  if (all.empty()) {
    ADD_FAILURE() << "no captured frame " << connection << " | " << contextPart << " "
                  << (id ? std::to_string(id->family) + "," + std::to_string(id->subtype) : std::string("-1,0"));
    return {};
  }
  return all.front();
}

}  // namespace

std::vector<CapturedFrame> FindFrames(const std::string& connection, const std::string& contextPart) {
  return Frames(connection, contextPart, std::nullopt);
}

std::vector<CapturedFrame> FindFrames(const std::string& connection, const std::string& contextPart,
                                      codec::SnacId id) {
  return Frames(connection, contextPart, id);
}

CapturedFrame FindFrame(const std::string& connection, const std::string& contextPart) {
  return First(connection, contextPart, std::nullopt);
}

CapturedFrame FindFrame(const std::string& connection, const std::string& contextPart, codec::SnacId id) {
  return First(connection, contextPart, id);
}

std::optional<std::string> CapturedSnac(const std::string& connection, const std::string& contextPart,
                                        codec::SnacId id, std::size_t index) {
  const auto all = Frames(connection, contextPart, id);
  // The index counts matching frames from 0 in file order, and one past the last match gives
  // nullopt without failing the test.
  if (index >= all.size()) return std::nullopt;
  return all[index].snac();
}

std::vector<CapturedFrame> CapturedFramesOf(const std::string& file) {
  // Records: a line "## connection | context", then the frame as hex.
  std::vector<CapturedFrame> out;
  const std::optional<std::string> text = ReadFixture(file);
  if (text) {
    std::istringstream in(*text);
    std::string line;
    CapturedFrame current;
    bool pending = false;
    while (std::getline(in, line)) {
      if (line.rfind("## ", 0) == 0) {
        const std::size_t bar = line.find(" | ");
        // Starts from an empty record, so nothing of the previous frame carries over.
        current = CapturedFrame{};
        // The name starts after the three characters of the marker. In "## chat | joined" the bar
        // is found at 7, so 7 - 3 = 4 characters are taken. Without a bar the rest of the line is
        // the name and the context stays empty.
        current.connection = line.substr(3, bar == std::string::npos ? std::string::npos : bar - 3);
        current.context = bar == std::string::npos ? "" : line.substr(bar + 3);
        pending = true;
      } else if (pending && !line.empty() && line[0] != '#') {
        current.bytes = Hex(line);
        out.push_back(current);
        // Only the first hex line after a heading counts; further lines are skipped until the next
        // heading, as are blank lines and other lines starting with #.
        pending = false;
      }
    }
  }
  if (out.empty()) ADD_FAILURE() << "captured frames missing or unreadable: " << FixturePath(file);
  return out;
}

CapturedFrame FindFrameIn(const std::string& file, const std::string& connection, const std::string& contextPart,
                          codec::SnacId id) {
  // The temporary list lives until the loop ends, and the match is returned as a copy, so nothing
  // refers to it afterwards.
  for (const CapturedFrame& f : CapturedFramesOf(file))
    if (f.connection == connection && f.context.find(contextPart) != std::string::npos && f.IsSnac(id)) return f;
  ADD_FAILURE() << "no frame in " << file << " on " << connection << " after \"" << contextPart << "\"";
  return {};
}

}  // namespace tolvane::testing
