// Parsing of `tolvane chat` input lines into commands.
#include "apps/chat_commands.hpp"

#include <tolvane/event_lines.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <string>
#include <vector>

namespace tolvane::app {
namespace {

// One accepted line and each value the command must then hold. The members are filled by position,
// so a row stops at its last value that differs from the default, and members left off are still
// compared: "/back" also asserts that both numbers are 0, the flag is false and the seconds are 0.
// New members belong at the end, or the existing rows shift.
struct GoodCase {
  std::string line;
  std::string runs;  // the command whose action the line runs
  std::string name;
  std::string text;
  // What the two numbers mean depends on the command: "/remove carol 5 4660" gives 5 and 4660,
  // "/idle 15" gives 15 and leaves number2 at 0.
  std::int64_t number = 0;
  std::int64_t number2 = 0;
  // For /leave the flag tells whether a number was given: "/leave 7" sets 7 and true, a bare
  // "/leave" keeps 0 and false. For /warn it stands for "anon", for /ghost it is the on or off.
  bool flag = false;
  double seconds = 0;
};

class GoodLine : public ::testing::TestWithParam<GoodCase> {};

// The ASSERT lines come before the dereferences they protect: a refused line stops at its error
// text instead of reading an absent value, and a missing table row stops before its run member is
// used.
TEST_P(GoodLine, ParsesIntoTheCommand) {
  const GoodCase& c = GetParam();
  const LineParse parse = ParseCommandLine(c.line);
  ASSERT_FALSE(parse.ignored);
  ASSERT_TRUE(parse.parsed) << parse.parsed.error;
  const Command& got = *parse.parsed.value;
  ASSERT_NE(got.def, nullptr);
  const ChatCommand* expected = FindChatCommand(c.runs);
  ASSERT_NE(expected, nullptr) << c.runs;
  // Actions are compared, not table rows, because two rows may share one: "/joinx 5 Quiet  Room"
  // must run what "join" runs. The last check of this test ties the command to the row that was
  // typed.
  EXPECT_EQ(got.def->run, expected->run);
  EXPECT_EQ(got.name, c.name);
  EXPECT_EQ(got.text, c.text);
  EXPECT_EQ(got.number, c.number);
  EXPECT_EQ(got.number2, c.number2);
  EXPECT_EQ(got.flag, c.flag);
  EXPECT_DOUBLE_EQ(got.seconds, c.seconds);
  // The verb names the command as typed, for messages.
  std::string verb = c.line.substr(c.line.find('/'));
  // The verb starts at the first '/', which skips leading blanks, and ends before the first blank
  // or tab: "  /away Out to lunch" gives "/away". For "/back" nothing is found and substr keeps
  // the whole string.
  verb = verb.substr(0, verb.find_first_of(" \t"));
  // Only the verb loses its letter case: "/MSG Bob Hi" reports "/msg" while the name stays "Bob".
  // The unsigned char parameter matters because tolower is undefined for negative values other
  // than EOF.
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char ch) { return std::tolower(ch); });
  EXPECT_EQ(got.verb, verb);
  // Here /joinx must still be its own row, although its action is that of /join.
  EXPECT_EQ("/" + std::string(got.def->name), verb);
}

