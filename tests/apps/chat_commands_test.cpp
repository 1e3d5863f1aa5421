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

struct GoodCase {
  std::string line;
  CommandKind kind;
  std::string name;
  std::string text;
  std::int64_t number = 0;
  std::int64_t number2 = 0;
  bool flag = false;
  double seconds = 0;
};

class GoodLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodLine, ParsesIntoTheCommand) {
  const GoodCase& c = GetParam();
  const LineParse parse = ParseCommandLine(c.line);
  ASSERT_FALSE(parse.ignored);
  ASSERT_TRUE(parse.parsed) << parse.parsed.error;
  const Command& got = *parse.parsed.value;
  EXPECT_EQ(got.kind, c.kind);
  EXPECT_EQ(got.name, c.name);
  EXPECT_EQ(got.text, c.text);
  EXPECT_EQ(got.number, c.number);
  EXPECT_EQ(got.number2, c.number2);
  EXPECT_EQ(got.flag, c.flag);
  EXPECT_DOUBLE_EQ(got.seconds, c.seconds);
  // The verb names the command as typed, for messages.
  std::string verb = c.line.substr(c.line.find('/'));
  verb = verb.substr(0, verb.find_first_of(" \t"));
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char ch) { return std::tolower(ch); });
  EXPECT_EQ(got.verb, verb);
}

using K = CommandKind;
INSTANTIATE_TEST_SUITE_P(
    Commands, GoodLine,
    ::testing::Values(
        GoodCase{"/msg bob hello there", K::Msg, "bob", "hello there"},
        // The text is the rest of the line, inner and trailing blanks kept.
        GoodCase{"/msg\tbob   two  blanks ", K::Msg, "bob", "two  blanks "},
        GoodCase{"/MSG Bob Hi", K::Msg, "Bob", "Hi"},
        GoodCase{"  /away Out to lunch", K::Away, "", "Out to lunch"},
        GoodCase{"/back", K::Back, "", ""},
        GoodCase{"/setprofile", K::SetProfile, "", ""},
        GoodCase{"/setprofile <b>hi</b> there", K::SetProfile, "", "<b>hi</b> there"},
        GoodCase{"/profile bob", K::Profile, "bob", "", 1},
        GoodCase{"/profile bob 3", K::Profile, "bob", "", 3},
        GoodCase{"/info bob", K::Info, "bob", ""},
        GoodCase{"/idle 15", K::Idle, "", "", 15},
        GoodCase{"/idle -2147483648", K::Idle, "", "", -2147483648LL},
        GoodCase{"/typing bob 2", K::Typing, "bob", "", 2},
        GoodCase{"/warn bob", K::Warn, "bob", "", 0, 0, false},
        GoodCase{"/warn bob anon", K::Warn, "bob", "", 0, 0, true},
        GoodCase{"/ghost on", K::Ghost, "", "", 0, 0, true},
        GoodCase{"/ghost OFF", K::Ghost, "", "", 0, 0, false},
        GoodCase{"/wait 1.5", K::Wait, "", "", 0, 0, false, 1.5},
        GoodCase{"/waitfor IncomingIM", K::WaitFor, "IncomingIM", "", 0, 0, false, 10},
        GoodCase{"/waitfor LoggedIn 3", K::WaitFor, "LoggedIn", "", 0, 0, false, 3},
        GoodCase{"/quit", K::Quit, "", ""},
        GoodCase{"/help", K::Help, "", ""},
        GoodCase{"/buddies", K::Buddies, "", ""},
        GoodCase{"/add carol", K::Add, "carol", ""},
        GoodCase{"/add carol Work Friends", K::Add, "carol", "Work Friends"},
        GoodCase{"/remove carol 5 4660", K::Remove, "carol", "", 5, 4660},
        GoodCase{"/remove carol 0 65535", K::Remove, "carol", "", 0, 65535},
        GoodCase{"/block mallory", K::Block, "mallory", ""},
        GoodCase{"/unblock mallory", K::Unblock, "mallory", ""},
        GoodCase{"/privacy 2", K::Privacy, "", "", 2},
        GoodCase{"/passwd oldpw newpw", K::Passwd, "oldpw", "newpw"},
        GoodCase{"/email alice@example.com", K::Email, "alice@example.com", ""},
        GoodCase{"/format Alice Smith", K::Format, "Alice Smith", ""},
        GoodCase{"/regstat 3", K::RegStat, "", "", 3},
        GoodCase{"/confirm", K::Confirm, "", ""},
        GoodCase{"/account 2", K::Account, "", "", 2},
        GoodCase{"/findemail bob@example.com", K::FindEmail, "bob@example.com", ""},
        GoodCase{"/findinterest board games", K::FindInterest, "", "board games"},
        GoodCase{"/dirinfo bob", K::DirInfo, "bob", ""},
        GoodCase{"/invite friend@example.com Come and chat", K::Invite, "friend@example.com", "Come and chat"},
        GoodCase{"/join Tolvane Lounge", K::Join, "Tolvane Lounge", "", 4},
        GoodCase{"/joinx 5 Quiet  Room", K::Join, "Quiet  Room", "", 5},
        GoodCase{"/say hello, room", K::Say, "", "hello, room"},
        GoodCase{"/sayto 7 hi there", K::SayTo, "", "hi there", 7},
        GoodCase{"/leave", K::Leave, "", "", 0, 0, false},
        GoodCase{"/leave 7", K::Leave, "", "", 7, 0, true},
        GoodCase{"/rooms", K::Rooms, "", ""}));

