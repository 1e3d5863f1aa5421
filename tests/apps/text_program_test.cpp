// `tolvane chat --text utf8|bytes`: the text mode it runs the engine in and
// the way its event lines write texts, chosen by the option or by the
// locale's charset; typed commands carry UTF-8.
#include "apps/child_process.hpp"
#include "apps/demo_user.hpp"
#include "apps/program_args.hpp"
#include "apps/program_rig.hpp"
#include "apps/text_locale.hpp"

#include "testserver/server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
using app::DemoUser;
using ::testing::HasSubstr;

TEST(TextLocale, TheCharsetIsTheNamesPartAfterItsDot) {
  struct Case {
    const char* name;
    bool utf8;
  } cases[] = {{"C.UTF-8", true},     {"en_US.utf8", true}, {"de_DE.UTF-8@euro", true}, {"fr_FR.Utf-8", true},
               {"C", false},          {"POSIX", false},     {"en_US.ISO-8859-1", false}, {"UTF-8", false},
               {"ja_JP.eucJP", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(app::LocaleNameIsUtf8(c.name), c.utf8) << c.name;
}

TEST(TextLocale, TheOptionAndItsDefault) {
  auto parse = [](std::vector<std::string> more) {
    std::vector<std::string> words = {"tolvane", "chat", "--server", "127.0.0.1", "--user", "alice"};
    words.insert(words.end(), more.begin(), more.end());
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    return app::ParseProgramArgs(static_cast<int>(argv.size()), argv.data(), out, err);
  };
  EXPECT_EQ(parse({"--text", "utf8"}).chat.text, TextEncoding::Utf8);
  EXPECT_EQ(parse({"--text", "bytes"}).chat.text, TextEncoding::Bytes);
  EXPECT_EQ(parse({"--text", "latin1"}).exitStatus, 2);
  EXPECT_EQ(parse({}).chat.text, app::LocaleCharsetIsUtf8() ? TextEncoding::Utf8 : TextEncoding::Bytes);
}

class TextProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string address = server.Address();
    const int port = server.AuthPort();
    bob.Call([&](Tolvane& t) { t.Login(bob.Name(), bob.Password(), address, port); });
    bob.Expect({"LoggedIn", "bob"}, 10s);
    ASSERT_TRUE(app::WaitUntilOnline(server, "bob", 10s));
  }
  // alice in the program, with the environment's locale and more options.
  std::unique_ptr<ChildProcess> Alice(const std::string& locale, std::vector<std::string> more = {}) {
    auto alice = std::make_unique<ChildProcess>(
        TOLVANE_PROGRAM, ChatArgs(server, "alice", more),
        std::map<std::string, std::string>{{"TOLVANE_PASSWORD", "Wonder1and"}, {"LC_ALL", locale}});
    alice->Write("/waitfor LoggedIn\n");
    EXPECT_TRUE(alice->ReadUntil("LoggedIn\talice", kLineTimeout)) << alice->Stderr();
    EXPECT_TRUE(app::WaitUntilOnline(server, "alice", 10s));
    return alice;
  }
  testserver::ServerThread server{TwoAccounts()};
  DemoUser bob{"bob", "Bu1lder", /*print=*/false};
};

// What bob sends: Latin-1, the BMP, an emoji, a TAB and a backslash.
const std::string kFromBob = "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\tand \\ <b>x</b>";

TEST_F(TextProgram, AUtf8LocalePrintsUtf8AndSendsWhatIsTyped) {
  auto alice = Alice("C.UTF-8");
  bob.Call([](Tolvane& t) { t.SendICBMMessage("alice", kFromBob); });
  ASSERT_TRUE(alice->ReadUntil("IncomingMessage\t", kLineTimeout)) << alice->Stderr();
  const auto& lines = alice->Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "IncomingIM\tbob\tcaf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\\x09and \\\\ <b>x</b>");
  // The plain text; the server asks for typing notifications.
  EXPECT_EQ(lines.back(),
            "IncomingMessage\tbob\tcaf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\\x09and \\\\ x\t2\ttyping");

  // Typed text is UTF-8; text that is not is refused with the reason, and
  // the session goes on.
  alice->Write("/msg bob caf\xE9\n/msg bob na\xC3\xAFve \xF0\x9F\x98\x80\n");
  bob.Expect({"IncomingIM", "alice", "na\\xC3\\xAFve \\xF0\\x9F\\x98\\x80"}, 10s);
  alice->Write("/quit\n");
  ASSERT_EQ(alice->WaitExit(kExitTimeout), 0) << alice->Stderr();
  EXPECT_THAT(alice->Stderr(), HasSubstr("invalid UTF-8 at byte 3"));
}

TEST_F(TextProgram, BytesShowWhatTheWireCarried) {
  // The C locale picks bytes: bob's UCS-2BE text as it came.
  auto alice = Alice("C");
  bob.Call([](Tolvane& t) { t.SendICBMMessage("alice", "\xC3\xA9\xE2\x9C\x93"); });
  ASSERT_TRUE(alice->ReadUntil("IncomingIM\t", kLineTimeout)) << alice->Stderr();
  EXPECT_EQ(alice->Lines().back(), "IncomingIM\tbob\t\\x00\\xE9'\\x13");
  // Typed bytes go as they are.
  alice->Write("/msg bob caf\xE9\n/quit\n");
  bob.Expect({"IncomingIM", "alice", "caf\\xC3\\xA9"}, 10s);  // bob reads the Latin-1 under ASCII
  ASSERT_EQ(alice->WaitExit(kExitTimeout), 0) << alice->Stderr();
}

TEST_F(TextProgram, TheOptionWinsOverTheLocale) {
  auto alice = Alice("C", {"--text", "utf8"});
  bob.Call([](Tolvane& t) { t.SendICBMMessage("alice", "\xC3\xA9\xE2\x9C\x93"); });
  ASSERT_TRUE(alice->ReadUntil("IncomingIM\t", kLineTimeout)) << alice->Stderr();
  EXPECT_EQ(alice->Lines().back(), "IncomingIM\tbob\t\xC3\xA9\xE2\x9C\x93");
  alice->Write("/quit\n");
  ASSERT_EQ(alice->WaitExit(kExitTimeout), 0) << alice->Stderr();
}

}  // namespace
}  // namespace tolvane::testing
