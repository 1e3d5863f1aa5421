// The chat services under random and mangled SNAC bodies: every frame is
// handled or dropped, the connections go on, and the room still works.
#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "testserver/chat_test_fixture.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tolvane::testserver::chattest {
namespace {

using tolvane::testing::Hex;

using ChatRobustnessTest = ChatServerTest;

// Bodies derived from a valid one: cut, with bytes changed, or random.
class Mangler {
 public:
  explicit Mangler(std::uint32_t seed) : rng_(seed) {}

  std::string From(const std::string& valid) {
    std::string out = valid;
    switch (Pick(3)) {
      case 0:  // cut
        out.resize(Pick(valid.size() + 1));
        break;
      case 1:  // a few bytes changed
        for (std::size_t n = Pick(4) + 1; n > 0 && !out.empty(); --n) {
          out[Pick(out.size())] = static_cast<char>(Pick(256));
        }
        break;
      default:  // noise
        out.assign(Pick(48), '\0');
        for (char& ch : out) ch = static_cast<char>(Pick(256));
        break;
    }
    return out;
  }

 private:
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::mt19937 rng_;
};

TEST_F(ChatRobustnessTest, MangledBodiesNeitherStopTheServerNorTheRoom) {
  auto alice = SignOn("Al Ice");
  auto bob = SignOn("bob");
  ASSERT_TRUE(alice && bob);
  auto nav = OpenNavigation(*bob);
  ASSERT_TRUE(nav);
  auto room = CreateRoom(*nav, 4, "Lobby");
  ASSERT_TRUE(room);
  auto aliceSeat = Join(*alice, *room);
  auto bobSeat = Join(*bob, *room);
  ASSERT_TRUE(aliceSeat && bobSeat);
  RawClient& bobRoom = *bobSeat->connection;

  const std::string key = room->RequestTlv().substr(4);
  struct Target {
    const char* what;
    RawClient* connection;
    codec::SnacId id;
    std::string valid;
  };
  namespace snac = codec::snac;
  const Target targets[] = {
      {"0D,02", nav.get(), snac::kChatNavRightsRequest, ""},
      {"0D,03", nav.get(), snac::kExchangeInfoRequest, codec::IntToWord(4)},
      {"0D,04", nav.get(), snac::kChatRoomInfoRequest, key + codec::Byte(2)},
      {"0D,08", nav.get(), snac::kCreateRoom, CreateRoomBody(4, "Lobby")},
      {"0E,05", &bobRoom, snac::kSendChatMessage, MessageBody(Hex("01 02 03 04 05 06 00 00"), "hi")},
      {"0E,7F", &bobRoom, {codec::family::kChat, 0x007F},  // a subtype the family does not have
       MessageBody(Hex("01 02 03 04 05 06 00 00"), "hi")},
      {"01,04 room", &bob->Bos(), snac::kServiceRequest, codec::IntToWord(0x000E) + codec::MakeTLV(0x0001, key)},
  };
  Mangler mangle(20240611);
  constexpr int kRounds = 150;
  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(t.connection->SendSnac(t.id, mangle.From(t.valid)));
    }
    ASSERT_TRUE(t.connection->Sync()) << "the connection did not go on";
    t.connection->DropQueued();
  }
  ASSERT_TRUE(aliceSeat->connection->Sync());
  aliceSeat->connection->DropQueued();

  // The room still works: a message gets through and a new room is made.
  ASSERT_TRUE(bobRoom.SendSnac(codec::snac::kSendChatMessage,
                               MessageBody(Hex("0A 0B 0C 0D 0E 0F 00 00"), "after")));
  auto relayed = aliceSeat->connection->PickSnac(codec::snac::kIncomingChatMessage);
  ASSERT_TRUE(relayed);
  EXPECT_EQ(codec::BinToHex(relayed->body.substr(0, 8)), "0A 0B 0C 0D 0E 0F 00 00");
  EXPECT_TRUE(CreateRoom(*nav, 5, "Kitchen"));
}

}  // namespace
}  // namespace tolvane::testserver::chattest