// Besides the plain forms, the rows fix the defaults of omitted arguments (/profile 1, /join 4,
// /waitfor 10 seconds) and the accepted ends of ranges, such as -2147483648 for /idle and 65535
// for the second id of /remove. They also fix where the rest of a line goes: a group name such as
// "Work Friends" lands in text, but the room of /join and the name of /format land in name.
INSTANTIATE_TEST_SUITE_P(
    Commands, GoodLine,
    ::testing::Values(
        GoodCase{"/msg bob hello there", "msg", "bob", "hello there"},
        // The text is the rest of the line, inner and trailing blanks kept.
        GoodCase{"/msg\tbob   two  blanks ", "msg", "bob", "two  blanks "},
        GoodCase{"/MSG Bob Hi", "msg", "Bob", "Hi"},
        GoodCase{"  /away Out to lunch", "away", "", "Out to lunch"},
        GoodCase{"/back", "back", "", ""},
        GoodCase{"/setprofile", "setprofile", "", ""},
        GoodCase{"/setprofile <b>hi</b> there", "setprofile", "", "<b>hi</b> there"},
        GoodCase{"/profile bob", "profile", "bob", "", 1},
        GoodCase{"/profile bob 3", "profile", "bob", "", 3},
        GoodCase{"/info bob", "info", "bob", ""},
        GoodCase{"/idle 15", "idle", "", "", 15},
        GoodCase{"/idle -2147483648", "idle", "", "", -2147483648LL},
        GoodCase{"/typing bob 2", "typing", "bob", "", 2},
        GoodCase{"/warn bob", "warn", "bob", "", 0, 0, false},
        GoodCase{"/warn bob anon", "warn", "bob", "", 0, 0, true},
        GoodCase{"/ghost on", "ghost", "", "", 0, 0, true},
        GoodCase{"/ghost OFF", "ghost", "", "", 0, 0, false},
        GoodCase{"/wait 1.5", "wait", "", "", 0, 0, false, 1.5},
        GoodCase{"/waitfor IncomingIM", "waitfor", "IncomingIM", "", 0, 0, false, 10},
        GoodCase{"/waitfor LoggedIn 3", "waitfor", "LoggedIn", "", 0, 0, false, 3},
        GoodCase{"/quit", "quit", "", ""},
        GoodCase{"/help", "help", "", ""},
        GoodCase{"/buddies", "buddies", "", ""},
        GoodCase{"/add carol", "add", "carol", ""},
        GoodCase{"/add carol Work Friends", "add", "carol", "Work Friends"},
        GoodCase{"/remove carol 5 4660", "remove", "carol", "", 5, 4660},
        GoodCase{"/remove carol 0 65535", "remove", "carol", "", 0, 65535},
        GoodCase{"/block mallory", "block", "mallory", ""},
        GoodCase{"/unblock mallory", "unblock", "mallory", ""},
        GoodCase{"/privacy 2", "privacy", "", "", 2},
        GoodCase{"/passwd oldpw newpw", "passwd", "oldpw", "newpw"},
        GoodCase{"/email alice@example.com", "email", "alice@example.com", ""},
        GoodCase{"/format Alice Smith", "format", "Alice Smith", ""},
        GoodCase{"/regstat 3", "regstat", "", "", 3},
        GoodCase{"/confirm", "confirm", "", ""},
        GoodCase{"/account 2", "account", "", "", 2},
        GoodCase{"/findemail bob@example.com", "findemail", "bob@example.com", ""},
        GoodCase{"/findinterest board games", "findinterest", "", "board games"},
        GoodCase{"/dirinfo bob", "dirinfo", "bob", ""},
        GoodCase{"/invite friend@example.com Come and chat", "invite", "friend@example.com", "Come and chat"},
        GoodCase{"/join Tolvane Lounge", "join", "Tolvane Lounge", "", 4},
        GoodCase{"/joinx 5 Quiet  Room", "join", "Quiet  Room", "", 5},
        GoodCase{"/say hello, room", "say", "", "hello, room"},
        GoodCase{"/sayto 7 hi there", "sayto", "", "hi there", 7},
        GoodCase{"/leave", "leave", "", "", 0, 0, false},
        GoodCase{"/leave 7", "leave", "", "", 7, 0, true},
        GoodCase{"/rooms", "rooms", "", ""}));

// The fields are compared as a whole struct, so a value that lands in the wrong field fails as
// well as a missing one. Quotes let a value hold a blank and are not part of it: city="New York"
// gives New York.
TEST(CommandLine, DirectoryCommandsCarryTheirFields) {
  auto find = ParseCommandLine("/find first=Ann city=\"New York\"");
  ASSERT_TRUE(find.parsed) << find.parsed.error;
  EXPECT_EQ(find.parsed.value->def, FindChatCommand("find"));
  DirectoryFields expected;
  expected.first = "Ann";
  expected.city = "New York";
  EXPECT_EQ(find.parsed.value->fields, expected);

  // A value may hold ':' (it goes out in its own field).
  auto colon = ParseCommandLine("/find first=a:b");
  ASSERT_TRUE(colon.parsed) << colon.parsed.error;
  EXPECT_EQ(colon.parsed.value->fields.first, "a:b");

  // /setdir with no field clears every field.
  auto setdir = ParseCommandLine("/setdir");
  ASSERT_TRUE(setdir.parsed) << setdir.parsed.error;
  EXPECT_EQ(setdir.parsed.value->def, FindChatCommand("setdir"));
  EXPECT_EQ(setdir.parsed.value->fields, DirectoryFields{});
}

// Leading blanks do not hide the '#', so a command behind it, as in "  #/msg bob hi", is not run.
TEST(CommandLine, BlankAndCommentLinesAreIgnored) {
  for (const char* line : {"", "   ", "\t", "# a comment", "  #/msg bob hi"}) {
    EXPECT_TRUE(ParseCommandLine(line).ignored) << "line: \"" << line << "\"";
  }
}

// A refused line with a piece of its error. Matching only a piece lets the rest of the message
// change without touching the rows.
struct BadCase {
  std::string line;
  std::string messagePart;  // the error message holds this
};

class BadLine : public ::testing::TestWithParam<BadCase> {};

