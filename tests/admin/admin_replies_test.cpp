#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "support/admin_flow.hpp"
#include "support/engine_harness.hpp"
#include "support/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string AdminSnac(codec::SnacId reply, int permissions, const std::vector<std::string>& tlvs) {
  std::string body = codec::IntToWord(permissions) + codec::IntToWord(static_cast<int>(tlvs.size()));
  for (const std::string& t : tlvs) body += t;
  return Snac(reply, body);
}

// An engine signed on at index 1 whose administration connection at index 2
// was opened for the request that call made, up to and including its
// request.
struct AdminSession {
  void Open(const std::function<void(Tolvane&)>& call) {
    h.Connect(1);
    call(h.engine());
    h.TakeSnacs(1);
    ASSERT_EQ(OpenService(h, 2, AdminCapture()).size(), 3u);
    h.TakeEvents();
  }
  bool Closed() {
    const std::vector<SentFrame> frames = h.TakeFrames(2);
    const bool closingFrame = !frames.empty() && frames.back().channel == 4;
    return closingFrame && h.net().At(2) == nullptr;
  }
  EngineHarness h;
};

class AdminRepliesTest : public ::testing::Test, protected AdminSession {};

struct InfoCase {
  const char* what;
  int asked;
  std::string reply;  // a whole frame or a SNAC
  bool isFrame;
  std::vector<std::string> events;
};

// Each answer closes its administration connection; a TLV that is there but
// empty (an account without an e-mail address) is reported empty, under the
// type asked for, so a host waiting for it does not wait forever.
TEST_F(AdminRepliesTest, AccountInformationIsReportedAndCloses) {
  const std::vector<CapturedFrame> captured =
      FindFrames("admin", "formatted name, e-mail, registration status", codec::snac::kAccountInfoReply);
  ASSERT_EQ(captured.size(), 3u);
  const std::vector<InfoCase> cases = {
      {"captured: formatted name", 1, captured[0].bytes, true, {"IncomingAccountInfo\talice\t1"}},
      {"captured: an empty e-mail address", 2, captured[1].bytes, true, {"IncomingAccountInfo\t\t2"}},
      {"captured: registration status", 3, captured[2].bytes, true, {"IncomingAccountInfo\t3\t3"}},
      // Permissions 00 01 ahead of the count: a raw search for type 0x0001
      // would have read it as a formatted name.
      {"permissions ahead of the count", 2,
       AdminSnac(codec::snac::kAccountInfoReply, 0x0001, {codec::MakeTLV(0x0011, "a@b.c")}), false,
       {"IncomingAccountInfo\ta@b.c\t2"}},
      {"an empty name ahead of a status", 3,
       AdminSnac(codec::snac::kAccountInfoReply, 0x0003,
                 {codec::MakeTLV(0x0001, ""), codec::MakeTLV(0x0013, Hex("01 00"))}),
       false, {"IncomingAccountInfo\t256\t3"}},
      {"an empty e-mail TLV built by hand", 2,
       AdminSnac(codec::snac::kAccountInfoReply, 0x0003, {codec::MakeTLV(0x0011, "")}), false,
       {"IncomingAccountInfo\t\t2"}},
      {"no TLV at all", 1, AdminSnac(codec::snac::kAccountInfoReply, 0x0003, {}), false, {}},
      {"no body", 1, Snac(codec::snac::kAccountInfoReply), false, {}},
  };
  for (const InfoCase& c : cases) {
    AdminSession t;
    t.Open([&](Tolvane& e) { e.GetAccountInfo(c.asked); });
    if (c.isFrame)
      t.h.Deliver(2, c.reply);
    else
      t.h.DeliverSnac(2, c.reply);
    EXPECT_EQ(t.h.TakeEvents(), c.events) << c.what;
    EXPECT_TRUE(t.Closed()) << c.what;
  }
}

// A thousand requests in a row: each connection is closed after its answer,
// so the indexes are used again and the table never runs out.
TEST_F(AdminRepliesTest, ManyAccountInformationRequestsReuseTheirConnection) {
  h.Connect(1);
  const ServiceCapture capture = AdminCapture();
  for (int i = 0; i < 1100; ++i) {
    h.engine().GetAccountInfo(1);
    h.TakeSnacs(1);
    ASSERT_NO_FATAL_FAILURE(RedirectAndSetUp(h, 2, capture)) << i;
    h.Deliver(2, capture.rates.bytes);
    h.DeliverSnac(2, AdminSnac(codec::snac::kAccountInfoReply, 3, {codec::MakeTLV(0x0001, "alice")}));
    ASSERT_EQ(h.net().At(2), nullptr) << "request " << i << " left its connection open";
    ASSERT_EQ(h.net().HighestIndex(), 1) << i;
  }
}

struct ChangeCase {
  const char* what;
  std::function<void(Tolvane&)> call;
  std::string reply;  // a whole frame or a SNAC
  bool isFrame;
  std::vector<std::string> events;
};

