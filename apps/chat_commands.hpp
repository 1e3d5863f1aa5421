// The commands of `tolvane chat`, one per input line, parsed into actions.
// Parsing is pure: nothing here touches the engine.
#pragma once

#include "apps/directory_fields.hpp"
#include "apps/parse_result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

enum class CommandKind {
  // messaging and presence
  Msg, Away, Back, SetProfile, Profile, Info, Idle, Typing, Warn, Ghost,
  // script control
  Wait, WaitFor, Quit, Help,
  // buddy list and privacy
  Buddies, Add, Remove, Block, Unblock, Privacy,
  // account administration and directory
  Passwd, Email, Format, RegStat, Confirm, Account, FindEmail, FindInterest, Find, SetDir,
  DirInfo, Invite,
  // chat rooms
  Join, Say, SayTo, Leave, Rooms,
};

// One parsed command.  Which fields a kind uses:
//   name    screen name (Msg, Profile, Info, Typing, Warn, Add, Remove, Block,
//           Unblock, DirInfo, Invite), event name (WaitFor), room name (Join),
//           old password (Passwd), address (Email, FindEmail), formatted
//           name (Format)
//   text    message, away text, profile, interest, group name (Add),
//           new password (Passwd)
//   number  profile request type, minutes, typing status, privacy mode,
//           registration status, account info type, exchange (Join),
//           room id (SayTo, Leave), group id (Remove)
//   number2 buddy flag (Remove)
//   flag    anonymous (Warn), on (Ghost), a room id was given (Leave)
//   seconds Wait, WaitFor
//   fields  Find, SetDir
struct Command {
  CommandKind kind = CommandKind::Help;
  std::string verb;  // as named in messages: "/msg", "/joinx"
  std::string name;
  std::string text;
  std::int64_t number = 0;
  std::int64_t number2 = 0;
  bool flag = false;
  double seconds = 0;
  DirectoryFields fields;
};

inline constexpr int kDefaultExchange = 4;
inline constexpr int kDefaultProfileType = 1;
inline constexpr double kDefaultWaitForSeconds = 10;
inline constexpr double kLongestWait = 86400;

struct LineParse {
  bool ignored = false;  // blank line or # comment
  Parsed<Command> parsed;
};

// One input line, without its line end.
LineParse ParseCommandLine(std::string_view line);

// The names of the events the engine raises (the first field of each event
// line); /waitfor accepts only these.
const std::vector<std::string_view>& EventNames();
bool IsEventName(std::string_view name);

// Help text listing every command, one per line.
std::string CommandHelp();

}  // namespace tolvane::app
