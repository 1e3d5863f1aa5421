// The administration service (family 0x0007) over real loopback TCP:
// account information, the four changes, confirmation and the errors, with
// the layouts the real server uses.
#include "account_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/world.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

constexpr std::uint16_t kAdmin = 0x0007;
// The three captured 07,03 answers share this label and are told apart by CapturedSnac's skip
// count.
const std::string kInfoLabel = "admin service: formatted name, e-mail, registration status";

// A 07,03 or 07,05 body: permissions word, TLV count, TLVs (read by count).
struct AdminReply {
  std::uint16_t permissions = 0;
  TlvList tlvs;
};

// Reads as many TLVs as the count says and then expects the end of the body, so a count that is
// too low fails the test as well as stray bytes do. For example 00 03 00 01 00 13 00 02 00 01
// gives permissions 3 and one TLV, 0x0013, holding 00 01.
AdminReply ReadAdminReply(const std::string& body) {
  codec::ByteReader r(body);
  AdminReply reply;
  reply.permissions = r.U16();
  const std::uint16_t count = r.U16();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t type = r.U16();
    reply.tlvs.items.emplace_back(type, std::string(r.WordLenString()));
  }
  EXPECT_TRUE(r.AtEnd()) << "bytes after the counted TLVs";
  return reply;
}

// Gives a test alice signed on with an administration connection already open, and bob's account
// for tests that need a second user. Both accounts start without an e-mail address, which is why
// untouched addresses are expected to read back as "".
class AdminServiceTest : public ServerFixture {
 protected:
  AdminServiceTest() : ServerFixture(Options()) {}

  // Static because it runs as an argument to the base constructor, before this object's own
  // members exist.
  static ServerOptions Options() {
    ServerOptions o;
    o.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
    return o;
  }

  // A failed ASSERT here makes GoogleTest skip the test body, so the tests use admin_ and
  // alice_.bos without checking them again.
  void SetUp() override {
    alice_ = Alice();
    ASSERT_NE(alice_.bos, nullptr);
    admin_ = OpenService(*alice_.bos, kAdmin, &families_);
    ASSERT_NE(admin_, nullptr);
  }

  // Sends the request with body and waits for the reply.
  std::optional<Frame> Ask(codec::SnacId request, const std::string& body, std::uint32_t requestId,
                           codec::SnacId reply) {
    // The wait goes by the SNAC id alone; a test that cares about the request id has to compare it
    // itself.
    admin_->SendSnac(request, body, requestId);
    return admin_->WaitSnac(reply);
  }

  // The value of one 07,02 answer.
  std::string Info(std::uint16_t type) {
    // A TLV with an empty value asks for that type. Each call is a new request, so it shows what
    // the server has stored, not what an earlier change reply echoed.
    auto reply = Ask(codec::snac::kAccountInfoRequest, codec::MakeTLV(type, ""), 0, codec::snac::kAccountInfoReply);
    if (!reply) {
      ADD_FAILURE() << "no 07,03 for TLV " << type;
      return {};
    }
    // "<missing>" keeps a reply without the TLV apart from one whose TLV is empty, which is a
    // valid answer for an e-mail address that was not set.
    return ReadAdminReply(reply->Body()).tlvs.Get(type).value_or("<missing>");
  }

  // Asks over the sign-on connection, not the administration one, and takes the class from TLV
  // 0x0001 of alice's own user info. The 0 returned without a reply could pass for a class with
  // its flags cleared, so the failure is recorded here as well.
  std::uint16_t OwnClass() {
    alice_.bos->SendSnac(codec::snac::kOwnInfoRequest, "", 0x0E);
    auto own = alice_.bos->WaitSnac(codec::snac::kOwnInfo);
    if (!own) {
      ADD_FAILURE() << "no 01,0F";
      return 0;
    }
    return static_cast<std::uint16_t>(
        codec::WordToInt(ParseUser(own->Body()).tlvs.Get(0x0001).value_or("")));
  }

  SignedOn alice_;
  std::unique_ptr<RawClient> admin_;
  std::vector<std::uint16_t> families_;
};

