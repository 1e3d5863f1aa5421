// Search by e-mail address on the main service connection (0A,02) over
// real loopback TCP.
#include "account_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

// Alice signs on before every test, and her main connection carries the searches. The account
// table is fixed by Options() before the server starts, so each expected result below can be read
// off those four entries.
class EmailLookupTest : public ServerFixture {
 protected:
  EmailLookupTest() : ServerFixture(Options()) {}

  static ServerOptions Options() {
    ServerOptions o;
    // Bob and dave share one address that differs only in letter case, so one search has to give
    // two names. Erin's empty address is there for the empty search.
    o.accounts = {{"Al Ice", "secret1", "alice@example.com"},
                  {"bob", "secret2", "Family@Example.net"},
                  {"dave", "secret4", "family@example.net"},
                  {"erin", "secret5", ""}};
    return o;
  }

  void SetUp() override {
    alice_ = Alice();
    ASSERT_NE(alice_.bos, nullptr);
  }

  // Returns whichever comes first, the result or the error, so a test can tell a miss from
  // silence. Other frames are dropped without going to Skipped(), and the request id is left for
  // the caller to check. Gives nullopt when the connection closes, a wait runs out or 100 frames
  // pass.
  std::optional<Frame> Lookup(const std::string& address, std::uint32_t requestId = 0x00000002) {
    alice_.bos->SendSnac(codec::snac::kFindByEmail, address, requestId);
    for (int frames = 0; frames < 100; ++frames) {
      auto f = alice_.bos->Next();
      if (!f) return std::nullopt;
      if (f->IsSnac(codec::snac::kFindByEmailReply) || f->IsSnac(codec::snac::kUserLookupError)) return f;
    }
    return std::nullopt;
  }

  SignedOn alice_;
};

TEST_F(EmailLookupTest, FoundAndNotFoundAsTheRealServer) {
  // The whole SNAC is compared, header included, so the default request id of Lookup has to be the
  // one in the capture.
  auto found = Lookup("alice@example.com");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(codec::BinToHex(found->data),
            codec::BinToHex(CapturedSnac("bos:alice", "search by e-mail (found)", codec::snac::kFindByEmailReply)));

  auto missing = Lookup("nobody@example.com");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(codec::BinToHex(missing->data),
            codec::BinToHex(CapturedSnac("bos:alice", "search by e-mail (not found)", codec::snac::kUserLookupError)));
}

TEST_F(EmailLookupTest, EveryNameUnderTheAddress) {
  struct Case {
    std::string address;
    std::vector<std::string> names;  // empty: 0A,01 no match
  };
  // Letter case is ignored, but the rest must match in full: a bare domain or a trailing space
  // finds nobody.
  const std::vector<Case> cases = {
      {"ALICE@example.COM", {"Al Ice"}},
      {"family@example.net", {"bob", "dave"}},
      {"example.net", {}},
      {"alice@example.com ", {}},
      {"", {}},  // erin has no address: an empty one finds nobody
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto reply = Lookup(c.address, 0x0A0B0C0D);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Snac().requestId, 0x0A0B0C0Du);
    if (c.names.empty()) {
      EXPECT_TRUE(reply->IsSnac(codec::snac::kUserLookupError));
      EXPECT_EQ(codec::BinToHex(reply->Body()), "00 14");
      continue;
    }
    ASSERT_TRUE(reply->IsSnac(codec::snac::kFindByEmailReply));
    const TlvList tlvs = TlvList::Parse(reply->Body());
    // One TLV 0x0001 for each name and nothing else: two names give {1, 1}.
    EXPECT_EQ(tlvs.Types(), std::vector<std::uint16_t>(c.names.size(), 0x0001));
    std::vector<std::string> names;
    for (const auto& item : tlvs.items) names.push_back(item.second);
    // Order counts too: bob comes before dave, as in the account table.
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(EmailLookupTest, FindsTheAddressSetThroughTheAdministrationService) {
  SignedOn erin = SignOn(server_.Address(), server_.AuthPort(), "erin", "secret5");
  ASSERT_NE(erin.bos, nullptr);
  auto admin = OpenService(*erin.bos, 0x0007);
  ASSERT_NE(admin, nullptr);
  admin->SendSnac(codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0011, "erin@example.org"), 0x67240004);
  // The change and the search travel on different connections, so the reply is awaited first;
  // without it the search could overtake the change.
  ASSERT_TRUE(admin->WaitSnac(codec::snac::kAccountChangeReply).has_value());

  auto reply = Lookup("erin@example.org");
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->IsSnac(codec::snac::kFindByEmailReply));
  EXPECT_EQ(reply->Body(), codec::MakeTLV(0x0001, "erin"));
}

}  // namespace
}  // namespace tolvane::testserver::testing
