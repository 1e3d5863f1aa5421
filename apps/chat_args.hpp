// The argument rules of the `tolvane chat` commands: a walker over the words
// of a command line, and the checks the command table builds its rules from.
// Pure: nothing here touches the engine.
#pragma once

#include "apps/directory_fields.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace tolvane::app {

// The arguments of one command, as parsed by its rule.  Each row of the
// command table says which fields its rule fills.
struct CommandArgs {
  std::string name;
  std::string text;
  std::string path;  // a file to send or to write
  std::int64_t number = 0;
  std::int64_t number2 = 0;
  bool flag = false;
  double seconds = 0;
  std::string host;  // /geticon --host: the web host, its port in number
  DirectoryFields fields;
};

// Walks the arguments of a command: blank-separated words, or the rest of
// the line taken whole.
class ArgWords {
 public:
  explicit ArgWords(std::string_view text) : rest_(text) {}

  std::string_view Word();
  // Everything after the blanks that follow the previous word, unchanged.
  std::string_view Rest();
  bool AtEnd();

 private:
  void SkipBlanks();
  std::string_view rest_;
};

// Fills the arguments from the words; false when they do not fit the
// command's usage.  A rule may set error to say more than the usage does.
using ArgRule = std::function<bool(ArgWords& words, CommandArgs& args, std::string& error)>;

inline constexpr std::int64_t kInt16Min = std::numeric_limits<std::int16_t>::min();
inline constexpr std::int64_t kInt16Max = std::numeric_limits<std::int16_t>::max();
inline constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t kHighestRoomId = 1000;
inline constexpr std::int64_t kHighestItemId = 65535;
inline constexpr double kLongestWait = 86400;

// A whole decimal integer in [low, high].
bool ToInteger(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out);
// A decimal number of seconds in [0, kLongestWait], fractions allowed.
bool ToSeconds(std::string_view text, double& out);

// The rules several commands share.
bool NoArgs(ArgWords& words, CommandArgs& args, std::string& error);
bool NameOnly(ArgWords& words, CommandArgs& args, std::string& error);      // name: one word
bool TextRequired(ArgWords& words, CommandArgs& args, std::string& error);  // text: the rest, not empty
bool NameAndText(ArgWords& words, CommandArgs& args, std::string& error);   // name, then text: not empty
ArgRule NumberOnly(std::int64_t low, std::int64_t high);                    // number in [low, high]
// fields: at least one.
bool SearchFields(ArgWords& words, CommandArgs& args, std::string& error);
// fields: any, those left out empty.
bool PublishedFields(ArgWords& words, CommandArgs& args, std::string& error);

}  // namespace tolvane::app
