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

// Writes the permissions word, the TLV count and then the TLVs, which must already be encoded. The
// count comes from the vector, so it matches what follows: permissions 3 with one TLV gives 00 03
// 00 01 and then that TLV.
std::string AdminSnac(codec::SnacId reply, int permissions, const std::vector<std::string>& tlvs) {
  std::string body = codec::IntToWord(permissions) + codec::IntToWord(static_cast<int>(tlvs.size()));
  for (const std::string& t : tlvs) body += t;
  return Snac(reply, body);
}

// An engine signed on at index 1 whose administration connection at index 2
// was opened for the request that call made, up to and including its
// request.
struct AdminSession {
  // The call must run after index 1 is connected and before the service is opened, because a
  // redirect is followed only for a service the engine has asked for.
  void Open(const std::function<void(Tolvane&)>& call) {
    h.Connect(1);
    call(h.engine());
    h.TakeSnacs(1);
    // A failed ASSERT returns from Open only; the calling test carries on, and its own
    // expectations then run against a half-open session.
    ASSERT_EQ(OpenService(h, 2, AdminCapture()).size(), 3u);
    // Drops what was reported during the set-up, so that the next TakeEvents holds the reply's
    // events alone.
    h.TakeEvents();
  }
  // True when the last frame sent on index 2 was on channel 4 and the connection is gone as well.
  // It takes the frames, so a second call finds none and returns false.
  bool Closed() {
    const std::vector<SentFrame> frames = h.TakeFrames(2);
    const bool closingFrame = !frames.empty() && frames.back().channel == 4;
    return closingFrame && h.net().At(2) == nullptr;
  }
  EngineHarness h;
};

// Inherits the session so that tests can use Open, Closed and h directly. The table-driven tests
// make a fresh AdminSession for each row instead, since a reply closes the connection it came on.
class AdminRepliesTest : public ::testing::Test, protected AdminSession {};

TEST_F(AdminRepliesTest, CapturedAccountInformation) {
  Open([](Tolvane& t) { t.GetAccountInfo(1); });
  for (const CapturedFrame& f :
       FindFrames("admin", "formatted name, e-mail, registration status", codec::snac::kAccountInfoReply))
    h.Deliver(2, f.bytes);
  // The e-mail reply holds an empty address and raises nothing.
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingAccountInfo\talice\t1", "IncomingAccountInfo\t3\t3"));
  EXPECT_THAT(h.TakeFrames(2), IsEmpty());
  EXPECT_NE(h.net().At(2), nullptr) << "the information connection stays open";
}

TEST_F(AdminRepliesTest, AccountInformationIsReadFromItsTlvs) {
  Open([](Tolvane& t) { t.GetAccountInfo(2); });
  // Permissions 00 01 ahead of the count: a raw search for type 0x0001
  // would have read it as a formatted name.
  h.DeliverSnac(2, AdminSnac(codec::snac::kAccountInfoReply, 0x0001, {codec::MakeTLV(0x0011, "a@b.c")}));
  h.DeliverSnac(2, AdminSnac(codec::snac::kAccountInfoReply, 0x0003,
                             {codec::MakeTLV(0x0001, ""), codec::MakeTLV(0x0013, Hex("01 00"))}));
  h.DeliverSnac(2, AdminSnac(codec::snac::kAccountInfoReply, 0x0003, {}));
  h.DeliverSnac(2, Snac(codec::snac::kAccountInfoReply));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingAccountInfo\ta@b.c\t2", "IncomingAccountInfo\t256\t3"));
}

// Holds one event, not a list, since a change reply must produce exactly one. Its first number
// follows the call: 1 for the password, 2 for the e-mail address, 3 for the name format, 5 for the
// registration status.
struct ChangeCase {
  const char* what;
  std::function<void(Tolvane&)> call;
  std::string reply;  // a whole frame or a SNAC
  bool isFrame;
  std::string event;
};