// A refused line must not count as ignored, or a mistyped command would look like a blank line and
// its error would be lost.
TEST_P(BadLine, IsRefusedWithAMessage) {
  const BadCase& c = GetParam();
  const LineParse parse = ParseCommandLine(c.line);
  EXPECT_FALSE(parse.ignored);
  ASSERT_FALSE(parse.parsed) << "accepted: " << c.line;
  EXPECT_NE(parse.parsed.error.find(c.messagePart), std::string::npos) << parse.parsed.error;
}

// Several rows sit just outside a limit or differ little from an accepted line: 2147483648 is one
// more than a signed 32-bit number holds, and 70000 is above the 65535 that /remove takes. Event
// names keep their letter case, unlike verbs, so "loggedin" is unknown. An empty value does not
// count as a field, so "/find city=" is refused like "/find", while a bare "/setdir" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Commands, BadLine,
    ::testing::Values(BadCase{"hello bob", "commands start with '/'"}, BadCase{"/", "commands start with '/'"},
                      BadCase{"/frobnicate now", "unknown command /frobnicate"},
                      BadCase{"/msg", "usage: /msg NAME TEXT"}, BadCase{"/msg bob", "usage: /msg NAME TEXT"},
                      BadCase{"/away", "usage: /away TEXT"}, BadCase{"/back now", "usage: /back"},
                      BadCase{"/profile bob x", "usage: /profile"}, BadCase{"/profile bob 1 2", "usage: /profile"},
                      BadCase{"/profile bob 40000", "usage: /profile"},
                      BadCase{"/idle 2147483648", "usage: /idle"}, BadCase{"/idle ten", "usage: /idle"},
                      BadCase{"/idle 1x", "usage: /idle"}, BadCase{"/typing bob -1", "usage: /typing"},
                      BadCase{"/typing bob", "usage: /typing"}, BadCase{"/warn bob loudly", "usage: /warn"},
                      BadCase{"/ghost maybe", "usage: /ghost"}, BadCase{"/ghost", "usage: /ghost"},
                      BadCase{"/wait -1", "usage: /wait"}, BadCase{"/wait soon", "usage: /wait"},
                      BadCase{"/wait 100000", "usage: /wait"},
                      BadCase{"/waitfor NoSuchEvent", "no event is named NoSuchEvent"},
                      BadCase{"/waitfor loggedin", "no event is named loggedin"},
                      BadCase{"/waitfor LoggedIn -3", "usage: /waitfor"}, BadCase{"/waitfor", "usage: /waitfor"},
                      BadCase{"/add", "usage: /add"}, BadCase{"/remove bob 70000 1", "usage: /remove"},
                      BadCase{"/remove bob 1", "usage: /remove"}, BadCase{"/privacy", "usage: /privacy"},
                      BadCase{"/format", "usage: /format"}, BadCase{"/findinterest", "usage: /findinterest"},
                      BadCase{"/find", "at least one field"}, BadCase{"/find city=", "at least one field"},
                      BadCase{"/find colour=red", "unknown directory field"},
                      BadCase{"/setdir first=\"Ann", "closing quote"}, BadCase{"/join", "usage: /join"},
                      BadCase{"/joinx Lounge", "usage: /joinx"}, BadCase{"/joinx 4", "usage: /joinx"},
                      BadCase{"/say", "usage: /say"}, BadCase{"/sayto 1001 hi", "usage: /sayto"},
                      BadCase{"/sayto 3", "usage: /sayto"}, BadCase{"/leave lobby", "usage: /leave"},
                      BadCase{"/rooms all", "usage: /rooms"}));

// The two lines have one argument too few and one too many. Every password in them contains
// "Hunter2", so a single search shows whether the message repeats any of them, even in part.
TEST(CommandLine, RefusedPasswordChangeDoesNotRepeatThePasswords) {
  for (const char* line : {"/passwd Hunter2only", "/passwd Hunter2old Hunter2new extra"}) {
    const LineParse parse = ParseCommandLine(line);
    ASSERT_FALSE(parse.parsed) << line;
    EXPECT_EQ(parse.parsed.error.find("Hunter2"), std::string::npos) << parse.parsed.error;
    EXPECT_NE(parse.parsed.error.find("usage: /passwd OLD NEW"), std::string::npos) << parse.parsed.error;
  }
}

