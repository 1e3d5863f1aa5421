// The pacer against the loopback server's own enforcement, over loopback
// TCP: the main connection signed on by hand on the Asio sockets, its rate
// classes set from the server's 01,07 (the newest release's, a hundred times
// faster), then a burst of IMs sent at once.  Every one must arrive, in
// order, with no "limited" and no cut.
#include "net/connections.hpp"
#include "net/pacer.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "net/asio_test_support.hpp"
#include "signon/rate_classes.hpp"
#include "support/hex.hpp"
#include "testserver/steps.hpp"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace tolvane::testserver::testing {
namespace {

using namespace std::chrono_literals;
namespace snac = codec::snac;

// Records what Connections reports upward. Each frame is kept without its 6-byte FLAP header, so
// the channel is gone and readers have to tell SNACs from other data by length and id. A remote
// close and a socket error both set closed, which lets a wait give up early.
struct FrameSink : net::Upstream {
  std::deque<std::string> frames;  // FLAP data of every frame
  bool connected = false;
  bool closed = false;
  net::Traffic TrafficOf(int) override { return net::Traffic::Frames; }
  void OnFrame(int, std::string& frame) override { frames.push_back(frame.substr(6)); }
  void OnChunk(int, net::Traffic, std::string_view) override {}
  void OnConnected(int) override { connected = true; }
  void OnConnectionRequest(int, RequestId) override {}
  void OnRemoteClose(int) override { closed = true; }
  void OnSendProgress(int, std::size_t, std::size_t) override {}
  void OnSocketError(int, int, const std::string&) override { closed = true; }
  void OnDataDropped(int, const std::string&) override {}
  void OnDiagnostic(const Diagnostic& d) override { ADD_FAILURE() << d.source << ": " << d.reason; }

