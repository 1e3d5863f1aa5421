// The stored list, account administration, e-mail search, directory
// information and directory search against the loopback server over real
// TCP.
#include "codec/tlv.hpp"
#include "support/e2e_session.hpp"
#include "testserver/registry.hpp"
#include "testserver/server.hpp"
#include "testserver/stored_list.hpp"
#include "testserver/world.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

using User = testing::E2eUser;

// The expected event line for a buddy list. Both parts hold CRLF line ends, so they go through
// EscapeBytes before being joined with the tabs that separate the event's fields.
std::string ListEvent(const std::string& buddies, const std::string& blocked) {
  return "IncomingBuddyList\t" + EscapeBytes(buddies) + "\t" + EscapeBytes(blocked);
}

class ListsAdminEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  // Administration requests and list edits in a row: faster than the real
  // classes allow (the stored-list class lets three go at once, then one
  // every 5.3 s), so the classes run a hundred times faster and the server
  // does not enforce them.
  static testserver::ServerOptions Options() {
    testserver::ServerOptions o;
    o.accounts = {{"alice", "secret1", "alice@example.com"},
                  {"Bob", "secret2", "bob@example.com"},
                  {"carol", "secret3", "carol@example.com"},
                  {"mallory", "secret4", "mallory@example.com"}};
    o.enforceRates = false;
    o.rateScale = 100;
    return o;
  }

  ListsAdminEndToEnd()
      : E2eSession(Options(),
               [](testserver::Server& s) {
                 s.AddStoredBuddy("alice", "Buddies", "Bob");
                 s.AddStoredBlock("alice", "mallory");
                 // A privacy item that another client made, under an id of
                 // its own.
                 s.GetWorld().FindAccount("alice")->list.Add(
                     testserver::SsiItem{"", 0, 0x0777, testserver::ssi::kPrivacy, codec::MakeTLV(0x00CA, "\x01")}, 1);
               }) {}

  // Reads a user's stored list on the server thread.
  bool ListOf(const std::string& user, const std::function<bool(const testserver::StoredList&)>& check) {
    // Starts as false, so an unknown user gives the same answer as a check that fails.
    bool result = false;
    // The callback writes result through a reference and the return below reads it, so this relies
    // on Run returning only after the callback has finished.
    server.Run([&](testserver::Server& s) {
      if (const testserver::AccountRecord* a = s.GetWorld().FindAccount(user)) result = check(a->list);
    });
    return result;
  }
  bool AliceList(const std::function<bool(const testserver::StoredList&)>& check) { return ListOf("alice", check); }
  bool ServerOffersService(std::uint16_t family) {
    // A port of 0 counts as the service not being offered.
    bool offered = false;
    server.Run([&](testserver::Server& s) { offered = s.ServicePort(family) != 0; });
    return offered;
  }
  bool ServerHandlesOnBos(codec::SnacId id) {
    bool handled = false;
    server.Run([&](testserver::Server& s) { handled = s.Handlers().FindBos(id) != nullptr; });
    return handled;
  }
};

