/*
 * Checks the text a person sees in place of the program's TAB-separated event lines, and the
 * grouped command help. ShownEventLine takes the event line, the user's own name and whether to
 * colour. The cases run first without colour, to pin the wording and the escaping, and then with
 * it, to pin the terminal sequences.
 */
#include "apps/chat_commands.hpp"
#include "apps/shown_lines.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tolvane::app {
namespace {

// An empty shown means that the event produces no text, as for a buddy who has been idle for 0
// minutes.
struct ShownCase {
  const char* line;
  const char* shown;
};

TEST(ShownLines, EventLinesReadAsAPersonWouldReadThem) {
  const ShownCase cases[] = {
      {"IncomingIM\tbob\t<b>Hi</b> there &amp; \\xC3\\xBC", "bob: Hi there & \xC3\xBC"},
      {"IncomingIM\tbob\tline one<br>line two", "bob: line one\nline two"},
      {"IncomingChatMessage\t3\tcarol\tHallo", "[room 3] carol: Hallo"},
      {"BuddyUpdate\tbob\t1", "* bob is online"},
      {"BuddyUpdate\tbob\t2", "* bob has left"},
      {"BuddyUpdate\tbob\t3", "* bob is away"},
      {"ChatUpdate\t3\tcarol\ttrue", "* carol entered room 3"},
      {"BuddyPresence\tbob\t1\t12\t\x01\x02", "* bob is idle (12 min)"},
      {"BuddyPresence\tbob\t1\t0\t", ""},
      {"ChatUpdate\t3\tcarol\tfalse", "* carol left room 3"},
      {"ChatJoined\tTolvane Lounge\t4\t3", "ChatJoined Tolvane Lounge 4 3"},
      {"IncomingBuddyList\tGroup [Friends]\\x0D\\x0Abob\\x0D\\x0A\t", "IncomingBuddyList Group [Friends]\\x0D\\x0Abob\\x0D\\x0A "},
      // What could steer the terminal stays escaped or becomes '?'.
      {"IncomingIM\tbob\t\\x1B[2Jcleared?", "bob: ?[2Jcleared?"},
      {"IncomingIM\tbob\t&#27;[31mred", "bob: ?[31mred"},
      {"IncomingIM\tbob\t\\xC2\\x9B31m", "bob: ?31m"},
      {"Error\t\\x1B]0;title\\x07", "Error \\x1B]0;title\\x07"},
      {"IncomingIM\tbob\tcaf\\xE9", "bob: caf\xC3\xA9"},  // Windows-1252 from an old client
  };
  for (const auto& c : cases) EXPECT_EQ(ShownEventLine(c.line, "alice", false), c.shown) << c.line;
}

TEST(ShownLines, SendersInColourAndOnesOwnNameInBold) {
  const std::string bob = ShownEventLine("IncomingIM\tbob\thi", "alice", true);
  // The digit after 3 is left open, because the colour depends on the name.
  EXPECT_EQ(bob.rfind("\033[3", 0), 0u) << bob;
  EXPECT_NE(bob.find("bob\033[0m: hi"), std::string::npos) << bob;
  // The colour sequence takes 5 bytes, so replace(5, 4, ...) swaps the name "B ob" for "bob" and
  // leaves the colour as it was. The two are equal only if case and spaces do not affect the
  // choice.
  EXPECT_EQ(Coloured("bob", false, true), Coloured("B ob", false, true).replace(5, 4, "bob"));  // same colour
  EXPECT_EQ(ShownEventLine("IncomingChatMessage\t1\talice\thi", "alice", true), "[room 1] \033[1malice\033[0m: hi");
  EXPECT_EQ(ShownOwnMessage("alice", "bob", "hi", false), "alice -> bob: hi");
  EXPECT_TRUE(ColourWanted("xterm-256color", nullptr));
  EXPECT_TRUE(ColourWanted("xterm", ""));
  EXPECT_FALSE(ColourWanted("xterm", "1"));
  EXPECT_FALSE(ColourWanted("dumb", nullptr));
  EXPECT_FALSE(ColourWanted(nullptr, nullptr));
}

TEST(ShownLines, ClockIsHoursAndMinutes) {
  const std::string shown = ClockText(std::time(nullptr));
  // Only the shape is checked, since the time itself changes from run to run.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2], ':');
}

// Every command appears once, under the topic its place in the table gives.
TEST(GroupedHelp, EveryCommandOnceUnderItsTopic) {
  const std::string help = GroupedCommandHelp();
  std::set<std::string> seen;
  std::size_t topics = 0;
  std::size_t at = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos; at = end + 1, end = help.find('\n', at)) {
    const std::string line = help.substr(at, end - at);
    if (line.rfind("  /", 0) == 0) {
      // The name starts after the two spaces and the slash and ends at the next space: in "  /quit
      // now" that space is at 7, so 7 - 3 = 4 characters are taken.
      const std::string name = line.substr(3, line.find(' ', 3) - 3);
      EXPECT_TRUE(seen.insert(name).second) << name;
    } else {
      // Stops the test before a surplus heading could index past the end of the topics.
      ASSERT_LT(topics, CommandTopics().size());
      EXPECT_EQ(line, std::string(CommandTopics()[topics].title) + ":");
      ++topics;
    }
  }
  EXPECT_EQ(topics, CommandTopics().size());
  // Repeated names have failed above, so equal sizes mean that as many different commands are
  // listed as the table holds.
  EXPECT_EQ(seen.size(), ChatCommands().size());
  for (const auto& topic : CommandTopics()) EXPECT_NE(FindChatCommand(topic.first), nullptr) << topic.first;
}

}  // namespace
}  // namespace tolvane::app
