// What the message relay keeps between messages (the last recipient found,
// the last privacy answer) never outlives a change, and a 04,07 built right
// in the recipient's queue goes out as SendSnac would send it, or not at all.
#include "codec/flap.hpp"
#include "codec/snac_ids.hpp"
#include "testserver/connection.hpp"
#include "testserver/registry.hpp"
#include "testserver/world.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace tolvane::testserver::testing {
namespace {

using boost::asio::ip::tcp;
using namespace std::chrono_literals;

TEST(RelayPath, TheLastRecipientFoundFollowsSignOnsAndSignOffs) {
  Registry registry;
  World world(registry);
  AccountRecord& bob = world.AddAccount({"Bob", "secret2", ""});
  // Asked for as a client writes it: spaces and capitals.
  EXPECT_EQ(world.FindSession("B ob"), nullptr);

  auto first = std::make_shared<Session>(bob, nullptr, world.Now());
  world.AddSession(first);
  EXPECT_EQ(world.FindSession("B ob"), first.get()) << "nobody kept after he signed on";
  EXPECT_EQ(world.FindSession("B ob"), first.get());

  auto second = std::make_shared<Session>(bob, nullptr, world.Now());
  world.AddSession(second);  // signed on elsewhere: replaces the first
  EXPECT_EQ(world.FindSession("B ob"), second.get()) << "the replaced session kept";

  world.RemoveSession(*second);
  EXPECT_EQ(world.FindSession("B ob"), nullptr) << "a session kept after it was removed";
  EXPECT_EQ(world.FindSession("bob"), nullptr);
}

TEST(RelayPath, TheLastPrivacyAnswerFollowsEveryListAndNameChange) {
  Registry registry;
  World world(registry);
  AccountRecord& aliceRecord = world.AddAccount({"alice", "secret1", ""});
  AccountRecord& bobRecord = world.AddAccount({"bob", "secret2", ""});
  AccountRecord& carolRecord = world.AddAccount({"carol", "secret3", ""});
  Session alice(aliceRecord, nullptr, world.Now());
  Session bob(bobRecord, nullptr, world.Now());
  Session carol(carolRecord, nullptr, world.Now());

  EXPECT_TRUE(world.MayContact(alice, bob));
  bobRecord.list.AddDeny("Al ice", world.Now());
  EXPECT_FALSE(world.MayContact(alice, bob)) << "a block added after the last message was not seen";
  EXPECT_TRUE(world.MayContact(alice, carol)) << "the answer for one recipient given for another";
  EXPECT_FALSE(world.MayContact(alice, bob));

  // The block names "alice"; under another name the sender is not blocked.
  aliceRecord.account.name = "alicia";
  EXPECT_TRUE(world.MayContact(alice, bob)) << "the answer kept across a change of the sender's name";
  aliceRecord.account.name = "alice";
  EXPECT_FALSE(world.MayContact(alice, bob));

  const SsiItem* deny = nullptr;
  for (const SsiItem& i : bobRecord.list.Items())
    if (i.type == ssi::kDeny) deny = &i;
  ASSERT_NE(deny, nullptr);
  const SsiItem removed = *deny;
  bobRecord.list.Remove(removed, world.Now());
  EXPECT_TRUE(world.MayContact(alice, bob)) << "a block removed is still applied";
  // Alice blocking bob keeps her from writing to him as well.
  aliceRecord.list.AddDeny("bob", world.Now());
  EXPECT_FALSE(world.MayContact(alice, bob));
}

// A server-side connection and the client end of its socket, on 127.0.0.1.
struct Pair {
  struct Quiet : Connection::Handler {
    void OnFrame(Connection&, const codec::FlapView&) override {}
  };

  explicit Pair(std::size_t maxQueuedBytes) {
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    client.connect(acceptor.local_endpoint());
    tcp::socket accepted(io);
    acceptor.accept(accepted);
    server = std::make_shared<Connection>(std::move(accepted), std::make_unique<Quiet>());
    server->SetLimits({maxQueuedBytes, {}});
    server->Start();
  }
  // Runs the loop until everything queued is written, then reads that many bytes.
  std::string Written(std::size_t bytes) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (server->QueuedBytes() > 0 && std::chrono::steady_clock::now() < until) io.run_for(10ms);
    EXPECT_EQ(server->QueuedBytes(), 0u) << "not written";
    std::string out(bytes, '\0');
    boost::asio::read(client, boost::asio::buffer(out));
    return out;
  }

