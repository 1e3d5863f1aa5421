#include "apps/chat_commands.hpp"

#include "apps/command_text.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

namespace tolvane::app {
namespace {

using Result = Parsed<Command>;

// Walks the arguments of a command: blank-separated words, or the rest of
// the line taken whole.
class Args {
 public:
  explicit Args(std::string_view text) : rest_(text) {}

  std::string_view Word() {
    SkipBlanks();
    std::size_t n = 0;
    while (n < rest_.size() && !IsBlank(rest_[n])) ++n;
    const auto word = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return word;
  }
  // Everything after the blanks that follow the previous word, unchanged.
  std::string_view Rest() {
    SkipBlanks();
    const auto all = rest_;
    rest_ = {};
    return all;
  }
  bool AtEnd() {
    SkipBlanks();
    return rest_.empty();
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

bool ToInteger(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high) return false;
  out = value;
  return true;
}

bool ToSeconds(std::string_view text, double& out) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc{} || ptr != end || !(value >= 0) || value > kLongestWait) return false;
  out = value;
  return true;
}

constexpr std::int64_t kInt16Min = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kInt16Max = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kHighestRoomId = 1000;

struct CommandDef {
  std::string_view name;
  CommandKind kind;
  std::string_view usage;  // arguments, for help and error messages
  std::string_view what;
  // Fills the command from the arguments; false when they do not fit the usage.
  std::function<bool(Args&, Command&, std::string&)> parse;
};

bool NoArgs(Args& a, Command&, std::string&) { return a.AtEnd(); }

bool NameOnly(Args& a, Command& c, std::string&) {
  c.name = std::string(a.Word());
  return !c.name.empty() && a.AtEnd();
}

bool TextRequired(Args& a, Command& c, std::string&) {
  c.text = std::string(a.Rest());
  return !c.text.empty();
}

bool NameAndText(Args& a, Command& c, std::string&) {
  c.name = std::string(a.Word());
  c.text = std::string(a.Rest());
  return !c.name.empty() && !c.text.empty();
}

// A single number argument in [low, high].
auto NumberOnly(std::int64_t low, std::int64_t high) {
  return [low, high](Args& a, Command& c, std::string&) {
    return ToInteger(a.Word(), low, high, c.number) && a.AtEnd();
  };
}

bool ParseFind(Args& a, Command& c, std::string& error) {
  auto fields = ParseDirectoryFields(a.Rest());
  if (!fields) {
    error = fields.error;
    return false;
  }
  c.fields = *fields.value;
  if (c.fields == DirectoryFields{}) {
    error = "name at least one field to search for";
    return false;
  }
  const auto& f = c.fields;
  for (const auto* v : {&f.first, &f.last, &f.middle, &f.maiden, &f.country, &f.state, &f.city,
                        &f.nick, &f.zip, &f.address})
    if (v->find(':') != std::string::npos) {
      // The search request carries the fields joined by ':', so a colon
      // inside a value would shift every field after it.
      error = "a search value cannot contain ':'";
      return false;
    }
  return true;
}

bool ParseSetDir(Args& a, Command& c, std::string& error) {
  auto fields = ParseDirectoryFields(a.Rest());
  if (!fields) {
    error = fields.error;
    return false;
  }
  c.fields = *fields.value;
  return true;
}

const std::vector<CommandDef>& Definitions() {
  static const std::vector<CommandDef> definitions = {
      {"msg", CommandKind::Msg, "NAME TEXT", "send an instant message", NameAndText},
      {"away", CommandKind::Away, "TEXT", "set an away message", TextRequired},
      {"back", CommandKind::Back, "", "return from away", NoArgs},
      {"setprofile", CommandKind::SetProfile, "TEXT", "publish a profile (empty: none)",
       [](Args& a, Command& c, std::string&) {
         c.text = std::string(a.Rest());
         return true;
       }},
      {"profile", CommandKind::Profile, "NAME [TYPE]",
       "ask for a user's information (TYPE 1 profile, 2 capabilities, 3 away message, 5 all; default 1)",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         c.number = kDefaultProfileType;
         const auto type = a.Word();
         if (!type.empty() && !ToInteger(type, kInt16Min, kInt16Max, c.number)) return false;
         return !c.name.empty() && a.AtEnd();
       }},
      {"info", CommandKind::Info, "NAME", "ask for a user's full information", NameOnly},
      {"idle", CommandKind::Idle, "MINUTES", "report idle time (0: not idle)", NumberOnly(kInt32Min, kInt32Max)},
      {"typing", CommandKind::Typing, "NAME STATUS", "send a typing state (0 none, 1 typed, 2 typing)",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         return !c.name.empty() && ToInteger(a.Word(), 0, kInt16Max, c.number) && a.AtEnd();
       }},
      {"warn", CommandKind::Warn, "NAME [anon]", "warn a user, anonymously with anon",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         const auto anon = a.Word();
         if (!anon.empty() && Lower(anon) != "anon") return false;
         c.flag = !anon.empty();
         return !c.name.empty() && a.AtEnd();
       }},
      {"ghost", CommandKind::Ghost, "on|off", "become invisible (on) or visible (off)",
       [](Args& a, Command& c, std::string&) {
         const auto word = Lower(a.Word());
         if (word != "on" && word != "off") return false;
         c.flag = word == "on";
         return a.AtEnd();
       }},
      {"wait", CommandKind::Wait, "SECONDS", "pause the script",
       [](Args& a, Command& c, std::string&) { return ToSeconds(a.Word(), c.seconds) && a.AtEnd(); }},
      {"waitfor", CommandKind::WaitFor, "EVENT [SECONDS]",
       "wait for an event not yet taken by an earlier /waitfor (default 10 s; a time-out ends the program)",
       [](Args& a, Command& c, std::string& error) {
         c.name = std::string(a.Word());
         c.seconds = kDefaultWaitForSeconds;
         const auto secs = a.Word();
         if (c.name.empty() || (!secs.empty() && !ToSeconds(secs, c.seconds)) || !a.AtEnd()) return false;
         if (!IsEventName(c.name)) {
           error = "no event is named " + c.name;
           return false;
         }
         return true;
       }},
      {"quit", CommandKind::Quit, "", "sign off and end", NoArgs},
      {"help", CommandKind::Help, "", "list the commands", NoArgs},
      {"buddies", CommandKind::Buddies, "", "show the buddy list that arrived last", NoArgs},
      {"add", CommandKind::Add, "NAME [GROUP...]", "add a buddy to a group (default: the first group)",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         c.text = std::string(a.Rest());
         return !c.name.empty();
       }},
      {"remove", CommandKind::Remove, "NAME GROUPID BUDDYFLAG", "remove a buddy (ids as numbers)",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         return !c.name.empty() && ToInteger(a.Word(), 0, 65535, c.number) &&
                ToInteger(a.Word(), 0, 65535, c.number2) && a.AtEnd();
       }},
      {"block", CommandKind::Block, "NAME", "block a user", NameOnly},
      {"unblock", CommandKind::Unblock, "NAME", "unblock a user", NameOnly},
      {"privacy", CommandKind::Privacy, "N", "set the privacy mode (1 everyone, 2 buddies only, 3 nobody)", NumberOnly(kInt16Min, kInt16Max)},
      {"passwd", CommandKind::Passwd, "OLD NEW", "change the password",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         c.text = std::string(a.Word());
         return !c.name.empty() && !c.text.empty() && a.AtEnd();
       }},
      {"email", CommandKind::Email, "ADDRESS", "change the account's e-mail address", NameOnly},
      {"format", CommandKind::Format, "NAME", "change how the screen name is written",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Rest());
         return !c.name.empty();
       }},
      {"regstat", CommandKind::RegStat, "N", "change the registration status", NumberOnly(kInt32Min, kInt32Max)},
      {"confirm", CommandKind::Confirm, "", "ask for the account confirmation", NoArgs},
      {"account", CommandKind::Account, "TYPE",
       "ask for account information (1 formatted name, 2 e-mail, 3 registration status)",
       NumberOnly(kInt16Min, kInt16Max)},
      {"findemail", CommandKind::FindEmail, "ADDRESS", "find the screen names of an e-mail address", NameOnly},
      {"findinterest", CommandKind::FindInterest, "TEXT", "find users by interest", TextRequired},
      {"find", CommandKind::Find, "FIELD=VALUE...", "find users by directory fields", ParseFind},
      {"setdir", CommandKind::SetDir, "FIELD=VALUE...", "publish directory information (fields left out: empty)",
       ParseSetDir},
      {"dirinfo", CommandKind::DirInfo, "NAME", "ask for a user's directory information", NameOnly},
      {"invite", CommandKind::Invite, "FRIEND TEXT", "invite a friend to the service",
       [](Args& a, Command& c, std::string&) {
         c.name = std::string(a.Word());
         c.text = std::string(a.Rest());
         return !c.name.empty();
       }},
      {"join", CommandKind::Join, "ROOM...", "join a chat room on exchange 4",
       [](Args& a, Command& c, std::string&) {
         c.number = kDefaultExchange;
         c.name = std::string(a.Rest());
         return !c.name.empty();
       }},
      {"joinx", CommandKind::Join, "EXCHANGE ROOM...", "join a chat room on another exchange",
       [](Args& a, Command& c, std::string&) {
         if (!ToInteger(a.Word(), 0, kInt16Max, c.number)) return false;
         c.name = std::string(a.Rest());
         return !c.name.empty();
       }},
      {"say", CommandKind::Say, "TEXT...", "say something in the room joined last", TextRequired},
      {"sayto", CommandKind::SayTo, "ROOMID TEXT...", "say something in a room",
       [](Args& a, Command& c, std::string&) {
         if (!ToInteger(a.Word(), 0, kHighestRoomId, c.number)) return false;
         c.text = std::string(a.Rest());
         return !c.text.empty();
       }},
      {"leave", CommandKind::Leave, "[ROOMID]", "leave a room (default: the room joined last)",
       [](Args& a, Command& c, std::string&) {
         const auto id = a.Word();
         c.flag = !id.empty();
         return (id.empty() || ToInteger(id, 0, kHighestRoomId, c.number)) && a.AtEnd();
       }},
      {"rooms", CommandKind::Rooms, "", "list the joined rooms", NoArgs},
  };
  return definitions;
}

