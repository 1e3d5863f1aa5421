// The server-stored list: edits acknowledged item by item, kept across
// logins in the server's layout, and presence following it.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "account_steps.hpp"
#include "codec/snac.hpp"
#include "steps.hpp"
#include "testserver/stored_list.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tolvane::testserver::testing {
namespace {

// One list entry as ParseList reads it. The strings are copies, so an Item stays usable after the
// SNAC body is gone.
struct Item {
  std::string name;
  std::uint16_t group, id, type;
  TlvList tlvs;
};

// The version starts at 0xFF so that the default reply List hands back when no answer came cannot
// pass for a list of version 0.
struct ListReply {
  std::uint8_t version = 0xFF;
  std::vector<Item> items;
  std::uint32_t time = 0;
};

// Reads the version byte, a count word, that many items and the change time as a double word. The
// items carry no overall length, so each field has to be read in this order for the next item to
// start in the right place.
ListReply ParseList(const std::string& body) {
  ListReply out;
  codec::ByteReader r(body);
  out.version = r.U8();
  const std::uint16_t count = r.U16();
  for (std::uint16_t i = 0; i < count; ++i) {
    Item item;
    item.name = std::string(r.WordLenString());
    item.group = r.U16();
    item.id = r.U16();
    item.type = r.U16();
    item.tlvs = TlvList::Parse(r.WordLenString());
    out.items.push_back(std::move(item));
  }
  out.time = r.U32();
  // Bytes left over mean that the count or one of the lengths did not match the content. The check
  // is not fatal, so the caller still gets what was read.
  EXPECT_TRUE(r.AtEnd());
  return out;
}

// Returns the first item matching both type and exact name, or nullptr. The type is needed because
// one name can be a buddy and a deny item at once. The pointer goes into list.items, so the list
// must outlive it and stay unchanged.
const Item* FindItem(const ListReply& list, std::uint16_t type, const std::string& name) {
  for (const Item& i : list.items) {
    if (i.type == type && i.name == name) return &i;
  }
  return nullptr;
}

// Joins the words with no count or separator: Ids({0, 0, 0}) is six zero bytes. The same form
// serves for the status words of an acknowledgement and for the member ids in a group's TLV
// 0x00C8.
std::string Ids(std::initializer_list<std::uint16_t> ids) {
  std::string out;
  for (std::uint16_t id : ids) out += codec::IntToWord(id);
  return out;
}

class SsiTest : public ServerFixture {
 protected:
  // Sends one edit and returns the acknowledgement's body, which holds one status word per item in
  // the SNAC. Without an acknowledgement it returns an empty string, so a comparison with Ids
  // fails as well. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  std::string Edit(RawClient& c, codec::SnacId edit, const std::string& items, std::uint32_t requestId) {
    c.SendSnac(edit, items, requestId);
    auto ack = c.WaitSnac(codec::snac::kStoredListAck);
    EXPECT_TRUE(ack.has_value());
    if (!ack) return {};
    // Ties the acknowledgement to this edit and not to an earlier one.
    EXPECT_EQ(ack->Snac().requestId, requestId);
    return ack->Body();
  }
  ListReply List(RawClient& c) {
    c.SendSnac(codec::snac::kStoredListRequest, "");
    auto list = c.WaitSnac(codec::snac::kStoredList);
    EXPECT_TRUE(list.has_value());
    return list ? ParseList(list->Body()) : ListReply{};
  }
};

