// The commands of `tolvane chat`, one per input line.  Each command is one
// row of a table: its name, its arguments, its help text, the rule that
// parses its arguments and what it does with the session.  Parsing is pure:
// it only picks the row and fills the arguments; nothing runs until the
// session calls the row's action.
#pragma once

#include "apps/chat_args.hpp"
#include "apps/parse_result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

class ChatSession;

// Runs a parsed command.  Engine exceptions pass through (the session
// reports them and goes on with the script).
using CommandAction = void (*)(ChatSession& session, const CommandArgs& args);

struct ChatCommand {
  std::string_view name;   // typed after the '/', in lower case
  std::string_view usage;  // its arguments, for help and error messages
  std::string_view help;   // what it does, for /help
  ArgRule rule;
  CommandAction run;
};

// Every command, in the order /help lists them.
const std::vector<ChatCommand>& ChatCommands();
// The row named name (lower case, without '/'); nullptr when there is none.
const ChatCommand* FindChatCommand(std::string_view name);

// One parsed command line: the row and its arguments.
struct Command : CommandArgs {
  const ChatCommand* def = nullptr;
  std::string verb;  // as named in messages: "/msg", "/joinx"
};

inline constexpr int kDefaultExchange = 4;
inline constexpr int kDefaultProfileType = 1;
inline constexpr double kDefaultWaitForSeconds = 10;

struct LineParse {
  bool ignored = false;  // blank line or # comment
  Parsed<Command> parsed;
};

// One input line, without its line end.
LineParse ParseCommandLine(std::string_view line);

// Help text listing every command, one per line.
std::string CommandHelp();

// The topics of the commands, in table order: each topic's name and the
// first command under it (every command up to the next topic's first one
// belongs to it).
struct CommandTopic {
  std::string_view title;
  std::string_view first;
};
const std::vector<CommandTopic>& CommandTopics();
// The same help grouped by topic: each topic's title, then its commands
// indented, one per line (the terminal client's /help).
std::string GroupedCommandHelp();

}  // namespace tolvane::app