TEST_F(AdminRepliesTest, ChangeRepliesReportAndClose) {
  const auto frame = [](const char* context) {
    return FindFrame("admin", context, codec::snac::kAccountChangeReply).bytes;
  };
  const std::vector<ChangeCase> cases = {
      {"captured: screen-name format change", [](Tolvane& t) { t.UpdateUserNameFormat("Al Ice"); },
       frame("screen-name format change"), true, {"AdminResult\t3\ttrue"}},
      {"captured: e-mail change", [](Tolvane& t) { t.UpdateEmail("alice@example.com"); }, frame("e-mail change"), true,
       {"AdminResult\t2\ttrue"}},
      {"captured: wrong old password", [](Tolvane& t) { t.UpdatePassword("wrong", "secret9"); },
       frame("wrong old password"), true, {"AdminError\t1\t2", "AdminResult\t1\tfalse"}},
      {"an eight-character name: its length word is no error code",
       [](Tolvane& t) { t.UpdateUserNameFormat("Ali Cebo"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0001, "Ali Cebo")}), false,
       {"AdminResult\t3\ttrue"}},
      {"an empty error code is a success", [](Tolvane& t) { t.UpdateRegStatus(2); },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0008, "")}), false, {"AdminResult\t5\ttrue"}},
      {"a refused e-mail change that names the web host fails", [](Tolvane& t) { t.UpdateEmail("a@b.c"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3,
                 {codec::MakeTLV(0x0008, Hex("00 01")), codec::MakeTLV(0x0004, "http://aim.aol.com/email")}),
       false, {"AdminError\t2\t1", "AdminResult\t2\tfalse"}},
      {"a refused e-mail change that does not name it succeeds", [](Tolvane& t) { t.UpdateEmail("a@b.c"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3,
                 {codec::MakeTLV(0x0008, Hex("00 01")), codec::MakeTLV(0x0004, "http://AIM.AOL.COM/email")}),
       false, {"AdminResult\t2\ttrue"}},
      {"the web host is a setting",
       [](Tolvane& t) {
         t.Settings().serviceWebHost = "www.example.org";
         t.UpdateEmail("a@b.c");
       },
       AdminSnac(codec::snac::kAccountChangeReply, 3,
                 {codec::MakeTLV(0x0008, Hex("00 01")), codec::MakeTLV(0x0004, "http://www.example.org/x")}),
       false, {"AdminError\t2\t1", "AdminResult\t2\tfalse"}},
      {"an error after an account-information request carries the last update's type",
       [](Tolvane& t) {
         t.UpdatePassword("a", "b");
         t.GetAccountInfo(1);
       },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0008, Hex("00 02"))}), false,
       {"AdminError\t1\t2", "AdminResult\t1\tfalse"}},
      {"the server's code is a word; a lone byte is taken as it is", [](Tolvane& t) { t.UpdatePassword("a", "b"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0008, Hex("01 23"))}), false,
       {"AdminError\t1\t291", "AdminResult\t1\tfalse"}},
      {"a one-byte code", [](Tolvane& t) { t.UpdateUserNameFormat("Al Ice"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0008, Hex("0b"))}), false,
       {"AdminError\t3\t11", "AdminResult\t3\tfalse"}},
  };
  for (const ChangeCase& c : cases) {
    AdminSession t;
    t.Open(c.call);
    if (c.isFrame)
      t.h.Deliver(2, c.reply);
    else
      t.h.DeliverSnac(2, c.reply);
    EXPECT_EQ(t.h.TakeEvents(), c.events) << c.what;
    EXPECT_TRUE(t.Closed()) << c.what;
  }
}

TEST_F(AdminRepliesTest, ErrorReplyClosesAndFails) {
  Open([](Tolvane& t) { t.UpdateEmail("a@b.c"); });
  h.DeliverSnac(2, Snac(codec::snac::kAdminError, Hex("00 0D")));
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre("RequestError\t2\t7\t0\t13\tRequest denied", "Error\tRequest denied", "AdminResult\t2\tfalse"));
  EXPECT_TRUE(Closed());
}

TEST_F(AdminRepliesTest, CapturedConfirmation) {
  Open([](Tolvane& t) { t.ConfirmAccount(); });
  h.Deliver(2, FindFrame("admin", "account confirmation", codec::snac::kConfirmReply).bytes);
  EXPECT_THAT(h.TakeEvents(), ElementsAre("AdminResult\t4\ttrue"));
  EXPECT_TRUE(Closed());
}

TEST_F(AdminRepliesTest, ConfirmationReplyForAnotherRequestIsIgnored) {
  Open([](Tolvane& t) { t.UpdateEmail("a@b.c"); });
  h.Deliver(2, FindFrame("admin", "account confirmation", codec::snac::kConfirmReply).bytes);
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  EXPECT_THAT(h.TakeFrames(2), IsEmpty());
  EXPECT_NE(h.net().At(2), nullptr);
}

TEST_F(AdminRepliesTest, ReplyWithoutARecordUsesTheCurrentType) {
  h.Connect(1);
  h.Connect(2);
  h.DeliverSnac(2, AdminSnac(codec::snac::kAccountChangeReply, 3, {}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("AdminResult\t0\ttrue"));
  EXPECT_TRUE(Closed());
}

TEST_F(AdminRepliesTest, AdministrationRepliesOnTheMainConnectionAreIgnored) {
  h.Connect(1);
  h.engine().UpdatePassword("a", "b");
  h.TakeSnacs(1);
  h.Deliver(1, FindFrame("admin", "wrong old password", codec::snac::kAccountChangeReply).bytes);
  h.Deliver(1, FindFrame("admin", "account confirmation", codec::snac::kConfirmReply).bytes);
  h.DeliverSnac(1, Snac(codec::snac::kAccountInfoReply, Hex("00 03 00 01") + codec::MakeTLV(0x0001, "alice")));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
