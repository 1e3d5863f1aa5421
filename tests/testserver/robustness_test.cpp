// Garbage from the network costs a frame, never the server.
#include "codec/bytes.hpp"
#include "steps.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace tolvane::testserver::testing {
namespace {

TEST_F(ServerFixture, RandomBodiesForEveryHandledSnacLeaveTheServerServing) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  namespace snac = codec::snac;
  const std::vector<codec::SnacId> keys{
      snac::kServiceRequest,    snac::kRateRequest,        snac::kSetIdle,
      snac::kVersions,          snac::kSetStatus,          snac::kSetUserInfo,
      snac::kUserInfoQuery,     snac::kUserInfoQuery2,     snac::kSendMessage,
      snac::kWarnRequest,       snac::kClientMessageError, snac::kTypingNotice,
      snac::kStoredListRequestIfChanged, snac::kStoredListAdd, snac::kStoredListUpdate,
      snac::kStoredListDelete};
  std::mt19937 random(20240229);  // fixed: the same bytes on every run
  for (int round = 0; round < 20; ++round) {
    for (const codec::SnacId key : keys) {
      std::string body(random() % 48, '\0');
      for (char& b : body) b = static_cast<char>(random() % 256);
      // Half the time start with a plausible screen name so parsing gets further.
      if (round % 2 == 0 && body.size() > 12) body.replace(10, 4, codec::PrefixByteLen("bob"));
      alice.bos->SendSnac(key, body);
    }
  }
  EXPECT_TRUE(RoundTrip(*alice.bos));
  EXPECT_TRUE(RoundTrip(*bob.bos));
  EXPECT_TRUE(Online("alice"));
  // A fresh sign-on still works.
  SignedOn again = SignOn(server_.Address(), server_.AuthPort(), "bob", "secret2");
  EXPECT_NE(again.bos, nullptr);
}

// Frames the server queues while a write is under way leave together, in
// the order they were queued, each with the next sequence number.
TEST_F(ServerFixture, ABurstOfFramesArrivesWholeInOrderAndNumbered) {
  SignedOn alice = Alice();
  ASSERT_NE(alice.bos, nullptr);
  constexpr int kBurst = 3000;
  server_.Run([](Server& s) {
    for (int i = 0; i < kBurst; ++i) s.SendWarningLevel("alice", static_cast<std::uint16_t>(i % 1000));
  });
  int seen = 0;
  std::optional<std::uint16_t> last;
  while (seen < kBurst) {
    auto frame = alice.bos->Next();
    ASSERT_TRUE(frame) << "after " << seen << " frames";
    if (last) {
      EXPECT_EQ(frame->sequence, static_cast<std::uint16_t>(*last + 1));
    }
    last = frame->sequence;
    if (!frame->HasSnac() || frame->Snac().Id() != codec::snac::kWarningLevel) continue;
    ASSERT_EQ(frame->Snac().body.substr(0, 2), codec::IntToWord(seen % 1000)) << "frame " << seen;
    ++seen;
  }
}

// Stop closes every connection at once, also one whose output is stuck
// because its client reads nothing: its user is signed off by the time
// Stop returns.
// With no cap on the queue: what Stop does with all of it still queued.
class UncappedServer : public ServerFixture {
 protected:
  UncappedServer() : ServerFixture(Options()) {}
  static ServerOptions Options() {
    ServerOptions options = DefaultOptions();
    options.maxQueuedBytes = 0;
    return options;
  }
};

TEST_F(UncappedServer, StopClosesAConnectionWhoseClientReadsNothing) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  // alice's client reads nothing from here on (its io_context is not run),
  // so the messages bob sends her fill the sockets' buffers and then the
  // server's queue for her.
  const std::string text(7900, 'x');
  for (int i = 0; i < 2500; ++i) {
    ASSERT_TRUE(
        bob.bos->SendSnac(codec::snac::kSendMessage, ChannelOneIcbm(std::string(8, '\x01'), "alice", text, false)));
  }
  ASSERT_TRUE(RoundTrip(*bob.bos));  // the server has read (and queued) them all
  server_.Run([](Server& s) { s.Stop(); });
  EXPECT_FALSE(Online("alice"));
  EXPECT_FALSE(Online("bob"));
  EXPECT_TRUE(alice.bos->WaitClosed(std::chrono::milliseconds(20000)));
}

}  // namespace
}  // namespace tolvane::testserver::testing