  boost::asio::io_context io;
  tcp::socket client{io};
  std::shared_ptr<Connection> server;
};

std::uint16_t SequenceOf(const std::string& bytes, std::size_t at) {
  return codec::ParseFlap(std::string_view(bytes).substr(at)).sequence;
}

TEST(RelayPath, ABuiltSnacIsTheSnacSendSnacSendsAndAFailedOneLeavesNoTrace) {
  const codec::SnacId id = codec::snac::kIncomingMessage;
  const std::string body = "cookie!!" + std::string("\x00\x01", 2) + std::string(300, 'm');
  Pair pair(0);
  Connection& c = *pair.server;

  c.SendSnac(id, body, 0x80000000u, 0x0001);
  c.SendSnacBuilt(id, 0x80000000u, 0x0001, [&](std::string& out) {
    out.append(body.substr(0, 10));
    out.append(body.substr(10));
  });
  // A builder that throws halfway, and a body too long for a frame: neither
  // is queued nor takes a sequence number.
  const std::size_t queued = c.QueuedBytes();
  EXPECT_THROW(c.SendSnacBuilt(id, 0, 0,
                               [](std::string& out) {
                                 out.append(100, 'x');
                                 throw std::out_of_range("cut short");
                               }),
               std::out_of_range);
  EXPECT_THROW(c.SendSnacBuilt(id, 0, 0, [](std::string& out) { out.append(0xFFFF - 9, 'x'); }), std::out_of_range);
  EXPECT_EQ(c.QueuedBytes(), queued);
  c.SendSnac(id, "last", 7, 0);

  const std::size_t frame = codec::kFlapHeaderSize + codec::kSnacHeaderSize + body.size();
  const std::string out = pair.Written(2 * frame + codec::kFlapHeaderSize + codec::kSnacHeaderSize + 4);
  const std::string sent = out.substr(0, frame);
  const std::string built = out.substr(frame, frame);
  // The same bytes but for the sequence word, which counts on by one.
  EXPECT_EQ(sent.substr(0, 2) + sent.substr(4), built.substr(0, 2) + built.substr(4));
  EXPECT_EQ(static_cast<std::uint16_t>(SequenceOf(out, 0) + 1), SequenceOf(out, frame));
  EXPECT_EQ(static_cast<std::uint16_t>(SequenceOf(out, frame) + 1), SequenceOf(out, 2 * frame))
      << "a frame taken back used a sequence number";
  EXPECT_EQ(out.substr(2 * frame + codec::kFlapHeaderSize + codec::kSnacHeaderSize), "last");
}

TEST(RelayPath, ABuiltSnacPastTheQueueCapClosesTheConnection) {
  Pair pair(1000);
  Connection& c = *pair.server;
  c.SendSnacBuilt(codec::snac::kIncomingMessage, 0, 0, [](std::string& out) { out.append(900, 'a'); });
  EXPECT_TRUE(c.IsOpen());
  const std::size_t queued = c.QueuedBytes();
  c.SendSnacBuilt(codec::snac::kIncomingMessage, 0, 0, [](std::string& out) { out.append(200, 'b'); });
  EXPECT_FALSE(c.IsOpen()) << "a frame past the cap was queued";
  EXPECT_LE(c.QueuedBytes(), queued) << "the queue grew past its cap";
  // Closed: a builder still runs (what it throws does not depend on the
  // connection) and nothing is queued.
  bool built = false;
  c.SendSnacBuilt(codec::snac::kIncomingMessage, 0, 0, [&](std::string& out) {
    built = true;
    out.append(10, 'c');
  });
  EXPECT_TRUE(built);
  EXPECT_LE(c.QueuedBytes(), queued);
}

}  // namespace
}  // namespace tolvane::testserver::testing