// /waitfor takes the names the event line writer puts first on its lines.
TEST(CommandLine, WaitForKnowsTheNameOfEveryEventLine) {
  std::vector<std::string> written;
  // The callback keeps the part of a line before its first tab, which is the event name; a line
  // without a tab is kept whole. It holds a reference to written, which therefore has to be
  // declared before the writer.
  EventLineWriter w([&](const std::string& line) { written.push_back(line.substr(0, line.find('\t'))); }, true);
  const std::string s = "x";
  int index = 1;
  std::string data = "0123456789";
  w.LoggedIn(s); w.LoggedOff(s); w.IncomingIM(s, s); w.Error(s); w.LoginError(1);
  w.ChatJoined(s, 4, 2); w.ChatUpdate(2, s, true); w.ChatLeft(2, s); w.ConnectionEstablished(0);
  w.ConnectionClosed(0); w.AdminResult(1, true); w.IncomingPacket(index, data);
  w.IncomingUserNamesOnEmail(s, s, 1); w.IncomingWarning(5); w.IncomingProfile(s, s, s, 1);
  w.IncomingCapabilities(s, s); w.IncomingBuddyList(s, s); w.BuddyUpdate(s, 1); w.RateLimitChange(1, true);
  w.IncomingChatMessage(2, s, s); w.IncomingBuddyIcon(s, s);
  w.IncomingDirectoryInfo(s, s, s, s, s, s, s, s, s, s, s); w.IncomingRendevousRequest(s, s, s, s, s, 1, s);
  w.IncomingNoIcon(s); w.IncomingAccountInfo(s, 1); w.IncomingUsersFound(s); w.IncomingNoUsersFound();
  w.IncomingDCRequest(s); w.DCEstablished(s); w.DCRejected(s); w.IncomingDCFile(s, s, s);
  w.IncomingDCMessage(s, s); w.IncomingFileTransfer(s, s, 1); w.IncomingTransferComplete(s);
  w.IncomingFileDirectoryBlocked(s); w.IncomingFileTransferProgress(1, 1); w.FileTransferComplete();
  w.FileTransferRejected(s); w.FileTransferProgress(1, 1); w.FileTransferConnectionEstablished();
  w.DataDropped(1, s); w.ListChangeResult(s, 0, 1, 0); w.IncomingMessage(s, s, s, 0, false, false, 0);
  w.BuddyPresence(s, 1, 0, s); w.SessionEnded(1, s); w.Reconnecting(1, 1000, s); w.Reconnected(1);
  w.AdminError(1, 2); w.RequestError(1, 2, 0x216E0015, 4, s);

  // One line for each call above. A new event needs its call at its place in the sequence and a
  // higher count here; a call that writes no line, or two, is caught here before the names are
  // compared.
  ASSERT_EQ(written.size(), 49u);
  std::vector<std::string> known(EventNames().begin(), EventNames().end());
  // Called above in the order of TolvaneEvents, which the names keep.
  EXPECT_EQ(written, known);
  // Sorting both lists separates two kinds of failure: if only the comparison above fails, the
  // names are right and just their order differs; if this one fails too, a name is missing, extra
  // or misspelt.
  std::sort(written.begin(), written.end());
  std::sort(known.begin(), known.end());
  EXPECT_EQ(written, known);
  EXPECT_FALSE(IsEventName("Room"));
  EXPECT_FALSE(IsEventName(""));
}

// Each row is reached by its own name only, and /help lists every row, in
// table order, with its usage and help text.
TEST(CommandTable, EveryRowIsReachableAndListed) {
  const std::string help = CommandHelp();
  // Where the next search in the help text starts. It only moves forward, which is what checks the
  // order of the lines.
  std::size_t at = 0;
  for (const ChatCommand& def : ChatCommands()) {
    SCOPED_TRACE(std::string(def.name));
    EXPECT_FALSE(def.name.empty());
    // A typed verb is cut at the first blank and reported in lower case, while FindChatCommand
    // respects letter case, so a row named with a capital or a blank could not be reached by
    // typing it.
    EXPECT_TRUE(std::none_of(def.name.begin(), def.name.end(),
                             [](unsigned char ch) { return std::isupper(ch) || std::isspace(ch); }));
    EXPECT_FALSE(def.help.empty());
    EXPECT_TRUE(def.rule);
    EXPECT_NE(def.run, nullptr);
    EXPECT_EQ(FindChatCommand(def.name), &def);  // no earlier row of that name hides it
    std::string usage = "/" + std::string(def.name);
    if (!def.usage.empty()) usage += " " + std::string(def.usage);
    // The blanks on both sides make the match a complete usage: without the last one, "/say" could
    // match the start of "/sayto".
    const auto line = help.find("  " + usage + " ", at);
    ASSERT_NE(line, std::string::npos) << help;
    const auto end = help.find('\n', line);
    // The help text has to stand on the same line as the usage, so the search is confined to the
    // piece up to the LF.
    EXPECT_NE(help.substr(line, end - line).find(def.help), std::string::npos);
    at = end;
  }
  // One LF for each row: together with the loop this rules out additional lines and requires the
  // last line to end with an LF too.
  EXPECT_EQ(static_cast<std::size_t>(std::count(help.begin(), help.end(), '\n')), ChatCommands().size());
  EXPECT_EQ(FindChatCommand("Msg"), nullptr);
  EXPECT_EQ(FindChatCommand("/msg"), nullptr);
}

}  // namespace
}  // namespace tolvane::app
