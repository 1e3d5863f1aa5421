// The typed service requests: a record per index with its action and a
// payload of the feature's own type, read back only as that type.
#include "core/service_requests.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::core {
namespace {

struct Join {
  std::string room;
  int exchange = 0;
};
struct Search {
  std::string interest;
};

TEST(ServiceRequests, APayloadIsReadBackOnlyAsItsOwnType) {
  ServiceRequests requests;
  requests.Write(3, {nullptr, true, Join{"Time: the room", 4}});
  requests.Write(7, {nullptr, false, Search{"chess"}});
  requests.Write(9, {nullptr, false, Search{"go"}});

  ASSERT_NE(requests.PayloadAt<Join>(3), nullptr);
  EXPECT_EQ(requests.PayloadAt<Join>(3)->room, "Time: the room") << "a ':' is just a character";
  EXPECT_EQ(requests.PayloadAt<Search>(3), nullptr) << "another type's record is not a search";
  EXPECT_EQ(requests.PayloadAt<Join>(4), nullptr) << "no record";
  EXPECT_TRUE(requests.Find(3)->ownClientReady);
  EXPECT_EQ(requests.FindPayload<Search>(), 7) << "the lowest index of that type";
  EXPECT_EQ(requests.FindPayload<int>(), std::nullopt);

  requests.PayloadAt<Join>(3)->exchange = 5;  // a feature moves its own request on
  EXPECT_EQ(requests.PayloadAt<Join>(3)->exchange, 5);
  requests.Erase(7);
  EXPECT_EQ(requests.FindPayload<Search>(), 9);
  requests.Reset();
  EXPECT_EQ(requests.Find(9), nullptr);
}

TEST(ServiceRequests, IndexesOutsideTheSlotsAreRefused) {
  ServiceRequests requests;
  EXPECT_THROW(requests.Write(-1, {}), std::out_of_range);
  EXPECT_THROW(requests.Write(kSocketSlots, {}), std::out_of_range);
  requests.Write(kHighestSocketIndex, {});
  EXPECT_NE(requests.Find(kHighestSocketIndex), nullptr);
}

}  // namespace
}  // namespace tolvane::core
