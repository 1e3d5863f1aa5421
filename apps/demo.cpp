/*
 * Plays a fixed conversation between two engines against a server started in this process, and
 * turns the outcome into an exit status. Script sends commands through DemoUser::Call and then
 * blocks in Expect until the matching event line arrives, so a step's effects are seen before the
 * next begins. Later steps rely on what earlier ones left behind: stored buddies, sign-on state
 * and event lines already taken. A wait that runs out throws StepFailed, which ends the script and
 * reaches RunDemo.
 */
#include "apps/demo.hpp"

#include "apps/buddy_groups.hpp"
#include "apps/demo_user.hpp"
#include "apps/exit_codes.hpp"
#include "apps/output.hpp"

#include "testserver/server.hpp"

#include <cstdio>
#include <optional>

namespace tolvane::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kSignOnTimeout = 10s;
// Bounds a single wait, not a whole step: the two waits in Messages may together take almost 10 s.
constexpr auto kStepTimeout = 5s;

const std::string kAliceProfile = "Alice: chess, tea and long walks.";
const std::string kBobProfile = "Bob: jazz records and bicycles.";
const std::string kBobAway = "Out to lunch, back at two.";
const std::string kRoom = "Tolvane Lounge";

class Script {
 public:
  Script(const DemoOptions& options, testserver::ServerThread& server, DemoUser& alice, DemoUser& bob)
      : options_(options), server_(server), alice_(alice), bob_(bob) {}

  // Throws StepFailed when a step does not happen in time.
  void Run() {
    // The order matters: SignOff needs the entry BobAddsAlice stores, and AwayAndProfiles expects
    // BuddyListArrives to have taken bob's first online notice.
    SignOn();
    BuddyListArrives();
    Messages();
    AwayAndProfiles();
    BobAddsAlice();
    ChatRoom();
    SignOff();
  }

 private:
  // Narration goes to standard error, apart from the event lines DemoUser prints on standard
  // output; quiet silences the narration but not those lines.
  void Step(const std::string& text) {
    if (!options_.quiet) {
      std::fprintf(stderr, "== %s\n", text.c_str());
      std::fflush(stderr);
    }
  }

  void SignOn() {
    const std::string address = server_.Address();
    const int port = server_.AuthPort();
    Step("alice signs on with the MD5 sign-on, bob with the roasted password");
    alice_.Call([&](Tolvane& t) {
      t.MD5Login(true);
      t.Login(alice_.Name(), alice_.Password(), address, port);
    });
    bob_.Call([&](Tolvane& t) {
      t.MD5Login(false);
      t.Login(bob_.Name(), bob_.Password(), address, port);
    });
    alice_.Expect({"LoggedIn", "alice"}, kSignOnTimeout);
    bob_.Expect({"LoggedIn", "bob"}, kSignOnTimeout);
    for (const auto* user : {&alice_, &bob_})
      if (!WaitUntilOnline(server_, user->Name(), kStepTimeout))
        throw StepFailed("the server does not count " + user->Name() + " as online");
  }

  void BuddyListArrives() {
    Step("alice's stored buddy list arrives: bob in the group Friends; bob is online");
    alice_.ExpectIf(
        "IncomingBuddyList",
        [](const Fields& f) {
          // The field is still escaped, so each CR LF is matched as the eight characters \x0D\x0A.
          // The size test comes first to keep f[1] in range.
          return f.size() > 1 && f[1].find("Group [Friends]\\x0D\\x0Abob\\x0D\\x0A") != std::string::npos;
        },
        "IncomingBuddyList listing bob in Friends", kStepTimeout);
    std::string flag;
    alice_.Call([&](Tolvane& t) { flag = t.GetGroupFlag("Friends"); });
    if (flag.size() != 2) throw StepFailed("alice's engine does not know the id of the group Friends");
    alice_.Expect({"BuddyUpdate", "bob", "1"}, kStepTimeout);
  }

  void Messages() {
    Step("alice and bob exchange instant messages");
    alice_.Call([](Tolvane& t) { t.SendICBMMessage("bob", "Hi Bob, it's Alice. Lunch today?"); });
    bob_.Expect({"IncomingIM", "alice", "Hi Bob, it's Alice. Lunch today?"}, kStepTimeout);
    bob_.Call([](Tolvane& t) { t.SendICBMMessage("alice", "Sure! Noon at the usual place."); });
    alice_.Expect({"IncomingIM", "bob", "Sure! Noon at the usual place."}, kStepTimeout);
  }