TEST_F(AdminServiceTest, InformationRepliesAsTheRealServer) {
  // Compared as a whole list: the service has to announce these two families, in this order, and
  // no others.
  EXPECT_EQ(families_, (std::vector<std::uint16_t>{0x0001, 0x0007}));
  // The real server's three 07,03 answers, in the order they were asked.
  const char* requests[] = {"00 01 00 00", "00 11 00 00", "00 13 00 00"};
  // The index picks both the request and the captured answer, so the requests must stay in the
  // order of the capture.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(requests[i]);
    auto reply =
        Ask(codec::snac::kAccountInfoRequest, Hex(requests[i]), 0x00000000, codec::snac::kAccountInfoReply);
    ASSERT_TRUE(reply.has_value());
    // The data includes the SNAC header, so the request id 0 sent above has to match the capture
    // too.
    EXPECT_EQ(codec::BinToHex(reply->data),
              codec::BinToHex(CapturedSnac("admin", kInfoLabel, codec::snac::kAccountInfoReply, i)));
  }
  // Several TLVs asked at once are answered together, in the order asked.
  auto both = Ask(codec::snac::kAccountInfoRequest, Hex("00 13 00 00 00 01 00 00"), 0x42,
                  codec::snac::kAccountInfoReply);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->Snac().requestId, 0x42u);
  // Permissions 3, then two TLVs: 0x0013 with the word 00 03, and 0x0001 with the five letters of
  // "alice".
  EXPECT_EQ(codec::BinToHex(both->Body()), "00 03 00 02 00 13 00 02 00 03 00 01 00 05 61 6C 69 63 65");
}

TEST_F(AdminServiceTest, ChangesAndConfirmationAsTheRealServer) {
  struct Case {
    codec::SnacId request;
    // Must be the id in the captured frame, because the replies are compared with their headers.
    std::uint32_t requestId;
    std::string body;
    codec::SnacId reply;
    std::string label;
  };
  // The cases run in turn on one connection and one account, so each finds what the earlier ones
  // left: by the e-mail change the name is already "Al Ice", and the confirmation follows a
  // refused password change.
  const std::vector<Case> cases = {
      {codec::snac::kAccountChangeRequest, 0x00010004, codec::MakeTLV(0x0001, "Al Ice"),
       codec::snac::kAccountChangeReply, "admin service: screen-name format change to \"Al Ice\""},
      {codec::snac::kAccountChangeRequest, 0x67240004, codec::MakeTLV(0x0011, "alice@example.com"),
       codec::snac::kAccountChangeReply, "admin service: e-mail change"},
      {codec::snac::kAccountChangeRequest, 0x00000004,
       codec::MakeTLV(0x0002, "newpass") + codec::MakeTLV(0x0012, "wrong"), codec::snac::kAccountChangeReply,
       "admin service: password change with a wrong old password"},
      {codec::snac::kConfirmRequest, 0x66CA0006, "", codec::snac::kConfirmReply, "admin service: account confirmation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto reply = Ask(c.request, c.body, c.requestId, c.reply);
    ASSERT_TRUE(reply.has_value());
    const std::string captured = CapturedSnac("admin", c.label, c.reply);
    // Separates a label that finds no captured frame from a reply that differs from it.
    ASSERT_FALSE(captured.empty());
    EXPECT_EQ(codec::BinToHex(reply->data), codec::BinToHex(captured));
  }
}

// Follows one change of format through the places that show the name: the change reply, alice's
// own user info, bob's query, the information request and the next sign-on. "A Lice" differs from
// "alice" in capitals and a blank alone, so it is still the same screen name.
TEST_F(AdminServiceTest, NewFormatIsWhatEveryoneSees) {
  SignedOn bob = Bob();
  ASSERT_NE(bob.bos, nullptr);
  auto reply = Ask(codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0001, "A Lice"), 0x00010004,
                   codec::snac::kAccountChangeReply);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(ReadAdminReply(reply->Body()).tlvs.Get(0x0001), "A Lice");

  // Alice's own connection is told at once, like the real server does.
  auto own = alice_.bos->WaitSnac(codec::snac::kOwnInfo);
  ASSERT_TRUE(own.has_value());
  // This 01,0F answers no request of alice's, hence the id 0.
  EXPECT_EQ(own->Snac().requestId, 0u);
  EXPECT_EQ(ParseUser(own->Body()).name, "A Lice");

  // Bob's query about her names her the new way.
  bob.bos->SendSnac(codec::snac::kUserInfoQuery2, Hex("00 00 00 00") + codec::PrefixByteLen("alice"), 0x15);
  auto info = bob.bos->WaitSnac(codec::snac::kUserInfo);
  ASSERT_TRUE(info.has_value());
  // Bob asked for plain "alice", so the account is still found by the unformatted name and just
  // its display has changed.
  EXPECT_EQ(ParseUser(info->Body()).name, "A Lice");

  EXPECT_EQ(Info(0x0001), "A Lice");
  // The next sign-on is told the name the same way.
  EXPECT_EQ(RoastedLogin(server_.Address(), server_.AuthPort(), "alice", "secret1").reply.Get(0x0001),
            "A Lice");
}

