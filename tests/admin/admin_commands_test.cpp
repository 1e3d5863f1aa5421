#include "codec/bytes.hpp"
#include "support/admin_flow.hpp"
#include "support/engine_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kRateAck = Hex("00 01 00 08 00 00 00 00 00 08 00 01 00 02 00 03 00 04 00 05");
const std::string kServiceReady = Hex("00 01 00 02 00 00 00 00 00 02 00 01 00 04 00 10 08 E5 00 07 00 01 00 10 08 E5");
std::string BuildServiceRequest(int family) { return Hex("00 01 00 04 00 00 00 00 00 00") + codec::IntToWord(family); }

class AdminCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { h.Connect(1); }
  EngineHarness h;
};

TEST_F(AdminCommandsTest, DirectCommandsGoOutOnTheMainConnection) {
  h.engine().FindByEmail("abc@def.com");
  h.engine().SetDirectoryInfo("", "", "", "", "", "", "", "", "", "");
  h.engine().SendDirectoryInfoRequest("alice");
  h.engine().SendFriendInvite("f@x.y", "hi");
  const std::vector<SentFrame> sent = h.TakeFrames(1);
  ASSERT_EQ(sent.size(), 4u);
  for (const SentFrame& f : sent) EXPECT_EQ(f.channel, 2);
  EXPECT_EQ(sent[0].data, Hex("00 0A 00 02 00 00 00 00 00 02 61 62 63 40 64 65 66 2E 63 6F 6D"));
  EXPECT_EQ(sent[0].data.size(), 21u);
  EXPECT_EQ(sent[1].data, Hex("00 02 00 09 00 00 00 02 00 09 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 "
                              "00 06 00 00 00 07 00 00 00 08 00 00 00 0A 00 02 00 01 00 0C 00 00 00 0D 00 00 "
                              "00 21 00 00"));
  EXPECT_EQ(sent[2].data, Hex("00 02 00 0B 00 00 0F 54 00 0B 05 61 6C 69 63 65"));
  EXPECT_EQ(sent[3].data, Hex("00 06 00 02 00 00 00 00 00 00 00 11 00 05 66 40 78 2E 79 00 15 00 02 68 69"));
  EXPECT_THAT(h.TakeEvents(), IsEmpty());
}

TEST_F(AdminCommandsTest, ClosedMainConnectionDropsTheCommand) {
  h.net().RemoteClose(1);
  h.TakeEvents();
  h.engine().FindByEmail("a@b.c");
  h.engine().UpdateEmail("a@b.c");
  EXPECT_THAT(h.TakeEvents(),
              ElementsAre("DataDropped\t1\t" + EscapeBytes(Hex("00 0A 00 02 00 00 00 00 00 02 61 40 62 2E 63")),
                          "DataDropped\t1\t" + EscapeBytes(BuildServiceRequest(0x0007))));
}

TEST_F(AdminCommandsTest, TooLongDirectoryNameSendsNothing) {
  EXPECT_THROW(h.engine().SendDirectoryInfoRequest(std::string(256, 'a')), std::out_of_range);
  EXPECT_THAT(h.TakeFrames(1), IsEmpty());
}

TEST_F(AdminCommandsTest, ServiceRequestFlow) {
  h.engine().UpdatePassword("secret1", "secret9");
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(BuildServiceRequest(0x0007)));
  EXPECT_EQ(h.net().At(2), nullptr) << "nothing opens before the redirect";

  const ServiceCapture admin = AdminCapture();
  RedirectAndSetUp(h, 2, admin);
  EXPECT_EQ(h.net().ConnectedHost(2), "127.0.0.1");

  h.Deliver(2, admin.rates.bytes);
  EXPECT_THAT(h.TakeSnacs(2),
              ElementsAre(kRateAck, kServiceReady,
                          Hex("00 07 00 04 00 00 00 00 00 04 00 02 00 07 73 65 63 72 65 74 39 "
                              "00 12 00 07 73 65 63 72 65 74 31")));
}

struct RequestCase {
  const char* what;
  std::function<void(Tolvane&)> call;
  int family;
  std::string request;  // empty: none is sent
};

