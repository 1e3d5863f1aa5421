// The directory search service (family 0x000F) over real loopback TCP: by
// directory fields and by interest.
#include "account_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/directory_entry.hpp"
#include "testserver/world.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

using tolvane::testing::Hex;

constexpr std::uint16_t kSearch = 0x000F;
const std::string kLabel = "directory search service: by first name, then by interest";

const DirectoryFields kAlice = {{0x0001, "Alice"}, {0x0002, "Smith"},   {0x0006, "us"},
                                {0x0007, "CA"},    {0x0008, "Oakland"}, {0x000C, "ally"},
                                {0x000D, "94601"}, {0x0021, "1 Main St"}};
// Shares country and state with Alice but not the city, so adding a field can narrow a search to
// one of them. He is the only one with a middle name, 0x0003.
const DirectoryFields kBob = {{0x0001, "Bob"},   {0x0002, "Jones"},    {0x0003, "Q"},
                              {0x0006, "us"},    {0x0007, "CA"},       {0x0008, "Berkeley"},
                              {0x000C, "bobby"}, {0x000D, "94701"},    {0x0021, "2 Oak Ave"}};
// His country "ca" is the same text as the others' state "CA", so a search that mixed up 0x0006
// and 0x0007 would return the wrong people.
const DirectoryFields kDave = {{0x0001, "Dave"}, {0x0006, "ca"}, {0x0007, "ON"}, {0x0008, "Toronto"}};

class DirectorySearchTest : public ServerFixture {
 protected:
  DirectorySearchTest() : ServerFixture(Options()) {}

  // Static, because it is called to build the base class's argument, before this object's own
  // members exist. Erin gets an account but no directory fields, so only her interest can find
  // her.
  static ServerOptions Options() {
    ServerOptions o = DefaultOptions();
    o.accounts.push_back({"dave", "secret4", ""});
    o.accounts.push_back({"erin", "secret5", ""});
    return o;
  }

  void SetUp() override {
    alice_ = Alice();
    ASSERT_NE(alice_.bos, nullptr);
    // Alice's listing goes in the way her client puts it.
    alice_.bos->SendSnac(codec::snac::kSetDirectoryInfo, SetDirectoryBody(kAlice), 0x00020009);
    // Waiting for the acknowledgement ensures the listing is stored before a test sends its first
    // search.
    ASSERT_TRUE(alice_.bos->WaitSnac(codec::snac::kSetDirectoryInfoReply).has_value());
    search_ = OpenService(*alice_.bos, kSearch, &families_);
    ASSERT_NE(search_, nullptr);
  }

  // The others' listings and interests, put in directly.
  void SeedOthers() {
    // Goes around the wire and writes to the world inside Run. FindAccount's result is
    // dereferenced at once, so each name used here must already be an account from Options.
    server_.Run([](Server& s) {
      World& world = s.GetWorld();
      for (const auto& [name, fields] : {std::pair{"bob", kBob}, std::pair{"dave", kDave}}) {
        for (const auto& [type, value] : fields) directory::SetField(*world.FindAccount(name), type, value);
      }
      // "Chess" here and "chess" for erin differ in case on purpose: one keyword has to find both.
      directory::SetInterests(world, "dave", {"Chess", "Sailing"});
      directory::SetInterests(world, "erin", {"chess"});
    });
  }

  std::optional<Frame> Search(const std::string& body, std::uint32_t requestId = 0x00000002) {
    search_->SendSnac(codec::snac::kDirectorySearch, body, requestId);
    // The wait ends on an error as well as on a reply, so callers have to tell the two apart.
    for (int frames = 0; frames < 100; ++frames) {
      auto f = search_->Next();
      if (!f) return std::nullopt;
      if (f->IsSnac(codec::snac::kDirectorySearchReply) || f->IsSnac(codec::snac::kDirectoryError)) return f;
    }
    return std::nullopt;
  }

  std::vector<std::string> Names(const std::string& body) {
    auto reply = Search(body);
    if (!reply || !reply->IsSnac(codec::snac::kDirectorySearchReply)) {
      // The empty list returned next is also what some cases expect, so without this recorded
      // failure an error or a missing reply would pass as a search with no results.
      ADD_FAILURE() << "no 0F,03";
      return {};
    }
    return SearchResultNames(reply->Body());
  }

  SignedOn alice_;
  std::unique_ptr<RawClient> search_;
  std::vector<std::uint16_t> families_;
};

// Runs without SeedOthers, so Alice's is the only listing the tests have put in. Whole SNACs are
// compared, which is why both request ids are those of the capture.
TEST_F(DirectorySearchTest, RepliesAsTheRealServer) {
  EXPECT_EQ(families_, (std::vector<std::uint16_t>{0x000F, 0x0001}));
  auto byName = Search(FieldSearchBody({{0x0001, "Alice"}}), 0x00000002);
  ASSERT_TRUE(byName.has_value());
  EXPECT_EQ(codec::BinToHex(byName->data),
            codec::BinToHex(CapturedSnac("odir", kLabel, codec::snac::kDirectorySearchReply)));

  auto byInterest = Search(InterestSearchBody("astronomy"), 0x72840002);
  ASSERT_TRUE(byInterest.has_value());
  EXPECT_EQ(codec::BinToHex(byInterest->data),
            codec::BinToHex(CapturedSnac("odir", kLabel, codec::snac::kDirectorySearchReply, 1)));
}

