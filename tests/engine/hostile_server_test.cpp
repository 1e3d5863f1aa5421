// What a hostile or unusual server sends the engine: greetings in bulk,
// redirects nobody asked for, sender blocks of the screen name alone, the
// newest servers' 4-byte signoff, and a second Login over a live session.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "support/admin_flow.hpp"
#include "signon/setup_packets.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::testing {
namespace {

using codec::MakeTLV;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string MessageBlock(const std::string& text) {
  return Hex("05 01 00 03 01 01 02 01 01") + codec::IntToWord(4 + text.size()) + Hex("00 00 00 00") + text;
}

std::string FullUserBlock(const std::string& name) {
  return codec::PrefixByteLen(name) + Hex("00 00 00 01") + MakeTLV(0x0001, Hex("00 10"));
}

TEST(HostileServer, SenderBlockOfTheNameAloneStillDeliversTheMessage) {
  struct Case {
    const char* what;
    int index;
    std::string snac;
    std::vector<std::string> events;
  };
  const std::string cookie = Hex("11 22 33 44 55 66 77 88");
  const std::string roomInfo = MakeTLV(0x0005, MakeTLV(0x0001, "hi room") + MakeTLV(0x0002, "us-ascii"));
  const std::vector<Case> cases = {
      {"04,07: the whole block", 1,
       Snac(codec::snac::kIncomingMessage, cookie + Hex("00 01") + FullUserBlock("bob") + MakeTLV(2, MessageBlock("hi"))),
       {"IncomingIM\tbob\thi", "IncomingMessage\tbob\thi\t0\t-"}},
      {"04,07: the name alone, the message TLVs right after it", 1,
       Snac(codec::snac::kIncomingMessage,
            cookie + Hex("00 01") + codec::PrefixByteLen("bob") + MakeTLV(2, MessageBlock("hi"))),
       {"IncomingIM\tbob\thi", "IncomingMessage\tbob\thi\t0\t-"}},
      {"04,07: the name alone and nothing else", 1,
       Snac(codec::snac::kIncomingMessage, cookie + Hex("00 01") + codec::PrefixByteLen("bob")), {}},
      {"0E,06: the whole block", 3,
       Snac(codec::snac::kIncomingChatMessage,
            cookie + Hex("00 03") + MakeTLV(0x0003, FullUserBlock("bob")) + roomInfo),
       {"IncomingChatMessage\t3\tbob\thi room"}},
      {"0E,06: the name alone", 3,
       Snac(codec::snac::kIncomingChatMessage,
            cookie + Hex("00 03") + MakeTLV(0x0003, codec::PrefixByteLen("bob")) + roomInfo),
       {"IncomingChatMessage\t3\tbob\thi room"}},
      {"0E,06: a name longer than its TLV", 3,
       Snac(codec::snac::kIncomingChatMessage, cookie + Hex("00 03") + MakeTLV(0x0003, Hex("09") + "bob") + roomInfo),
       {}},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.Connect(1);
    h.Connect(3);
    h.DeliverSnac(c.index, c.snac);
    EXPECT_EQ(h.TakeEvents(), c.events) << c.what;
  }
}

// Many greetings in one read: only the first of a connection is answered;
// the password does not go out ten thousand times.
TEST(HostileServer, OnlyTheFirstGreetingOfAConnectionIsAnswered) {
  for (const bool md5 : {false, true}) {
    EngineHarness h;
    h.engine().MD5Login(md5);
    h.engine().Login("alice", "secret1", "127.0.0.1", 5190);
    h.net().CompleteConnect(0);
    std::string greetings;
    for (int i = 0; i < 10000; ++i) greetings += ServerFrame(1, Hex("00 00 00 01"), i + 1);
    h.Deliver(0, greetings);
    EXPECT_EQ(h.TakeFrames(0).size(), md5 ? 2u : 1u) << (md5 ? "md5" : "roasted");
  }
  EngineHarness h;
  h.Connect(1);
  std::string greetings;
  for (int i = 0; i < 1000; ++i) greetings += ServerFrame(1, Hex("00 00 00 01"), i + 1);
  h.Deliver(1, greetings);
  EXPECT_EQ(h.TakeFrames(1).size(), 1u) << "the main connection's cookie greeting";
}

// A redirect is followed only for a service the engine asked for and has not
// been given yet, and only when it names that service.
TEST(HostileServer, RedirectsAreFollowedOnlyWhenAsked) {
  const ServiceCapture admin = AdminCapture();
  {
    EngineHarness h;
    h.Connect(1);
    for (int i = 0; i < 3000; ++i) h.Deliver(1, admin.redirect.bytes);
    EXPECT_EQ(h.net().HighestIndex(), 1) << "unsolicited redirects opened connections";
  }
  {
    EngineHarness h;
    h.Connect(1);
    h.engine().GetAccountInfo(1);
    for (int i = 0; i < 3000; ++i) h.Deliver(1, admin.redirect.bytes);
    EXPECT_EQ(h.net().HighestIndex(), 2) << "one request, one connection";
  }
  {
    EngineHarness h;
    h.Connect(1);
    h.engine().FindByInterest("chess");  // a directory search: family 0x000F
    h.Deliver(1, admin.redirect.bytes);  // names family 0x0007
    EXPECT_EQ(h.net().HighestIndex(), 1) << "a redirect for another family";
  }
}

// A second Login without LogOff starts from empty tables: the search
// recorded in the old session is not sent on the new session's service
// connection, and the old session's ask is not followed.
TEST(HostileServer, LoginStartsFromEmptyRequestTable) {
  const CapturedFrame redirect = FindFrame("bos:alice", "directory search service", codec::snac::kServiceRedirect);
  EngineHarness h;
  h.Connect(1);
  h.engine().FindByInterest("chess");
  h.engine().Login("alice", "secret1", "127.0.0.1", 5190);
  h.net().CompleteConnect(0);
  h.Deliver(1, redirect.bytes);
  EXPECT_EQ(h.net().HighestIndex(), 1) << "the old session's ask was followed";

  h.engine().SendPacket(1, 2, signon::BuildServiceRequest(codec::family::kDirectory));
  h.Deliver(1, redirect.bytes);
  ASSERT_NE(h.net().At(2), nullptr);
  h.net().CompleteConnect(2);
  h.TakeFrames(2);
  h.DeliverSnac(2, Snac(codec::snac::kRateInfo));
  EXPECT_EQ(h.TakeSnacs(2), (std::vector<std::string>{signon::BuildRateAcknowledgement(), signon::BuildServiceClientReady()}))
      << "the old session's search went out";
}

// The newest servers end a session whose login had no TLV 0x004A with
// 2a 04 and a sequence number, without a length word, then close.
TEST(HostileServer, FourByteSignoffEndsTheSessionOnce) {
  const std::optional<std::string> text = ReadFixture("frames-newest.txt");
  ASSERT_TRUE(text.has_value()) << FixturePath("frames-newest.txt");
  std::string tail;
  bool inTail = false;
  std::size_t from = 0;
  while (from < text->size()) {
    std::size_t end = text->find('\n', from);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(from, end - from);
    from = end + 1;
    if (line.rfind("## ", 0) == 0) {
      inTail = line.find("[raw tail:") != std::string::npos;
    } else if (inTail && !line.empty()) {
      tail = Hex(line);
      break;
    }
  }
  ASSERT_EQ(tail, Hex("2a 04 00 71"));

  EngineHarness h;
  h.engine().Login("bob", "secret2", "127.0.0.1", 5190);
  h.Connect(1);
  h.Deliver(1, tail);
  EXPECT_THAT(h.TakeEvents(), IsEmpty()) << "four bytes are no frame yet";
  h.net().RemoteClose(1);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("LoggedOff\tbob", "ConnectionClosed\t1"));
  ASSERT_NE(h.net().At(1), nullptr);
  EXPECT_EQ(h.net().At(1)->PeekData(), "") << "the signoff was left waiting";
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
}

