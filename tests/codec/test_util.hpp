// Small helpers shared by the codec tests.
#pragma once

#include "codec/bytes.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::codec::test {

inline std::string H(std::string_view hex) { return HexToBin(hex); }

// The frame of the first record of the real-server fixture whose header line
// contains all of `conn` and `what`, as bytes.
inline std::string FixtureFrame(std::string_view conn, std::string_view what) {
  std::ifstream in(std::string(TOLVANE_FIXTURES_DIR) + "/real-server/frames.txt");
  if (!in) throw std::runtime_error("fixture frames.txt not found");
  std::string line;
  bool take = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      std::size_t bar = line.find(" | ");
      take = bar != std::string::npos && line.substr(3, bar - 3) == conn &&
             line.find(what, bar) != std::string::npos;
      continue;
    }
    if (take && !line.empty() && line[0] != '#') return HexToBin(line);
  }
  throw std::runtime_error("fixture record not found");
}

}  // namespace tolvane::codec::test