TEST_F(SsiTest, EditsAreAcknowledgedPerItemAndKeptForTheNextLogin) {
  {
    // The block owns the first connection; leaving it destroys the client, so that the second
    // sign-on below starts from what the server kept.
    SignedOn alice = Alice();
    ASSERT_NE(alice.bos, nullptr);
    alice.bos->SendSnac(codec::snac::kStoredListEditStart, "");
    // One SNAC, three items: group, buddy in it, deny item.
    const std::string items = SsiItemBytes("Buddies", 0x0001, 0, 1, codec::MakeTLV(0x00C8, "")) +
                              SsiItemBytes("bob", 0x0001, 0x1234, 0) + SsiItemBytes("mallory", 0, 0x1BEA, 3);
    EXPECT_EQ(Edit(*alice.bos, codec::snac::kStoredListAdd, items, 0xABCD0008), Ids({0, 0, 0}));
    alice.bos->SendSnac(codec::snac::kStoredListEditEnd, "");

    struct Case {
      const char* what;
      codec::SnacId edit;
      std::string item;
      std::uint16_t status;
    };
    // The cases run in order against the list stored above. Five are refused and must leave
    // nothing behind; only the privacy item is added. "BOB" with a new id still counts as the
    // stored "bob", so the refusal there is about the name and not the id.
    const std::vector<Case> cases{
        {"same ids again", codec::snac::kStoredListAdd, SsiItemBytes("bob", 0x0001, 0x1234, 0), 0x0003},
        {"same buddy, other id", codec::snac::kStoredListAdd, SsiItemBytes("BOB", 0x0001, 0x2222, 0), 0x000A},
        {"buddy in a missing group", codec::snac::kStoredListAdd, SsiItemBytes("carol", 0x0009, 0x3333, 0), 0x000A},
        {"delete what is not there", codec::snac::kStoredListDelete, SsiItemBytes("carol", 0x0001, 0x4444, 0), 0x0002},
        {"update what is not there", codec::snac::kStoredListUpdate, SsiItemBytes("carol", 0x0001, 0x4444, 0), 0x0002},
        {"privacy item", codec::snac::kStoredListAdd, SsiItemBytes("", 0, 0x5426, 4, codec::MakeTLV(0x00CA, "\x04")),
         0x0000},
    };
    for (const Case& k : cases) EXPECT_EQ(Edit(*alice.bos, k.edit, k.item, 0x10), Ids({k.status})) << k.what;
  }
  // The server notices the closed connection in its own time, so this polls for up to 100 times 20
  // ms, about two seconds. Running out of tries is not itself a failure.
  for (int i = 0; i < 100 && Online("alice"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  SignedOn again = Alice();
  ASSERT_NE(again.bos, nullptr);
  const ListReply list = List(*again.bos);
  EXPECT_EQ(list.version, 0);
  EXPECT_NE(list.time, 0u);
  // What was stored and nothing else: the server makes no master group of
  // its own (the real server's list has none either).
  ASSERT_EQ(list.items.size(), 4u) << "group, buddy, deny, privacy";
  EXPECT_EQ(FindItem(list, 1, ""), nullptr);
  const Item* group = FindItem(list, 1, "Buddies");
  const Item* bob = FindItem(list, 0, "bob");
  const Item* mallory = FindItem(list, 3, "mallory");
  // Fatal, because the pointers are dereferenced below.
  ASSERT_TRUE(group && bob && mallory);
  // The client sent TLV 0x00C8 empty, so the id 0x1234 in it was put there by the server when bob
  // was added.
  EXPECT_EQ(group->tlvs.Get(0x00C8), Ids({0x1234}));
  EXPECT_EQ(bob->group, 0x0001);
  EXPECT_EQ(bob->id, 0x1234);
  EXPECT_EQ(mallory->id, 0x1BEA);
  // The server's order: items outside groups first, then the groups each with its buddies.
  const auto at = [&](const Item* i) { return i - list.items.data(); };
  EXPECT_LT(at(mallory), at(group));
  EXPECT_EQ(at(group) + 1, at(bob));

  // 13,05 with the client's copy up to date: 13,0F instead of the list.
  again.bos->SendSnac(codec::snac::kStoredListRequestIfChanged, codec::NumToDWord(list.time) + codec::IntToWord(4));
  EXPECT_TRUE(again.bos->WaitSnac(codec::snac::kStoredListUnchanged).has_value());
}

// The capture's edits (group Buddies, buddy bob in it, deny item mallory,
// one SNAC each), then the next sign-on's list: item for item the list
// the real server sent, its last-change time aside.
TEST_F(SsiTest, StoredListIsTheRealServersAfterTheSameEdits) {
  {
    SignedOn alice = Alice();
    ASSERT_NE(alice.bos, nullptr);
    // The group goes first because a buddy whose group does not exist yet is refused with 0x000A,
    // as the test above shows.
    for (const std::string& item : {SsiItemBytes("Buddies", 0x0001, 0, 1, codec::MakeTLV(0x00C8, "")),
                                    SsiItemBytes("bob", 0x0001, 0x1234, 0), SsiItemBytes("mallory", 0, 0x1BEA, 3)}) {
      EXPECT_EQ(Edit(*alice.bos, codec::snac::kStoredListAdd, item, 0x0008), Ids({0}));
    }
  }
  for (int i = 0; i < 100 && Online("alice"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SignedOn again = Alice();
  ASSERT_NE(again.bos, nullptr);
  // Asks directly instead of through List, since the raw bytes are compared here and not the
  // parsed items.
  again.bos->SendSnac(codec::snac::kStoredListRequest, "");
  auto list = again.bos->WaitSnac(codec::snac::kStoredList);
  ASSERT_TRUE(list.has_value());
  const std::string real = CapturedSnac("bos:alice", "alice signs on again: her stored list", codec::snac::kStoredList);
  // Makes sure the header and the four time bytes can be cut off; with a shorter string the size
  // subtraction below would wrap around.
  ASSERT_GT(real.size(), codec::kSnacHeaderSize + 4);
  const std::string body = list->Body();
  const std::string realBody = real.substr(codec::kSnacHeaderSize);
  ASSERT_GE(body.size(), 4u);
  // The last four bytes are the change time, which differs between runs. Hex keeps a mismatch
  // readable.
  EXPECT_EQ(codec::BinToHex(body.substr(0, body.size() - 4)),
            codec::BinToHex(realBody.substr(0, realBody.size() - 4)));
}

TEST_F(SsiTest, DeletingABuddyTakesItOutOfItsGroup) {
  // The buddies are stored before alice signs on, and the server picks their ids. The test
  // therefore reads the ids from the list instead of assuming them.
  server_.Run([](Server& s) {
    s.AddStoredBuddy("alice", "Friends", "bob");
    s.AddStoredBuddy("alice", "Friends", "carol");
  });
  SignedOn alice = Alice();
  ASSERT_NE(alice.bos, nullptr);
  const ListReply list = List(*alice.bos);
  const Item* bob = FindItem(list, 0, "bob");
  const Item* carol = FindItem(list, 0, "carol");
  ASSERT_TRUE(bob && carol);
  EXPECT_NE(bob->id, carol->id);
  const std::uint16_t carolId = carol->id;
  EXPECT_EQ(Edit(*alice.bos, codec::snac::kStoredListDelete, SsiItemBytes("bob", bob->group, bob->id, 0), 0x0A),
            Ids({0}));
  const ListReply after = List(*alice.bos);
  EXPECT_EQ(FindItem(after, 0, "bob"), nullptr);
  const Item* group = FindItem(after, 1, "Friends");
  ASSERT_NE(group, nullptr);
  // Only carol's id may remain: the client deleted bob's item alone and never sent an update of
  // the group.
  EXPECT_EQ(group->tlvs.Get(0x00C8), Ids({carolId}));
}

TEST_F(SsiTest, PresenceFollowsListEdits) {
  // Bob is online before alice adds him, so the arrival she sees below is caused by her edit and
  // not by his sign-on.
  SignedOn bob = Bob();
  SignedOn alice = Alice();
  ASSERT_NE(bob.bos, nullptr);
  ASSERT_NE(alice.bos, nullptr);
  const std::string group = SsiItemBytes("Buddies", 0x0007, 0, 1, codec::MakeTLV(0x00C8, ""));
  const std::string buddy = SsiItemBytes("bob", 0x0007, 0x0042, 0);
  // The group precedes its buddy within the SNAC, and both need status 0 before waiting for an
  // arrival makes sense.
  ASSERT_EQ(Edit(*alice.bos, codec::snac::kStoredListAdd, group + buddy, 1), Ids({0, 0}));
  auto arrived = alice.bos->WaitSnac(codec::snac::kBuddyArrived);
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(ParseUser(arrived->Body()).name, "bob");

  // Blocking bob by a deny item hides him; removing the buddy after that says nothing more.
  ASSERT_EQ(Edit(*alice.bos, codec::snac::kStoredListAdd, SsiItemBytes("bob", 0, 0x1BEA, 3), 2), Ids({0}));
  EXPECT_TRUE(alice.bos->WaitSnac(codec::snac::kBuddyDeparted).has_value());
  // Takes back the deny item while bob's buddy item is still stored, so he must be announced
  // again.
  ASSERT_EQ(Edit(*alice.bos, codec::snac::kStoredListDelete, SsiItemBytes("bob", 0, 0x1BEA, 3), 3), Ids({0}));
  EXPECT_TRUE(alice.bos->WaitSnac(codec::snac::kBuddyArrived).has_value());
}

// Who a list owner keeps out, by privacy mode.
TEST(StoredListPrivacy, BlocksByMode) {
  struct Case {
    std::optional<std::uint8_t> mode;  // nullopt: no privacy item
    bool blocksDenied, blocksBuddy, blocksPermitted, blocksStranger;
  };
  // Without a privacy item the outcome equals kDenySome: only the denied name is blocked.
  // kPermitSome shuts out even buddies, while kPermitBuddies shuts out the permitted name because
  // "friend" is not a buddy.
  const std::vector<Case> cases{
      {std::nullopt, true, false, false, false}, {ssi::kPermitAll, false, false, false, false},
      {ssi::kDenyAll, true, true, true, true},   {ssi::kPermitSome, true, true, false, true},
      {ssi::kDenySome, true, false, false, false}, {ssi::kPermitBuddies, true, false, true, true},
  };
  for (const Case& k : cases) {
    StoredList list;
    // Stored as "Bud Dy" but asked for as "buddy" below, so the lookup has to ignore case and
    // blanks.
    list.AddBuddy("Buddies", "Bud Dy", 1);
    list.AddDeny("mallory", 1);
    list.Add(SsiItem{"friend", 0, 0x0101, ssi::kPermit, ""}, 1);
    // The mode is the single value byte of TLV 0x00CA.
    if (k.mode) list.Add(SsiItem{"", 0, 0x5426, ssi::kPrivacy, codec::MakeTLV(0x00CA, std::string(1, char(*k.mode)))}, 1);
    // Used only in failure messages, where 0 stands for the row without a privacy item.
    const int mode = k.mode ? *k.mode : 0;
    EXPECT_EQ(list.Blocks("Mallory"), k.blocksDenied) << mode;
    EXPECT_EQ(list.Blocks("buddy"), k.blocksBuddy) << mode;
    EXPECT_EQ(list.Blocks("friend"), k.blocksPermitted) << mode;
    EXPECT_EQ(list.Blocks("stranger"), k.blocksStranger) << mode;
  }
}

}  // namespace
}  // namespace tolvane::testserver::testing