TEST_F(AdminServiceTest, EmailAndRegistrationStatusAreStored) {
  auto email = Ask(codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0011, "Alice@Example.org"), 0x67240004,
                   codec::snac::kAccountChangeReply);
  ASSERT_TRUE(email.has_value());
  // The reply repeats the address with its capitals as typed, after permissions 3 and a count of
  // one.
  EXPECT_EQ(codec::BinToHex(email->Body()),
            codec::BinToHex(Hex("00 03 00 01") + codec::MakeTLV(0x0011, "Alice@Example.org")));
  EXPECT_EQ(Info(0x0011), "Alice@Example.org");

  auto status = Ask(codec::snac::kAccountChangeRequest, Hex("00 13 00 02 00 01"), 0x00000004,
                    codec::snac::kAccountChangeReply);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(codec::BinToHex(status->Body()), "00 03 00 01 00 13 00 02 00 01");
  // The status was 00 03 before, as the information test shows, so 00 01 can come just from the
  // change above.
  EXPECT_EQ(codec::BinToHex(Info(0x0013)), "00 01");

  // Kept with the account, not with this connection.
  auto second = OpenService(*alice_.bos, kAdmin);
  // The first administration connection is still open; the values must reach this one through the
  // account.
  ASSERT_NE(second, nullptr);
  second->SendSnac(codec::snac::kAccountInfoRequest, Hex("00 11 00 00 00 13 00 00"));
  auto info = second->WaitSnac(codec::snac::kAccountInfoReply);
  ASSERT_TRUE(info.has_value());
  const AdminReply stored = ReadAdminReply(info->Body());
  EXPECT_EQ(stored.tlvs.Get(0x0011), "Alice@Example.org");
  EXPECT_EQ(stored.tlvs.Get(0x0013), Hex("00 01"));
}

