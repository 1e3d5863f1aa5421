/*
 * Feeds hand-built server frames to ReadTypingNotice and ReadStoredBuddies, and checks the fields
 * they return and that a frame of another kind yields nothing. Frame and Snac supply the headers.
 * The typing body comes from BuildTyping, so that reader is held to the engine's own encoder.
 */
#include "apps/server_frames.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"
#include "messaging/messaging_packets.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

// A channel-2 FLAP frame around a SNAC, as IncomingPacket shows it.
std::string Frame(const std::string& snac) {
  // The explicit length keeps the zero byte, at which a plain literal would end.
  return std::string("*\x02\x00\x01", 4) + codec::IntToWord(static_cast<long long>(snac.size())) + snac;
}
std::string Snac(int family, int subtype) {
  return codec::IntToWord(family) + codec::IntToWord(subtype) + std::string(6, '\0');
}

TEST(ServerFrames, TypingNoticeReadsWhatTheEngineSends) {
  for (int state : {0, 1, 2}) {
    const auto notice = ReadTypingNotice(Frame(messaging::BuildTyping("Bob Smith", state)));
    ASSERT_TRUE(notice) << state;
    EXPECT_EQ(notice->user, "Bob Smith");
    EXPECT_EQ(notice->state, state);
  }
  const std::string whole = Frame(messaging::BuildTyping("bob", 2));
  EXPECT_FALSE(ReadTypingNotice(whole.substr(0, whole.size() - 1)));  // cut short
  EXPECT_FALSE(ReadTypingNotice(Frame(Snac(4, 7) + std::string(20, '\0'))));  // another command
  std::string otherChannel = whole;
  // Byte 1 is the channel; the rest stays a valid typing notice, so only the channel can cause the
  // refusal.
  otherChannel[1] = '\x05';
  EXPECT_FALSE(ReadTypingNotice(otherChannel));
  EXPECT_FALSE(ReadTypingNotice(""));
}

TEST(ServerFrames, StoredBuddiesWithTheirIds) {
  const auto item = [](const std::string& name, int group, int id, int type) {
    return codec::IntToWord(static_cast<long long>(name.size())) + name + codec::IntToWord(group) +
           codec::IntToWord(id) + codec::IntToWord(type) + codec::IntToWord(0);
  };
  // The count of 4 covers a group (type 1) and an entry of type 3 too; only the two items of type
  // 0 come back as buddies.
  const std::string body = std::string("\x00", 1) + codec::IntToWord(4) + item("Friends", 7, 0, 1) +
                           item("bob", 7, 0x1234, 0) + item("carol", 7, 0x0042, 0) + item("mallory", 0, 9, 3);
  const auto buddies = ReadStoredBuddies(Frame(Snac(0x13, 6) + body + std::string(4, '\0')));
  ASSERT_TRUE(buddies);
  ASSERT_EQ(buddies->size(), 2u);
  EXPECT_EQ((*buddies)[0].name, "bob");
  EXPECT_EQ((*buddies)[0].groupId, 7);
  EXPECT_EQ((*buddies)[0].itemId, 0x1234);
  EXPECT_EQ((*buddies)[1].name, "carol");
  EXPECT_FALSE(ReadStoredBuddies(Frame(Snac(0x13, 8) + body)));
}

}  // namespace
}  // namespace tolvane::app