  void AwayAndProfiles() {
    Step("both publish a profile; bob goes away; each reads the other's information");
    alice_.Call([](Tolvane& t) { t.SetProfile(kAliceProfile); });
    bob_.Call([](Tolvane& t) {
      t.SetProfile(kBobProfile);
      t.SetAway(kBobAway);
    });
    // alice lists bob, so the server tells her when he goes away.
    alice_.Expect({"BuddyUpdate", "bob", "3"}, kStepTimeout);
    // Asked after the away notice, which shows that the server has handled SetAway; an earlier
    // request could return bob's information without the away text.
    alice_.Call([](Tolvane& t) { t.GetFullInfo("bob"); });
    alice_.Expect({"IncomingProfile", "bob", kBobProfile, kBobAway}, kStepTimeout);
    bob_.Call([](Tolvane& t) { t.GetFullInfo("alice"); });
    // The empty last field is checked too: alice has set no away text, and a line that carried one
    // would not match.
    bob_.Expect({"IncomingProfile", "alice", kAliceProfile, ""}, kStepTimeout);
    Step("bob comes back");
    // Taken before ReturnFromAway so that the new notice cannot be missed, while an older unread
    // "bob 1" cannot pass for it: with 9 lines recorded, the search starts at index 9.
    const std::size_t beforeReturn = alice_.Count();
    bob_.Call([](Tolvane& t) { t.ReturnFromAway(); });
    alice_.Expect({"BuddyUpdate", "bob", "1"}, kStepTimeout, beforeReturn);
  }

  void BobAddsAlice() {
    Step("bob, whose list is empty, stores a group Buddies and adds alice to it");
    std::optional<AddedBuddy> added;
    bob_.Call([&](Tolvane& t) { added = AddBuddyToGroup(t, "alice", "", createdGroups_, random_); });
    bob_.Expect({"BuddyUpdate", "alice", "1"}, kStepTimeout);
  }

  void ChatRoom() {
    Step("alice and bob meet in the chat room " + kRoom);
    alice_.Call([](Tolvane& t) { t.JoinChat(kRoom, 4); });
    // Fields 0 to 2 are the prefix and field 3 is the room's id. Each user's id is read from that
    // user's own event, as the script does not assume the two are equal. A missing field makes
    // at(3) throw, which RunDemo reports.
    const std::string aliceRoom = alice_.Expect({"ChatJoined", kRoom, "4"}, kStepTimeout).at(3);
    bob_.Call([](Tolvane& t) { t.JoinChat(kRoom, 4); });
    const std::string bobRoom = bob_.Expect({"ChatJoined", kRoom, "4"}, kStepTimeout).at(3);
    alice_.Expect({"ChatUpdate", aliceRoom, "bob", "true"}, kStepTimeout);
    bob_.Call([&](Tolvane& t) { t.SendChatMessage(std::stoi(bobRoom), "Hello, room!"); });
    alice_.Expect({"IncomingChatMessage", aliceRoom, "bob", "Hello, room!"}, kStepTimeout);
    alice_.Call([&](Tolvane& t) { t.SendChatMessage(std::stoi(aliceRoom), "Hi Bob, see you at noon."); });
    bob_.Expect({"IncomingChatMessage", bobRoom, "alice", "Hi Bob, see you at noon."}, kStepTimeout);
    Step("alice leaves the room");
    alice_.Call([&](Tolvane& t) { t.LeaveChat(std::stoi(aliceRoom)); });
    alice_.Expect({"ChatLeft", aliceRoom, "alice"}, kStepTimeout);
    bob_.Expect({"ChatUpdate", bobRoom, "alice", "false"}, kStepTimeout);
  }

  void SignOff() {
    Step("alice signs off, then bob");
    alice_.Call([](Tolvane& t) { t.LogOff(); });
    alice_.Expect({"LoggedOff", "alice"}, kStepTimeout);
    // bob lists alice (BobAddsAlice), so the server tells him she left.
    bob_.Expect({"BuddyUpdate", "alice", "2"}, kStepTimeout);
    bob_.Call([](Tolvane& t) { t.LogOff(); });
    bob_.Expect({"LoggedOff", "bob"}, kStepTimeout);
  }

  const DemoOptions& options_;
  testserver::ServerThread& server_;
  DemoUser& alice_;
  DemoUser& bob_;
  CreatedGroups createdGroups_;
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace

int RunDemo(const DemoOptions& options) {
  try {
    testserver::ServerOptions serverOptions;
    serverOptions.address = "127.0.0.1";
    // Port 0 lets the system pick a free port; SignOn asks AuthPort for the real one.
    serverOptions.authPort = 0;
    serverOptions.accounts = {{"alice", "secret1", "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
    // Stored before either user signs on, because BuddyListArrives expects bob in the list alice
    // receives.
    testserver::ServerThread server(serverOptions, [](testserver::Server& s) {
      s.AddStoredBuddy("alice", "Friends", "bob");
    });
    if (!options.quiet) {
      std::fprintf(stderr, "== loopback server on %s:%u (accounts alice and bob)\n", server.Address().c_str(),
                   static_cast<unsigned>(server.AuthPort()));
      std::fflush(stderr);
    }
    // Declared after the server so that both engine threads are joined before the server goes,
    // even when a step throws.
    DemoUser alice("alice", "secret1");
    DemoUser bob("bob", "secret2");
    Script(options, server, alice, bob).Run();
  } catch (const StepFailed& e) {
    PrintNote(std::string("demo failed: ") + e.what());
    return kExitFailure;
  } catch (const std::exception& e) {
    PrintNote(std::string("demo failed: ") + e.what());
    return kExitFailure;
  }
  if (!options.quiet) std::fputs("== demo complete\n", stderr);
  return kExitOk;
}

}  // namespace tolvane::app