// Tries a refused change first and then an accepted one, signing on anew after each to see which
// password counts. In a sign-on reply TLV 0x0005, the address to go to next, marks success and TLV
// 0x0008, the error code, marks refusal.
TEST_F(AdminServiceTest, PasswordChangeAppliesToTheNextSignOn) {
  const std::string host = server_.Address();
  const std::uint16_t port = server_.AuthPort();

  // An empty new password is refused like a wrong old one.
  auto empty = Ask(codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0002, "") + codec::MakeTLV(0x0012, "secret1"),
                   4, codec::snac::kAccountChangeReply);
  ASSERT_TRUE(empty.has_value());
  // Permissions 3 and two TLVs: 0x0002 with no value, and 0x0008 with the error code 00 02.
  EXPECT_EQ(codec::BinToHex(empty->Body()), "00 03 00 02 00 02 00 00 00 08 00 02 00 02");
  // The refused change must have left the old password working.
  EXPECT_TRUE(RoastedLogin(host, port, "alice", "secret1").reply.Get(0x0005).has_value());

  auto changed =
      Ask(codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0002, "n3wsecret") + codec::MakeTLV(0x0012, "secret1"),
          4, codec::snac::kAccountChangeReply);
  ASSERT_TRUE(changed.has_value());
  const AdminReply reply = ReadAdminReply(changed->Body());
  EXPECT_EQ(reply.permissions, 0x0003);
  // A change reply has TLV 0x0008 just when the change was refused, so its absence is the sign of
  // success here.
  EXPECT_FALSE(reply.tlvs.Get(0x0008).has_value());
  EXPECT_EQ(reply.tlvs.Get(0x0002), "");  // the password itself is not sent back

  const AuthOutcome withOld = RoastedLogin(host, port, "alice", "secret1");
  EXPECT_FALSE(withOld.reply.Get(0x0005).has_value());
  EXPECT_TRUE(withOld.reply.Get(0x0008).has_value());
  EXPECT_TRUE(RoastedLogin(host, port, "alice", "n3wsecret").reply.Get(0x0005).has_value());
  // The roasted login sends the password itself in a reversible form, the MD5 login a digest made
  // with it, so both are tried with the new password.
  EXPECT_TRUE(Md5Login(host, port, "alice", "n3wsecret").reply.Get(0x0005).has_value());
  // The connection that changed it stays signed on.
  EXPECT_TRUE(Online("alice"));
}

TEST_F(AdminServiceTest, RefusedChangesNameTheErrorAndKeepTheAccount) {
  struct Case {
    const char* what;
    std::uint16_t type;
    std::string value;
    std::uint16_t code;
    // What an information request for the same type must still return after the refusal.
    std::string keptValue;
  };
  // The name cases fall into two kinds. "bob" and "alice2" are other names and get 0x0001; "al
  // ice" with 300 more blanks is still alice once blanks are dropped, so it gets as far as the
  // length limit and is refused with 0x000B for its 306 bytes.
  const std::vector<Case> cases = {
      {"another screen name", 0x0001, "bob", 0x0001, "alice"},
      {"a longer screen name", 0x0001, "alice2", 0x0001, "alice"},
      {"a format longer than a user info block holds", 0x0001, "al ice" + std::string(300, ' '), 0x000B,
       "alice"},
      {"an address without @", 0x0011, "alice.example.com", 0x0023, ""},
      {"an address with a blank", 0x0011, "al ice@example.com", 0x0023, ""},
      {"an address without domain", 0x0011, "alice@", 0x0023, ""},
      {"an empty address", 0x0011, "", 0x0023, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = Ask(codec::snac::kAccountChangeRequest, codec::MakeTLV(c.type, c.value), 0x1234,
                     codec::snac::kAccountChangeReply);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Snac().requestId, 0x1234u);
    const AdminReply r = ReadAdminReply(reply->Body());
    EXPECT_EQ(r.permissions, 0x0003);
    // Order counts as well: the TLV that was to change, now empty, then the web address, then the
    // code.
    EXPECT_EQ(r.tlvs.Types(), (std::vector<std::uint16_t>{c.type, 0x0004, 0x0008}));
    EXPECT_EQ(r.tlvs.Get(c.type), "");
    // The engine recognises a failed e-mail change by its web host.
    EXPECT_NE(r.tlvs.Get(0x0004).value_or("").find("aim.aol.com"), std::string::npos);
    EXPECT_EQ(r.tlvs.Get(0x0008), codec::IntToWord(c.code));
    // Read back after each case, so a value that was refused yet stored shows up under the case
    // that caused it.
    EXPECT_EQ(Info(c.type), c.keptValue);
  }
}