// Follows alice's list through two sign-ons: the seeded list arrives, is edited, comes back
// edited, and then has blocks removed and added again. Each stage builds on the list the one
// before left behind.
TEST_F(ListsAdminEndToEnd, StoredListAtSignOnAndEdits) {
  User alice(io);
  SignOn(alice, "alice", "secret1", "alice");
  const std::string first = ListEvent("Group [Buddies]\r\nBob\r\n", "mallory\r\n");
  ASSERT_TRUE(RunUntilSeen(alice, 0, first)) << alice.Dump();

  // The group was stored as "Buddies" and is asked for in lower case, so the lookup has to ignore
  // case.
  const std::string group = alice.engine.GetGroupFlag("buddies");
  ASSERT_EQ(group.size(), 2u);
  // Alice has a single group, so the main group must be that one.
  EXPECT_EQ(alice.engine.GetMainGroupFlag(), group);
  std::uint16_t groupId = 0, bobItem = 0;
  // RemoveBuddy below needs the numeric group and item ids, which are read here from the server's
  // own copy of the list.
  ASSERT_TRUE(AliceList([&](const testserver::StoredList& list) {
    const testserver::SsiItem* g = list.FindGroup("Buddies");
    if (g == nullptr) return false;
    groupId = g->groupId;
    for (const testserver::SsiItem& i : list.Items())
      if (i.type == testserver::ssi::kBuddy && i.name == "Bob") bobItem = i.itemId;
    // Zero stands for "Bob not found", as bobItem starts at 0.
    return bobItem != 0;
  }));
  // The group flag is the group id as two raw bytes, high byte first: an id of 0x1234 would be the
  // bytes 0x12 and 0x34.
  const std::string serverGroup{static_cast<char>(groupId >> 8), static_cast<char>(groupId & 0xFF)};
  EXPECT_EQ(group, serverGroup);

  // The item id is passed as raw bytes with an explicit length of 2, so the string's size doesn't
  // depend on its content.
  alice.engine.AddBuddy("carol", group, std::string("\x12\x34", 2));
  // Two users blocked one after the other each get a deny item.
  alice.engine.BlockUser("eve12");
  alice.engine.BlockUser("zed99");
  alice.engine.RemoveBuddy("Bob", groupId, bobItem);
  alice.engine.SetPrivacy(2);
  // The edits travel over TCP, so the server's list is polled until all of them show at once.
  // Mallory's earlier block must survive them.
  EXPECT_TRUE(RunUntil([&] {
    return AliceList([](const testserver::StoredList& list) {
      return list.HasBuddy("carol") && !list.HasBuddy("Bob") && list.HasDeny("eve12") && list.HasDeny("zed99") &&
             list.HasDeny("mallory") && list.PrivacyMode() == testserver::ssi::kPermitBuddies;
    });
  })) << alice.Dump();
  // The privacy item was updated where it was, not duplicated.
  EXPECT_TRUE(AliceList([](const testserver::StoredList& list) {
    return std::count_if(list.Items().begin(), list.Items().end(), [](const testserver::SsiItem& i) {
             return i.type == testserver::ssi::kPrivacy;
           }) == 1;
  }));

  // The next sign-on brings the edited list, and activates it again.
  alice.engine.LogOff();
  // Taken before the second sign-on, so that only the list event it brings can match.
  std::size_t mark = alice.Mark();
  SignOn(alice, "alice", "secret1", "alice");
  // Blocked names are expected in the order they were added: mallory from the set-up, then eve12
  // and zed99.
  EXPECT_TRUE(RunUntilSeen(alice, mark,
                           ListEvent("Group [Buddies]\r\ncarol\r\n", "mallory\r\neve12\r\nzed99\r\n")))
      << alice.Dump();
  // The group keeps its id across sign-ons, so a flag fetched earlier stays valid.
  EXPECT_EQ(alice.engine.GetGroupFlag("Buddies"), group);

  // Unblocking one leaves the others; mallory's item came from another
  // client, under an id the server chose.
  alice.engine.UnblockUser("eve12");
  alice.engine.UnblockUser("mallory");
  EXPECT_TRUE(RunUntil([&] {
    return AliceList([](const testserver::StoredList& l) {
      return !l.HasDeny("eve12") && !l.HasDeny("mallory") && l.HasDeny("zed99");
    });
  })) << alice.Dump();

  // Blocked again in the same login, eve gets a new item.
  alice.engine.BlockUser("eve12");
  // zed99 is checked again because the new item for eve12 must not take the place of the one
  // already there.
  EXPECT_TRUE(RunUntil([&] {
    return AliceList([](const testserver::StoredList& l) { return l.HasDeny("eve12") && l.HasDeny("zed99"); });
  })) << alice.Dump();
}