TEST_F(DirectorySearchTest, ByFieldsEveryFieldMustMatch) {
  SeedOthers();
  struct Case {
    const char* what;
    DirectoryFields fields;
    std::vector<std::string> names;
  };
  // The fields are joined by "and": state CA finds two people, and adding the city berkeley leaves
  // only bob. Values have to match whole apart from case, so "Oak" does not find Oakland, and a
  // search without fields finds nobody rather than everybody.
  const std::vector<Case> cases = {
      {"first name, any case", {{0x0001, "aLiCe"}}, {"Al Ice"}},
      {"state shared by two", {{0x0007, "ca"}}, {"Al Ice", "bob"}},
      {"state and city", {{0x0007, "CA"}, {0x0008, "berkeley"}}, {"bob"}},
      {"one field that does not match", {{0x0001, "Alice"}, {0x0008, "Berkeley"}}, {}},
      {"country", {{0x0006, "CA"}}, {"dave"}},
      {"middle name", {{0x0003, "q"}}, {"bob"}},
      {"nickname inside TLV 0x000A", {{0x000C, "BOBBY"}}, {"bob"}},
      {"ZIP code and street", {{0x000D, "94601"}, {0x0021, "1 main st"}}, {"Al Ice"}},
      {"part of a field is not enough", {{0x0008, "Oak"}}, {}},
      {"no field at all", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares ordered lists, so the order in which the server returns the names is checked too.
    EXPECT_EQ(Names(FieldSearchBody(c.fields)), c.names);
  }
}

TEST_F(DirectorySearchTest, ByInterest) {
  SeedOthers();
  struct Case {
    std::string keyword;
    std::vector<std::string> names;
  };
  // A keyword is held against two things by different rules: stored interests have to match whole,
  // while directory fields may match in part. So "sail" misses Sailing, but "oak" finds both
  // Oakland and 2 Oak Ave, which the same text in a field search would not.
  const std::vector<Case> cases = {
      {"CHESS", {"dave", "erin"}},      // a stored interest, any case
      {"sailing", {"dave"}},
      {"sail", {}},                     // interests match whole
      {"oak", {"Al Ice", "bob"}},       // part of a directory field: Oakland, 2 Oak Ave
      {"toronto", {"dave"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(Names(InterestSearchBody(c.keyword)), c.names);
  }
}

TEST_F(DirectorySearchTest, ResultsShowNameAndPlaceFields) {
  SeedOthers();
  auto reply = Search(FieldSearchBody({{0x0002, "Jones"}}), 0x00000002);
  ASSERT_TRUE(reply.has_value());
  const std::string body = reply->Body();
  codec::ByteReader r(body);
  EXPECT_EQ(r.U16(), 0x0005);
  EXPECT_EQ(r.U16(), 0x0000);
  // The number of results. It has to be 1 for the next read to make sense, since the TLV count of
  // that one result follows directly.
  ASSERT_EQ(r.U16(), 1);
  const codec::TlvChain result = codec::TlvChain::Read(r, codec::TlvRule::kStrict, r.U16());
  EXPECT_TRUE(r.AtEnd());
  // Collected in wire order, which is not ascending: 0x0006 is expected after 0x0008. Bob's
  // listing has no 0x0004, so that type must be absent.
  std::vector<std::uint16_t> types;
  for (const auto& tlv : result.Items()) types.push_back(tlv.type);
  // Nickname, ZIP code and street stay private; empty fields are left out.
  EXPECT_EQ(types, (std::vector<std::uint16_t>{0x0001, 0x0002, 0x0003, 0x0007, 0x0008, 0x0006, 0x0009}));
  EXPECT_EQ(result.Value(0x0003), "Q");
  // 0x0009 is not among the fields stored for Bob; it carries his account name.
  EXPECT_EQ(result.Value(0x0009), "bob");
}

TEST_F(DirectorySearchTest, DamagedSearchGetsAnErrorAndTheConnectionGoesOn) {
  // One complete TLV, then one of type 0x000B that announces nine bytes and holds two, so the
  // damage shows only after a good start.
  const std::string cut = codec::MakeTLV(0x001C, "us-ascii") + Hex("00 0B 00 09 63 68");
  auto error = Search(cut, 0x00660002);
  ASSERT_TRUE(error.has_value());
  ASSERT_TRUE(error->IsSnac(codec::snac::kDirectoryError));
  EXPECT_EQ(error->Snac().requestId, 0x00660002u);
  EXPECT_EQ(codec::BinToHex(error->Body()), "00 0E");

  // A reply subtype sent in the wrong direction: well-formed as a SNAC but not a request, so it
  // gets 0x0008 rather than the 0x000E of a damaged body.
  search_->SendSnac(codec::snac::kDirectorySearchReply, "", 0x00660003);
  auto refused = search_->WaitSnac(codec::snac::kDirectoryError);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(codec::BinToHex(refused->Body()), "00 08");

  // Sent on the same connection after both errors, so a correct result shows that neither of them
  // ended it.
  EXPECT_EQ(Names(FieldSearchBody({{0x0002, "smith"}})), (std::vector<std::string>{"Al Ice"}));
}

}  // namespace
}  // namespace tolvane::testserver::testing