// A user info block writes the screen name after one length byte: a format
// of more than 255 bytes (blanks are free) could be written in none of them,
// and the server could not even report its user's sign-off.
TEST_F(AdminServiceTest, AFormatNoUserInfoBlockCanHoldIsRefused) {
  // "a l i c e" is 9 bytes, so with 250 blanks the format has 259, just over what one length byte
  // can state.
  auto reply = Ask(codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0001, "a l i c e" + std::string(250, ' ')),
                   0x00010004, codec::snac::kAccountChangeReply);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(ReadAdminReply(reply->Body()).tlvs.Get(0x0008), codec::IntToWord(0x000B));
  EXPECT_EQ(Info(0x0001), "alice");

  SignedOn bob = Bob();
  ASSERT_NE(bob.bos, nullptr);
  // Closing makes the server report alice's sign-off, which needs a user info block with her name
  // in it.
  alice_.bos->Close();
  // The server notices the close in its own time, so this polls for up to 2 seconds (100 times 20
  // ms) and leaves the verdict to the check that follows.
  for (int i = 0; i < 100 && Online("alice"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Online("alice"));
  // Bob's connection still being answered shows that the server got past the sign-off, and alice
  // can then sign on again.
  EXPECT_TRUE(RoundTrip(*bob.bos));
  EXPECT_NE(Alice().bos, nullptr);
}

TEST_F(AdminServiceTest, ConfirmationClearsTheUnconfirmedClass) {
  // Just the lowest bit is compared, so the other class flags may take any value. It must be set
  // first, or the check after the confirmation would prove nothing.
  EXPECT_EQ(OwnClass() & 0x0001, 0x0001);
  auto reply = Ask(codec::snac::kConfirmRequest, "", 0x66CA0006, codec::snac::kConfirmReply);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(OwnClass() & 0x0001, 0x0000);
  bool confirmed = false;
  // Looks into the server's own account record, since the class sent to the client could change
  // without it.
  server_.Run([&](Server& s) { confirmed = s.GetWorld().FindAccount("alice")->confirmed; });
  EXPECT_TRUE(confirmed);
}

TEST_F(AdminServiceTest, MalformedAndUnsupportedRequestsGetAnError) {
  struct Case {
    const char* what;
    codec::SnacId request;
    std::string body;
    std::uint16_t code;
  };
  // The cut-short bodies announce more than they bring: 00 11 00 05 61 62 promises five bytes and
  // holds two. In this table 0x000E goes with a body that cannot be used, and 0x0008 with a
  // subtype the service does not take from a client.
  const std::vector<Case> cases = {
      {"change cut short", codec::snac::kAccountChangeRequest, Hex("00 11 00 05 61 62"), 0x000E},
      {"change of nothing", codec::snac::kAccountChangeRequest, "", 0x000E},
      {"change without a change TLV", codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0012, "secret1"), 0x000E},
      {"password without the old one", codec::snac::kAccountChangeRequest, codec::MakeTLV(0x0002, "n3w"), 0x000E},
      {"status of one byte", codec::snac::kAccountChangeRequest, Hex("00 13 00 01 03"), 0x000E},
      {"stray byte after a TLV", codec::snac::kAccountChangeRequest, Hex("00 13 00 02 00 01 00"), 0x000E},
      {"information about nothing", codec::snac::kAccountInfoRequest, "", 0x000E},
      {"information of an unknown kind", codec::snac::kAccountInfoRequest, Hex("00 05 00 00"), 0x000E},
      {"information cut short", codec::snac::kAccountInfoRequest, Hex("00 01 00"), 0x000E},
      {"a reply sent by the client", codec::snac::kAccountInfoReply, Hex("00 03 00 00"), 0x0008},
      {"account deletion", codec::SnacId{codec::family::kAdmin, 0x0008}, "", 0x0008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The id is made from the subtype, so a 07,02 request goes out as 0x00770002 and its error
    // must bring the same number back.
    auto error = Ask(c.request, c.body, 0x00770000u + c.request.subtype, codec::snac::kAdminError);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Snac().requestId, 0x00770000u + c.request.subtype);
    // The error body is the code word alone, without permissions or TLVs.
    EXPECT_EQ(codec::BinToHex(error->Body()), codec::BinToHex(codec::IntToWord(c.code)));
  }
  // Nothing was changed and the connection still works.
  EXPECT_EQ(codec::BinToHex(Info(0x0013)), "00 03");
  EXPECT_EQ(Info(0x0011), "");
  EXPECT_TRUE(
      RoastedLogin(server_.Address(), server_.AuthPort(), "alice", "secret1").reply.Get(0x0005).has_value());
}

}  // namespace
}  // namespace tolvane::testserver::testing