TEST_F(AdminCommandsTest, EachKindSendsItsRequestWhenTheConnectionIsReady) {
  const std::vector<RequestCase> cases = {
      {"passwords holding colons go out as they are",
       [](Tolvane& t) { t.UpdatePassword("a:b", "c:"); }, 0x0007,
       Hex("00 07 00 04 00 00 00 00 00 04 00 02 00 02 63 3A 00 12 00 03 61 3A 62")},
      {"e-mail", [](Tolvane& t) { t.UpdateEmail("a@b.c"); }, 0x0007,
       Hex("00 07 00 04 00 00 67 24 00 04 00 11 00 05 61 40 62 2E 63")},
      {"screen-name format", [](Tolvane& t) { t.UpdateUserNameFormat("Al Ice"); }, 0x0007,
       Hex("00 07 00 04 00 00 00 01 00 04 00 01 00 06 41 6C 20 49 63 65")},
      {"confirmation", [](Tolvane& t) { t.ConfirmAccount(); }, 0x0007, Hex("00 07 00 06 00 00 66 CA 00 06")},
      {"registration status", [](Tolvane& t) { t.UpdateRegStatus(3); }, 0x0007,
       Hex("00 07 00 04 00 00 00 00 00 04 00 13 00 02 00 03")},
      {"registration status that does not fit a word", [](Tolvane& t) { t.UpdateRegStatus(70000); }, 0x0007, ""},
      {"account info: e-mail", [](Tolvane& t) { t.GetAccountInfo(2); }, 0x0007,
       Hex("00 07 00 02 00 00 00 00 00 00 00 11 00 00")},
      {"account info: unknown type", [](Tolvane& t) { t.GetAccountInfo(4); }, 0x0007,
       Hex("00 07 00 02 00 00 00 00 00 00")},
      {"search by interest", [](Tolvane& t) { t.FindByInterest("chess"); }, 0x000F,
       Hex("00 0F 00 02 00 00 72 84 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 01 "
           "00 0B 00 05 63 68 65 73 73")},
      {"search by information: a field with a colon stays in its field",
       [](Tolvane& t) { t.FindByInformation("a:b", "Lee", "", "", "", "", "", "", "", ""); }, 0x000F,
       Hex("00 0F 00 02 00 00 00 00 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 00 "
           "00 01 00 03 61 3A 62 00 02 00 03 4C 65 65 00 0A 00 02 00 01")},
      {"search by information: nickname, ZIP and street go inside the second 0x000A",
       [](Tolvane& t) { t.FindByInformation("", "", "", "", "", "", "", "al", "9", "x"); }, 0x000F,
       Hex("00 0F 00 02 00 00 00 00 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 00 "
           "00 0A 00 12 00 01 00 0C 00 02 61 6C 00 0D 00 01 39 00 21 00 01 78")},
  };
  for (const RequestCase& c : cases) {
    EngineHarness fresh;
    fresh.Connect(1);
    c.call(fresh.engine());
    EXPECT_THAT(fresh.TakeSnacs(1), ElementsAre(BuildServiceRequest(c.family))) << c.what;
    const std::vector<std::string> sent =
        OpenService(fresh, 2, c.family == 0x0007 ? AdminCapture() : DirectoryCapture());
    std::vector<std::string> expected = {kRateAck, kServiceReady};
    if (!c.request.empty()) expected.push_back(c.request);
    EXPECT_EQ(sent, expected) << c.what;
  }
}

TEST_F(AdminCommandsTest, SearchesReuseTheirConnection) {
  h.engine().FindByInterest("chess");
  h.engine().FindByInformation("Ann", "", "", "", "", "", "", "", "", "");
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(BuildServiceRequest(0x000F), BuildServiceRequest(0x000F)));
  // Both were recorded for index 2; the second record replaced the first.
  ASSERT_EQ(OpenService(h, 2, DirectoryCapture()).size(), 3u);

  h.engine().FindByInformation("Bo", "", "", "", "", "", "", "", "", "");
  h.engine().FindByInterest("golf");  // its record was replaced: asks for a new connection
  EXPECT_THAT(h.TakeSnacs(2),
              ElementsAre(Hex("00 0F 00 02 00 00 00 00 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 00 0A 00 02 00 00 "
                              "00 01 00 02 42 6F 00 0A 00 02 00 01")));
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(BuildServiceRequest(0x000F)));

  ASSERT_EQ(OpenService(h, 3, DirectoryCapture()).size(), 3u);
  h.engine().FindByInterest("golf");
  EXPECT_THAT(h.TakeSnacs(3), ElementsAre(Hex("00 0F 00 02 00 00 72 84 00 02 00 1C 00 08 75 73 2D 61 73 63 69 69 "
                                              "00 0A 00 02 00 01 00 0B 00 04 67 6F 6C 66")));
  EXPECT_THAT(h.TakeSnacs(1), IsEmpty());
}

TEST_F(AdminCommandsTest, SearchWhileItsConnectionIsPendingFails) {
  h.engine().FindByInterest("chess");
  h.TakeSnacs(1);
  EXPECT_THROW(h.engine().FindByInterest("golf"), std::out_of_range);
  EXPECT_THAT(h.TakeSnacs(1), IsEmpty()) << "no second service request";
}

TEST_F(AdminCommandsTest, ClosedSearchConnectionDropsTheSearch) {
  h.engine().FindByInterest("chess");
  OpenService(h, 2, DirectoryCapture());
  h.net().RemoteClose(2);
  h.TakeEvents();
  h.engine().FindByInterest("golf");
  const std::vector<std::string> events = h.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("DataDropped\t2\t", 0), 0u) << events[0];
}

TEST_F(AdminCommandsTest, TwoRequestsBeforeTheRedirectShareOneIndex) {
  h.engine().UpdateEmail("a@b.c");
  h.engine().ConfirmAccount();
  EXPECT_THAT(h.TakeSnacs(1), ElementsAre(BuildServiceRequest(0x0007), BuildServiceRequest(0x0007)));
  EXPECT_THAT(OpenService(h, 2, AdminCapture()),
              ElementsAre(kRateAck, kServiceReady, Hex("00 07 00 06 00 00 66 CA 00 06")));
}

TEST_F(AdminCommandsTest, RequestGoesToTheIndexAboveTheHighestSocket) {
  h.Connect(2);  // some other connection already holds index 2
  h.engine().UpdateUserNameFormat("Al Ice");
  EXPECT_THAT(OpenService(h, 3, AdminCapture()),
              ElementsAre(kRateAck, kServiceReady, Hex("00 07 00 04 00 00 00 01 00 04 00 01 00 06 41 6C 20 49 63 65")));
  EXPECT_THAT(h.TakeSnacs(2), IsEmpty());
}

}  // namespace
}  // namespace tolvane::testing
