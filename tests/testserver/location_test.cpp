// 02,15 queries answered by 02,06 (or 02,01 when the user is not there).
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "account_steps.hpp"
#include "codec/snac.hpp"
#include "steps.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

const std::string kProfileMime = "text/x-aolrtf; charset=\"us-ascii\"";
const std::string kAwayMime = "text/aolrtf; charset=\"us-ascii\"";
const std::string kCaps = Hex("09 46 13 45 4C 7F 11 D1 82 22 44 45 53 54 00 00");

struct QueryCase {
  const char* label;
  std::uint32_t flags;
  std::vector<std::uint16_t> extra;  // TLVs after the user info block, in order
};

// Bob publishes a profile with his capabilities, then goes away, as in the
// capture; true once the server has taken both.
bool PublishProfileAndAway(RawClient& bos) {
  bos.SendSnac(codec::snac::kSetUserInfo, codec::MakeTLV(0x0001, kProfileMime) + codec::MakeTLV(0x0002, "<b>bob</b>") +
                                   codec::MakeTLV(0x0005, kCaps));
  bos.SendSnac(codec::snac::kSetUserInfo, codec::MakeTLV(0x0003, kAwayMime) + codec::MakeTLV(0x0004, "gone fishing"));
  return RoundTrip(bos);
}

class LocationTest : public ServerFixture, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(LocationTest, AnswersWhatTheFlagsAskFor) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  ASSERT_TRUE(PublishProfileAndAway(*bob.bos));

  alice.bos->SendSnac(codec::snac::kUserInfoQuery2, codec::NumToDWord(GetParam().flags) + codec::PrefixByteLen("Bob"),
                      0x216E0015);
  auto info = alice.bos->WaitSnac(codec::snac::kUserInfo);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Snac().requestId, 0x216E0015u);
  const std::string body = info->Body();
  const ParsedUser u = ParseUser(body);
  EXPECT_EQ(u.name, "bob");
  EXPECT_TRUE(u.tlvs.Get(0x0003).has_value()) << "sign-on time";
  EXPECT_TRUE(u.tlvs.Get(0x000F).has_value()) << "online seconds";
  EXPECT_EQ(u.tlvs.Get(0x000D), kCaps);
  const TlvList rest = TlvList::Parse(std::string_view(body).substr(u.end));
  EXPECT_EQ(rest.Types(), GetParam().extra);
  if (auto p = rest.Get(0x0002)) {
    EXPECT_EQ(*p, "<b>bob</b>");
  }
  if (auto m = rest.Get(0x0001)) {
    EXPECT_EQ(*m, kProfileMime);
  }
  if (auto a = rest.Get(0x0004)) {
    EXPECT_EQ(*a, "gone fishing");
  }
  if (auto m = rest.Get(0x0003)) {
    EXPECT_EQ(*m, kAwayMime);
  }
  if (auto c = rest.Get(0x0005)) {
    EXPECT_EQ(*c, kCaps);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, LocationTest,
    // 0x02 asks for the away message, 0x04 for the capabilities, which the
    // user info block carries already (as the real server answers).
    ::testing::Values(QueryCase{"Profile", 1, {0x0001, 0x0002}}, QueryCase{"Away", 2, {0x0003, 0x0004}},
                      QueryCase{"Capabilities", 4, {}},
                      QueryCase{"Full", 7, {0x0001, 0x0002, 0x0003, 0x0004}}),
    [](const auto& info) { return std::string(info.param.label); });

// The same three queries the capture holds, after the same changes (bob
// publishes a profile and goes away): what follows the user info block is
// what the real server put there.
TEST_F(ServerFixture, QueriesAreAnsweredWithTheTlvsOfTheRealServer) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  ASSERT_TRUE(PublishProfileAndAway(*bob.bos));

  struct Case {
    const char* label;
    std::uint32_t flags;
  };
  for (const Case& k : {Case{"alice asks for bob's profile", 1}, Case{"alice asks for bob's away message", 4},
                        Case{"alice asks for bob's full information", 7}}) {
    SCOPED_TRACE(k.label);
    const std::string captured = CapturedSnac("bos:alice", k.label, codec::snac::kUserInfo);
    ASSERT_GT(captured.size(), codec::kSnacHeaderSize);
    const std::string realBody = captured.substr(codec::kSnacHeaderSize);
    const std::vector<std::uint16_t> real =
        TlvList::Parse(std::string_view(realBody).substr(ParseUser(realBody).end)).Types();

    alice.bos->SendSnac(codec::snac::kUserInfoQuery2, codec::NumToDWord(k.flags) + codec::PrefixByteLen("bob"),
                        0x216E0015);
    auto info = alice.bos->WaitSnac(codec::snac::kUserInfo);
    ASSERT_TRUE(info.has_value());
    const std::string body = info->Body();
    EXPECT_EQ(TlvList::Parse(std::string_view(body).substr(ParseUser(body).end)).Types(), real);
  }
}

TEST_F(ServerFixture, QueryForSomeoneOfflineIsAnError) {
  SignedOn alice = Alice();
  ASSERT_NE(alice.bos, nullptr);
  for (const char* name : {"bob", "carol"}) {
    alice.bos->SendSnac(codec::snac::kUserInfoQuery2, codec::NumToDWord(1) + codec::PrefixByteLen(name), 0x216E0015);
    auto err = alice.bos->WaitSnac(codec::snac::kLocationError);
    ASSERT_TRUE(err.has_value()) << name;
    EXPECT_EQ(err->Body(), Hex("00 04"));
  }
}

}  // namespace
}  // namespace tolvane::testserver::testing