TEST_F(ListsAdminEndToEnd, SetPrivacyOnAnAccountWithoutAPrivacyItem) {
  User carol(io);
  SignOn(carol, "carol", "secret3", "carol");
  // An empty stored list is still reported, with both fields empty.
  ASSERT_TRUE(RunUntilSeen(carol, 0, ListEvent("", ""))) << carol.Dump();
  ASSERT_FALSE(ListOf("carol", [](const testserver::StoredList& l) {
    return std::any_of(l.Items().begin(), l.Items().end(),
                       [](const testserver::SsiItem& i) { return i.type == testserver::ssi::kPrivacy; });
  })) << "the account is expected to start without a privacy item";

  // The first call adds the item, the second updates it.
  const auto modeIs = [&](std::uint8_t mode) {
    // Reads the list on the server again and again until the mode matches, as SetPrivacy gives no
    // event that this test waits for.
    return RunUntil([&] {
      return ListOf("carol", [&](const testserver::StoredList& l) { return l.PrivacyMode() == mode; });
    });
  };
  carol.engine.SetPrivacy(2);
  EXPECT_TRUE(modeIs(testserver::ssi::kPermitBuddies)) << carol.Dump();
  carol.engine.SetPrivacy(3);
  EXPECT_TRUE(modeIs(testserver::ssi::kDenyAll)) << carol.Dump();
}

// Runs the administration calls one by one on a single sign-on, then signs on again to show that
// the new name and password were kept.
TEST_F(ListsAdminEndToEnd, AccountAdministration) {
  // Checked first, so that a server without the service fails with this message instead of at each
  // step below.
  ASSERT_TRUE(ServerOffersService(0x0007)) << "the loopback server must offer the administration service (family 0x0007)";
  User alice(io);
  SignOn(alice, "alice", "secret1", "alice");

  struct Step {
    std::function<void()> call;
    std::string event;
  };
  // The order matters, since the steps share one account. GetAccountInfo(3) answers 3 at first and
  // 2 only after UpdateRegStatus(2), and the wrong old password is tried while "secret1" still
  // holds. The first field of AdminResult tells what was changed: 1 password, 2 e-mail, 3 name
  // format, 4 confirmation, 5 registration status. "Bob" is refused because it is another name and
  // not a new spelling of alice.
  const std::vector<Step> steps = {
      {[&] { alice.engine.GetAccountInfo(1); }, "IncomingAccountInfo\talice\t1"},
      {[&] { alice.engine.GetAccountInfo(2); }, "IncomingAccountInfo\talice@example.com\t2"},
      {[&] { alice.engine.GetAccountInfo(3); }, "IncomingAccountInfo\t3\t3"},
      {[&] { alice.engine.UpdateUserNameFormat("Al Ice"); }, "AdminResult\t3\ttrue"},
      {[&] { alice.engine.UpdateUserNameFormat("Bob"); }, "AdminResult\t3\tfalse"},
      {[&] { alice.engine.UpdateEmail("not an address"); }, "AdminResult\t2\tfalse"},
      {[&] { alice.engine.UpdateEmail("al@example.org"); }, "AdminResult\t2\ttrue"},
      {[&] { alice.engine.UpdatePassword("wrong", "secret9"); }, "AdminResult\t1\tfalse"},
      {[&] { alice.engine.UpdatePassword("secret1", "secret9"); }, "AdminResult\t1\ttrue"},
      {[&] { alice.engine.UpdateRegStatus(2); }, "AdminResult\t5\ttrue"},
      {[&] { alice.engine.GetAccountInfo(3); }, "IncomingAccountInfo\t2\t3"},
      {[&] { alice.engine.ConfirmAccount(); }, "AdminResult\t4\ttrue"},
  };
  for (const Step& s : steps) {
    // Marked before the call, so an equal event from an earlier step, such as another AdminResult,
    // can't satisfy this one. The wait then ends before the next call is made.
    const std::size_t mark = alice.Mark();
    s.call();
    EXPECT_TRUE(RunUntilSeen(alice, mark, s.event)) << s.event << "\n" << alice.Dump();
  }

  // The changes hold for the next sign-on.
  alice.engine.LogOff();
  // A separate user starts with an empty engine, so what it sees comes from the server. It signs
  // on as "alice" with the new password and expects the new spelling "Al Ice".
  User again(io);
  SignOn(again, "alice", "secret9", "Al Ice");
}