TEST(CommandLine, DirectoryCommandsCarryTheirFields) {
  auto find = ParseCommandLine("/find first=Ann city=\"New York\"");
  ASSERT_TRUE(find.parsed) << find.parsed.error;
  EXPECT_EQ(find.parsed.value->kind, CommandKind::Find);
  DirectoryFields expected;
  expected.first = "Ann";
  expected.city = "New York";
  EXPECT_EQ(find.parsed.value->fields, expected);

  // /setdir with no field clears every field.
  auto setdir = ParseCommandLine("/setdir");
  ASSERT_TRUE(setdir.parsed) << setdir.parsed.error;
  EXPECT_EQ(setdir.parsed.value->kind, CommandKind::SetDir);
  EXPECT_EQ(setdir.parsed.value->fields, DirectoryFields{});
}

TEST(CommandLine, BlankAndCommentLinesAreIgnored) {
  for (const char* line : {"", "   ", "\t", "# a comment", "  #/msg bob hi"}) {
    EXPECT_TRUE(ParseCommandLine(line).ignored) << "line: \"" << line << "\"";
  }
}

struct BadCase {
  std::string line;
  std::string messagePart;  // the error message holds this
};

class BadLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLine, IsRefusedWithAMessage) {
  const BadCase& c = GetParam();
  const LineParse parse = ParseCommandLine(c.line);
  EXPECT_FALSE(parse.ignored);
  ASSERT_FALSE(parse.parsed) << "accepted: " << c.line;
  EXPECT_NE(parse.parsed.error.find(c.messagePart), std::string::npos) << parse.parsed.error;
}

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
                      BadCase{"/find first=a:b", "cannot contain ':'"},
                      BadCase{"/find colour=red", "unknown directory field"},
                      BadCase{"/setdir first=\"Ann", "closing quote"}, BadCase{"/join", "usage: /join"},
                      BadCase{"/joinx Lounge", "usage: /joinx"}, BadCase{"/joinx 4", "usage: /joinx"},
                      BadCase{"/say", "usage: /say"}, BadCase{"/sayto 1001 hi", "usage: /sayto"},
                      BadCase{"/sayto 3", "usage: /sayto"}, BadCase{"/leave lobby", "usage: /leave"},
                      BadCase{"/rooms all", "usage: /rooms"}));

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
  w.DataDropped(1, s);

  ASSERT_EQ(written.size(), 41u);
  std::vector<std::string> known(EventNames().begin(), EventNames().end());
  std::sort(written.begin(), written.end());
  std::sort(known.begin(), known.end());
  EXPECT_EQ(written, known);
  EXPECT_FALSE(IsEventName("Room"));
  EXPECT_FALSE(IsEventName(""));
}

}  // namespace
}  // namespace tolvane::app