  // Takes frames up to and including the first SNAC of id.
  std::optional<std::string> Take(codec::SnacId id) {
    // Frames ahead of the match are thrown away and those behind it stay queued. With no match the
    // queue ends up empty, so this can be polled from a RunUntil predicate as more frames arrive.
    while (!frames.empty()) {
      std::string f = std::move(frames.front());
      frames.pop_front();
      // A SNAC header takes 10 bytes; anything shorter is not parsed.
      if (f.size() >= 10 && codec::ParseSnac(f).Id() == id) return f;
    }
    return std::nullopt;
  }
};

// The code is the first word after the 10-byte SNAC header, so the caller must make sure of at
// least 12 bytes.
std::uint16_t NoticeCode(const std::string& snacData) {
  return static_cast<std::uint16_t>(codec::WordToInt(std::string_view(snacData).substr(10, 2)));
}

TEST(PacingAgainstTheServer, ABurstAtTheNewestClassesAllArrivesInOrderWithNoDrop) {
  ServerOptions options;
  options.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
  options.enforceRates = true;
  // At the captured levels the pacing floor of the IM class is 4250, about 4.25 s for each IM once
  // the opening allowance is spent. Divided by a hundred it is 43, so 25 IMs take around a second.
  options.rateScale = 100;
  ServerThread server(options);
  SignedOn alice = SignOn(server.Address(), server.AuthPort(), "alice", "secret1");
  ASSERT_NE(alice.bos, nullptr);

  const AuthOutcome auth = Md5Login(server.Address(), server.AuthPort(), "bob", "secret2");
  const auto address = auth.reply.Get(0x0005);
  const auto cookie = auth.reply.Get(0x0006);
  ASSERT_TRUE(address && cookie);
  const auto colon = address->rfind(':');

  // Declared before net, as is the sink, so that both outlive the connections using them.
  boost::asio::io_context io;
  FrameSink up;
  net::Connections net(MakeAsioSocketArray(io), up);
  net.Connect(1, address->substr(0, colon), static_cast<std::uint16_t>(std::stoi(address->substr(colon + 1))));
  ASSERT_TRUE(test::RunUntil(io, [&] { return up.connected && !up.frames.empty(); }));
  up.frames.clear();  // the greeting
  net.SendPacket(1, 1, tolvane::testing::Hex("00 00 00 01") + codec::MakeTLV(0x0006, *cookie));
  ASSERT_TRUE(test::RunUntil(io, [&] { return up.Take(snac::kServerReady).has_value(); }));
  net.SendPacket(1, 2, codec::SnacHeader(snac::kRateRequest, 0, 0));
  std::optional<std::string> rates;
  // Take removes the frame from the queue, so the predicate has to store it as well as test for
  // it.
  ASSERT_TRUE(test::RunUntil(io, [&] { return (rates = up.Take(snac::kRateInfo)).has_value(); }));
  const signon::RateInformation info = signon::ParseRateInformation(std::string_view(*rates).substr(10));
  std::vector<net::RateClassLevels> classes;
  std::vector<net::RateClassMember> members;
  // The fields are matched by position, so this order must follow RateClassLevels.
  for (const auto& c : info.classes)
    classes.push_back({c.id, c.window, c.clear, c.alert, c.limit, c.disconnect, c.current, c.max});
  for (const auto& m : info.members) members.push_back({m.classId, m.command});
  net.SetRateClasses(1, classes, members);
  ASSERT_EQ(net.PacerOf(1)->ClassOf(snac::kSendMessage), 3);
  // Acknowledges classes 1 to 5, one word each. The table is already set, so this SNAC and the
  // next go through the pacer too.
  net.SendPacket(1, 2, codec::SnacHeader(snac::kRateAck, 0, 0) + tolvane::testing::Hex("00 01 00 02 00 03 00 04 00 05"));
  net.SendPacket(1, 2, codec::SnacHeader(snac::kClientReady, 0, 0));

  constexpr int kBurst = 25;
  // Taken before the loop because the first IMs can leave inside SendPacket itself.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kBurst; ++i)
    net.SendPacket(1, 2, codec::SnacHeader(snac::kSendMessage, 0, 0) +
                             ChannelOneIcbm(std::string(8, 'p'), "alice", "paced " + std::to_string(i), false));
  EXPECT_GT(net.QueuedSnacs(1), 0u) << "the burst is paced";
  // A close also ends the wait, so a cut session fails at the check below instead of after 20 s.
  ASSERT_TRUE(test::RunUntil(io, [&] { return net.QueuedSnacs(1) == 0 || up.closed; }, 20s));
  // Measured before the extra 300 ms, which would otherwise hide a burst that left too fast.
  const auto took = std::chrono::steady_clock::now() - start;
  test::RunUntil(io, [] { return false; }, 300ms);  // the server's last notices, if any

  EXPECT_FALSE(up.closed) << "the session stays up";
  for (const std::string& f : up.frames)
    if (f.size() >= 12 && codec::ParseSnac(f).Id() == snac::kRateChange) {
      EXPECT_NE(NoticeCode(f), 3) << "never limited";
    }
  std::vector<std::string> got;
  for (const Frame& f : alice.bos->Drain())
    if (f.IsSnac(snac::kIncomingMessage)) {
      const std::string body = f.Body();
      // Finds the text by its prefix instead of parsing the message block; without the prefix,
      // substr throws and the test fails.
      const std::string text = body.substr(body.rfind("paced "));
      got.push_back(text.substr(0, text.find('\0')));
    }
  std::vector<std::string> expected;
  for (int i = 1; i <= kBurst; ++i) expected.push_back("paced " + std::to_string(i));
  // Comparing whole lists catches a lost, repeated or reordered IM alike.
  EXPECT_EQ(got, expected);
  // Index 2 is class 3 as long as the server lists its classes in id order from 1.
  const auto least = net::LeastBurstTime(classes[2], kBurst, net::PacingFloor(classes[2]));
  ASSERT_TRUE(least.has_value());
  EXPECT_GE(took, *least - 5ms) << "not faster than the class allows";
}

}  // namespace
}  // namespace tolvane::testserver::testing