// Passwords go out in fields of their own: ':' in either is just a character.
TEST_F(ListsAdminEndToEnd, APasswordHoldingAColonCanBeChangedAndUsed) {
  ASSERT_TRUE(ServerOffersService(0x0007));
  User alice(io);
  SignOn(alice, "alice", "secret1", "alice");
  std::size_t mark = alice.Mark();
  alice.engine.UpdatePassword("secret1", "new:pass:");
  ASSERT_TRUE(RunUntilSeen(alice, mark, "AdminResult\t1\ttrue")) << alice.Dump();
  mark = alice.Mark();
  alice.engine.UpdatePassword("new:pass:", "s:3");
  ASSERT_TRUE(RunUntilSeen(alice, mark, "AdminResult\t1\ttrue")) << alice.Dump();
  alice.engine.LogOff();
  User again(io);
  SignOn(again, "alice", "s:3", "alice");
}

TEST_F(ListsAdminEndToEnd, EmailSearchAndDirectoryInformation) {
  ASSERT_TRUE(ServerHandlesOnBos(codec::snac::kFindByEmail))
      << "the loopback server must answer searches by e-mail (0A,02)";
  ASSERT_TRUE(ServerHandlesOnBos(codec::snac::kDirectoryInfoQuery))
      << "the loopback server must answer directory information requests (02,0B)";
  User alice(io);
  SignOn(alice, "alice", "secret1", "alice");

  std::size_t mark = alice.Mark();
  // The account holds the address in lower case, so the search ignores case, while the event
  // repeats the address as it was typed.
  alice.engine.FindByEmail("BOB@example.com");
  EXPECT_TRUE(RunUntilSeen(alice, mark, "IncomingUserNamesOnEmail\tBOB@example.com\tBob\\x0D\\x0A\t1"))
      << alice.Dump();
  mark = alice.Mark();
  alice.engine.FindByEmail("nobody@example.com");
  // A search without a match still gives the same kind of event, with ERR in both text fields and
  // a count of 0.
  EXPECT_TRUE(RunUntilSeen(alice, mark, "IncomingUserNamesOnEmail\tERR\tERR\t0")) << alice.Dump();

  // The two empty fields must come back as empty fields between tabs, so that the later ones keep
  // their places.
  alice.engine.SetDirectoryInfo("Alice", "Smith", "", "", "us", "CA", "Oakland", "ally", "94601", "1 Main St");
  mark = alice.Mark();
  alice.engine.SendDirectoryInfoRequest("alice");
  EXPECT_TRUE(RunUntilSeen(
      alice, mark,
      "IncomingDirectoryInfo\talice\tAlice\tSmith\t\t\tus\tCA\tOakland\tally\t94601\t1 Main St"))
      << alice.Dump();
}

TEST_F(ListsAdminEndToEnd, DirectorySearch) {
  ASSERT_TRUE(ServerOffersService(0x000F)) << "the loopback server must offer the directory search service (family 0x000F)";
  ASSERT_TRUE(ServerHandlesOnBos(codec::snac::kSetDirectoryInfo))
      << "the loopback server must take directory information (02,09)";
  User alice(io), bob(io);
  // Bob signs on and stores his directory entry before alice searches, as the searches below look
  // for it.
  SignOn(bob, "bob", "secret2", "Bob");
  bob.engine.SetDirectoryInfo("Robert", "Jones", "", "", "us", "OH", "Cleveland", "", "", "");
  SignOn(alice, "alice", "secret1", "alice");

  std::size_t mark = alice.Mark();
  // Only the first name is filled in; the empty fields don't narrow the search. "robert" must find
  // the stored "Robert".
  alice.engine.FindByInformation("robert", "", "", "", "", "", "", "", "", "");
  EXPECT_TRUE(RunUntilSeen(alice, mark, "IncomingUsersFound\tBob\\x0D\\x0A")) << alice.Dump();
  // The search connection stays open and takes the next search of its kind.
  mark = alice.Mark();
  alice.engine.FindByInformation("Nobody", "", "", "", "", "", "", "", "", "");
  EXPECT_TRUE(RunUntilSeen(alice, mark, "IncomingNoUsersFound")) << alice.Dump();
  mark = alice.Mark();
  // Of the fields bob stored, only the city holds this word, so the keyword match has to cover the
  // city and ignore case.
  alice.engine.FindByInterest("cleveland");
  EXPECT_TRUE(RunUntilSeen(alice, mark, "IncomingUsersFound\tBob\\x0D\\x0A")) << alice.Dump();
}

}  // namespace
}  // namespace tolvane