std::string Usage(const CommandDef& def) {
  std::string out = "/" + std::string(def.name);
  if (!def.usage.empty()) out += " " + std::string(def.usage);
  return out;
}

}  // namespace

LineParse ParseCommandLine(std::string_view line) {
  Args args(line);
  if (args.AtEnd()) return {true, {}};
  const auto word = args.Word();
  if (word.front() == '#') return {true, {}};
  if (word.front() != '/' || word.size() == 1)
    return {false, Result::Fail("commands start with '/' (try /help)")};
  const auto name = Lower(word.substr(1));
  for (const auto& def : Definitions()) {
    if (def.name != name) continue;
    Command command;
    command.kind = def.kind;
    command.verb = "/" + std::string(def.name);
    std::string error;
    if (!def.parse(args, command, error)) {
      // The message names the usage, never the arguments themselves (they
      // may hold a password).
      return {false, Result::Fail(error.empty() ? "usage: " + Usage(def) : error + " (usage: " + Usage(def) + ")")};
    }
    return {false, Result::Ok(std::move(command))};
  }
  return {false, Result::Fail("unknown command /" + name + " (try /help)")};
}

const std::vector<std::string_view>& EventNames() {
  static const std::vector<std::string_view> names = {
      "LoggedIn", "LoggedOff", "IncomingIM", "Error", "LoginError", "ChatJoined", "ChatUpdate",
      "ChatLeft", "ConnectionEstablished", "ConnectionClosed", "AdminResult", "IncomingPacket",
      "IncomingUserNamesOnEmail", "IncomingWarning", "IncomingProfile", "IncomingCapabilities",
      "IncomingBuddyList", "BuddyUpdate", "RateLimitChange", "IncomingChatMessage", "IncomingBuddyIcon",
      "IncomingDirectoryInfo", "IncomingRendevousRequest", "IncomingNoIcon", "IncomingAccountInfo",
      "IncomingUsersFound", "IncomingNoUsersFound", "IncomingDCRequest", "DCEstablished", "DCRejected",
      "IncomingDCFile", "IncomingDCMessage", "IncomingFileTransfer", "IncomingTransferComplete",
      "IncomingFileDirectoryBlocked", "IncomingFileTransferProgress", "FileTransferComplete",
      "FileTransferRejected", "FileTransferProgress", "FileTransferConnectionEstablished", "DataDropped"};
  return names;
}

bool IsEventName(std::string_view name) {
  const auto& names = EventNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string CommandHelp() {
  std::string out;
  for (const auto& def : Definitions()) {
    std::string usage = Usage(def);
    if (usage.size() < 31) usage.resize(31, ' ');
    out += "  " + usage + " " + std::string(def.what) + "\n";
  }
  return out;
}

}  // namespace tolvane::app