TEST_F(AdminRepliesTest, ChangeRepliesReportAndClose) {
  const auto frame = [](const char* context) {
    return FindFrame("admin", context, codec::snac::kAccountChangeReply).bytes;
  };
  // A reply fails on a non-empty error TLV 0x0008. An e-mail change with an error fails when the
  // URL in TLV 0x0004 contains the configured web host and succeeds when it does not; the match is
  // case-sensitive, so the same host in capitals counts as not named.
  const std::vector<ChangeCase> cases = {
      {"captured: screen-name format change", [](Tolvane& t) { t.UpdateUserNameFormat("Al Ice"); },
       frame("screen-name format change"), true, "AdminResult\t3\ttrue"},
      {"captured: e-mail change", [](Tolvane& t) { t.UpdateEmail("alice@example.com"); }, frame("e-mail change"), true,
       "AdminResult\t2\ttrue"},
      {"captured: wrong old password", [](Tolvane& t) { t.UpdatePassword("wrong", "secret9"); },
       frame("wrong old password"), true, "AdminResult\t1\tfalse"},
      {"an eight-character name: its length word is no error code",
       [](Tolvane& t) { t.UpdateUserNameFormat("Ali Cebo"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0001, "Ali Cebo")}), false,
       "AdminResult\t3\ttrue"},
      {"an empty error code is a success", [](Tolvane& t) { t.UpdateRegStatus(2); },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0008, "")}), false, "AdminResult\t5\ttrue"},
      {"a refused e-mail change that names the web host fails", [](Tolvane& t) { t.UpdateEmail("a@b.c"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3,
                 {codec::MakeTLV(0x0008, Hex("00 01")), codec::MakeTLV(0x0004, "http://aim.aol.com/email")}),
       false, "AdminResult\t2\tfalse"},
      {"a refused e-mail change that does not name it succeeds", [](Tolvane& t) { t.UpdateEmail("a@b.c"); },
       AdminSnac(codec::snac::kAccountChangeReply, 3,
                 {codec::MakeTLV(0x0008, Hex("00 01")), codec::MakeTLV(0x0004, "http://AIM.AOL.COM/email")}),
       false, "AdminResult\t2\ttrue"},
      {"the web host is a setting",
       [](Tolvane& t) {
         // Set before the request is made. Each row has its own engine, so the changed host does
         // not reach the other rows.
         t.Settings().serviceWebHost = "www.example.org";
         t.UpdateEmail("a@b.c");
       },
       AdminSnac(codec::snac::kAccountChangeReply, 3,
                 {codec::MakeTLV(0x0008, Hex("00 01")), codec::MakeTLV(0x0004, "http://www.example.org/x")}),
       false, "AdminResult\t2\tfalse"},
      {"an error after an account-information request carries the last update's type",
       [](Tolvane& t) {
         // The information request leaves the remembered update type alone, so the failure is
         // reported as type 1, the password change.
         t.UpdatePassword("a", "b");
         t.GetAccountInfo(1);
       },
       AdminSnac(codec::snac::kAccountChangeReply, 3, {codec::MakeTLV(0x0008, Hex("00 02"))}), false,
       "AdminResult\t1\tfalse"},
  };
  for (const ChangeCase& c : cases) {
    AdminSession t;
    t.Open(c.call);
    if (c.isFrame)
      t.h.Deliver(2, c.reply);
    else
      t.h.DeliverSnac(2, c.reply);
    EXPECT_THAT(t.h.TakeEvents(), ElementsAre(c.event)) << c.what;
    EXPECT_TRUE(t.Closed()) << c.what;
  }
}

TEST_F(AdminRepliesTest, ErrorReplyClosesAndFails) {
  Open([](Tolvane& t) { t.UpdateEmail("a@b.c"); });
  // The error reply gives two events in a fixed order: first the text for code 0D, then the failed
  // result with the type of the pending request, here 2.
  h.DeliverSnac(2, Snac(codec::snac::kAdminError, Hex("00 0D")));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("Error\tRequest denied", "AdminResult\t2\tfalse"));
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
  // The e-mail change is still waiting for its own answer, so a confirmation must neither report a
  // result nor close the connection.
  EXPECT_NE(h.net().At(2), nullptr);
}

TEST_F(AdminRepliesTest, ReplyWithoutARecordUsesTheCurrentType) {
  h.Connect(1);
  // Connected directly, without a request, so there is no record for index 2 and the type is still
  // 0. A reply with no TLVs has no error code and therefore counts as a success.
  h.Connect(2);
  h.DeliverSnac(2, AdminSnac(codec::snac::kAccountChangeReply, 3, {}));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("AdminResult\t0\ttrue"));
  EXPECT_TRUE(Closed());
}

TEST_F(AdminRepliesTest, AdministrationRepliesOnTheMainConnectionAreIgnored) {
  h.Connect(1);
  // Leaves a request pending, so that the replies are not ignored merely because nothing was
  // asked.
  h.engine().UpdatePassword("a", "b");
  // Takes the service request off the main connection; otherwise the check for no sent frames at
  // the end would find it.
  h.TakeSnacs(1);
  h.Deliver(1, FindFrame("admin", "wrong old password", codec::snac::kAccountChangeReply).bytes);
  h.Deliver(1, FindFrame("admin", "account confirmation", codec::snac::kConfirmReply).bytes);
  h.DeliverSnac(1, Snac(codec::snac::kAccountInfoReply, Hex("00 03 00 01") + codec::MakeTLV(0x0001, "alice")));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