// A request sent later, once its service connection is ready, is built when
// it is called as well: what cannot go out throws to the caller, and nothing
// is asked for.
TEST(HostileServer, DeferredRequestsAreCheckedWhenCalled) {
  const std::string big(70000, 'x');
  const std::vector<std::pair<const char*, std::function<void(Tolvane&)>>> calls = {
      {"FindByInterest", [&](Tolvane& t) { t.FindByInterest(big); }},
      {"FindByInformation", [&](Tolvane& t) { t.FindByInformation(big, "", "", "", "", "", "", "", "", ""); }},
      {"JoinChat", [&](Tolvane& t) { t.JoinChat(big, 4); }},
      {"UpdatePassword", [&](Tolvane& t) { t.UpdatePassword("old", big); }},
      {"UpdateEmail", [&](Tolvane& t) { t.UpdateEmail(big); }},
      {"UpdateUserNameFormat", [&](Tolvane& t) { t.UpdateUserNameFormat(big); }},
  };
  for (const auto& [what, call] : calls) {
    EngineHarness h;
    h.Connect(1);
    EXPECT_ANY_THROW(call(h.engine())) << what;
    EXPECT_THAT(h.TakeSnacs(1), IsEmpty()) << what << " asked for a service";
  }
}

}  // namespace
}  // namespace tolvane::testing
