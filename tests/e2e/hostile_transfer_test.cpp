// Hostile peers and hostile folders against the file transfer, through the
// facade on in-memory sockets with the manual clock, on real files in a
// folder of their own: a temporary name that is taken, a sender that never
// prompts or stalls, cancels and refusals that are not the peer's.
#include "e2e/hostile_peers.hpp"
#include "transfer/file_transfer.hpp"
#include "transfer/oft2.hpp"
#include "codec/bytes.hpp"
#include "rendezvous/capabilities.hpp"
#include "rendezvous/rendezvous_packets.hpp"

#include "support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using transfer::oft2::BuildPromptHeader;
using transfer::oft2::BuildReplyHeader;

constexpr auto kHandshake = 10s;  // peerHandshakeSeconds by default
constexpr auto kIdle = 60s;       // transferIdleSeconds by default

const std::string kCookie = Hex("F1 F2 F3 F4 F5 F6 00 00");

bool HasPrefix(const Lines& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// An engine signed on, a folder of its own, and bob's proposal of a.txt
// (10 bytes) accepted into a target there: the transfer connection at 2.
class TransferRig {
 public:
  TransferRig() {
    dir_ = fs::temp_directory_path() / ("tolvane-hostile-ft-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    h.Connect(1);
    h.engine().Settings().diagnostics = [this](const Diagnostic& d) { diagnostics.push_back(d.source + ": " + d.reason); };
  }
  ~TransferRig() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  void OfferAndAccept(const fs::path& target, const std::string& data = "0123456789") {
    h.DeliverSnac(1, FileProposal(kCookie, "bob", "a.txt", static_cast<std::uint32_t>(data.size())));
    ASSERT_EQ(h.TakeEvents(), Lines{"IncomingFileTransfer\tbob\ta.txt\t" + std::to_string(data.size())});
    h.engine().AcceptFile(target.string());
    h.TakeSnacs(1);
    h.net().CompleteConnect(2);
    prompt = BuildPromptHeader("a.txt", static_cast<std::uint32_t>(data.size()), 0);
  }

  EngineHarness h;
  Lines diagnostics;
  std::string prompt;

 private:
  fs::path dir_;
};

// --- 2: a taken temporary name is neither truncated, removed nor written through

TEST(HostileTransferFiles, WhatHoldsThePartNameIsLeftAlone) {
  struct Case {
    const char* what;
    bool link;        // PATH.part is a link to another file, else the user's own file
    bool completes;   // the transfer ends whole, else the sender hangs up halfway
  } cases[] = {
      {"the user's file, transfer broken", false, false},
      {"the user's file, transfer whole", false, true},
      {"a link to another file, transfer broken", true, false},
      {"a link to another file, transfer whole", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    const fs::path target = rig.Path("doc.txt");
    const fs::path part = rig.Path("doc.txt.part");
    const fs::path victim = rig.Path("victim.txt");
    WriteAll(victim, "not for the sender");
    if (c.link) {
      fs::create_symlink(victim, part);
    } else {
      WriteAll(part, "the user's own doc.txt.part");
    }
    rig.OfferAndAccept(target);
    rig.h.Deliver(2, rig.prompt + "01234");
    EXPECT_EQ(rig.h.net().TakeSent(2), BuildReplyHeader(transfer::oft2::kAcknowledge, kCookie, rig.prompt))
        << "the transfer did not start beside a taken name";
    if (c.completes) {
      rig.h.Deliver(2, "56789");
    } else {
      rig.h.net().RemoteClose(2);
    }
    EXPECT_EQ(ReadAll(victim), "not for the sender") << "written through the link";
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(part)) << "the link is gone";
    } else {
      EXPECT_TRUE(fs::exists(part)) << "the user's file was removed";
      if (fs::exists(part)) {
        EXPECT_EQ(ReadAll(part), "the user's own doc.txt.part") << "the user's file was overwritten";
      }
    }
    if (c.completes) {
      EXPECT_FALSE(fs::is_symlink(target)) << "the link was moved onto the target";
      EXPECT_EQ(ReadAll(target), "0123456789");
      EXPECT_TRUE(HasPrefix(rig.h.TakeEvents(), "FileTransferComplete"));
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_FALSE(fs::exists(rig.Path("doc.txt.part.1"))) << "our own temporary file is left behind";
  }
}

// --- 3 (and 1): a sender that never prompts, a transfer that stalls ------------

TEST(HostileTransferTimeouts, ASenderThatNeverPromptsFreesTheSlot) {
  TransferRig rig;
  const fs::path target = rig.Path("never.txt");
  rig.OfferAndAccept(target);
  rig.h.net().AdvanceClock(kHandshake - 1s);
  EXPECT_TRUE(rig.h.engine().InFileTransfer()) << "not before the time";
  rig.h.net().AdvanceClock(1s);
  EXPECT_TRUE(HasPrefix(rig.h.TakeEvents(), "Error\tfile transfer of a.txt from bob")) << "no Error";
  EXPECT_FALSE(rig.h.engine().InFileTransfer()) << "the slot is still held";
  EXPECT_EQ(rig.h.net().At(2), nullptr);
  // The next offer, from anyone, is offered to the host again.
  rig.h.DeliverSnac(1, FileProposal(Hex("01 01 01 01 01 01 00 00"), "carol", "b.txt", 3));
  EXPECT_EQ(rig.h.TakeEvents(), Lines{"IncomingFileTransfer\tcarol\tb.txt\t3"});
}

TEST(HostileTransferTimeouts, AStalledTransferEndsWithErrorAndFreesTheSlot) {
  struct Case {
    const char* what;
    std::string sent;  // what the sender sends on the connection, then nothing
  } cases[] = {
      {"half a prompt", "OFT2\x01\x00"},
      {"the prompt and some bytes", BuildPromptHeader("a.txt", 10, 0) + "0123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    const fs::path target = rig.Path("stall.txt");
    WriteAll(target, "the old file");
    rig.OfferAndAccept(target);
    rig.h.Deliver(2, c.sent);
    rig.h.TakeEvents();
    if (c.sent.size() > transfer::oft2::kHeaderSize) {
      // Bytes keep the transfer alive, however slowly they come; only
      // silence ends it.
      for (char b : std::string("456")) {
        rig.h.net().AdvanceClock(kIdle - 1s);
        ASSERT_TRUE(rig.h.engine().InFileTransfer()) << "ended while bytes still came";
        rig.h.Deliver(2, std::string(1, b));
      }
      rig.h.TakeEvents();
      rig.h.net().AdvanceClock(kIdle - 1s);
      EXPECT_TRUE(rig.h.engine().InFileTransfer()) << "ended before the idle time";
      rig.h.net().AdvanceClock(1s);
    } else {
      rig.h.net().AdvanceClock(kIdle);
    }
    EXPECT_TRUE(HasPrefix(rig.h.TakeEvents(), "Error\tfile transfer of a.txt from bob")) << "no Error";
    EXPECT_FALSE(rig.h.engine().InFileTransfer()) << "the slot is still held";
    EXPECT_EQ(rig.h.net().At(2), nullptr);
    EXPECT_EQ(ReadAll(target), "the old file");
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
      EXPECT_EQ(entry.path(), target) << "left behind: " << entry.path();
  }
}

// As the sender: SendFile of send.bin to bob, its listener at index 2.
std::string SendToBob(TransferRig& rig, const std::string& data) {
  const fs::path file = rig.Path("send.bin");
  WriteAll(file, data);
  rig.h.engine().SendFile("bob", file.string(), "send.bin", "", static_cast<std::int32_t>(data.size()), "127.0.0.1");
  rig.h.TakeSnacs(1);
  EXPECT_EQ(rig.h.net().At(2)->State(), SocketState::Listening);
  return rig.h.engine().LastMessageCookie();
}

// A connection to the listener, accepted once the file's checksum is in
// (the prompt carries it; computed meanwhile, waited for in bounded time).
int ConnectToListener(TransferRig& rig) {
  const int conn = rig.h.net().HighestIndex() + 1;
  rig.h.net().OfferConnection(2);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (rig.h.net().At(conn) == nullptr && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
    rig.h.net().AdvanceClock(transfer::kChecksumPoll);
  }
  return conn;
}

// As the sender: a connection that takes the prompt and never acknowledges
// is closed after the handshake time; the listener goes on waiting.
TEST(HostileTransferTimeouts, AReceiverThatNeverAcknowledgesIsClosed) {
  TransferRig rig;
  SendToBob(rig, "payload");
  const int conn = ConnectToListener(rig);
  ASSERT_NE(rig.h.net().At(conn), nullptr);
  rig.h.net().AdvanceClock(kHandshake);
  EXPECT_EQ(rig.h.net().At(conn), nullptr) << "the silent receiver still holds its connection";
  EXPECT_FALSE(rig.diagnostics.empty());
  ASSERT_NE(rig.h.net().At(2), nullptr);
  EXPECT_EQ(rig.h.net().At(2)->State(), SocketState::Listening);
}

// As the sender: a proposal nobody takes within its lifetime is withdrawn
// (the receiver is told) and frees the one transfer slot; an offer that
// comes after it is offered to the host again.
TEST(HostileTransferTimeouts, OurProposalThatNobodyTakesIsWithdrawnAndFreesTheSlot) {
  TransferRig rig;
  const std::string cookie = SendToBob(rig, "payload");
  rig.h.TakeEvents();
  rig.h.net().AdvanceClock(120s - 1s);
  EXPECT_TRUE(rig.h.engine().InFileTransfer()) << "within its lifetime it waits";
  rig.h.net().AdvanceClock(1s);
  EXPECT_FALSE(rig.h.engine().InFileTransfer());
  const Lines events = rig.h.TakeEvents();
  EXPECT_TRUE(HasPrefix(events, "Error\t")) << ::testing::PrintToString(events);
  const std::vector<std::string> sent = rig.h.TakeSnacs(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], rendezvous::BuildCancel(cookie, "bob", codec::GuidToBin(rendezvous::kFileTransferGuid)))
      << "the receiver is told";
  EXPECT_EQ(rig.h.net().At(2), nullptr) << "the listener is closed";
  rig.h.DeliverSnac(1, FileProposal(Hex("A1 A2 A3 A4 A5 A6 00 00"), "carol", "c.txt", 3));
  EXPECT_EQ(rig.h.TakeEvents(), Lines{"IncomingFileTransfer\tcarol\tc.txt\t3"});
}

// As the sender: once the receiver has acknowledged, a socket that takes no
// more (no send reported written) and a receiver that never sends its done
// header each end the transfer after the idle time; every report of bytes
// written keeps it alive.
TEST(HostileTransferTimeouts, ASenderWhoseReceiverStallsEndsWithError) {
  const std::string data = "payload";
  struct Case {
    const char* what;
    bool written;  // the socket reports the file written, then the done header never comes
  } cases[] = {{"the socket takes nothing", false}, {"no done header", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    const std::string cookie = SendToBob(rig, data);
    const int conn = ConnectToListener(rig);
    ASSERT_NE(rig.h.net().At(conn), nullptr);
    const std::string prompt = rig.h.net().TakeSent(conn);
    ASSERT_EQ(prompt.size(), transfer::oft2::kHeaderSize);
    rig.h.net().ReportSendProgress(conn, prompt.size(), 0);
    rig.h.Deliver(conn, BuildReplyHeader(transfer::oft2::kAcknowledge, cookie, prompt));
    EXPECT_EQ(rig.h.net().TakeSent(conn), data);
    rig.h.TakeEvents();
    rig.h.net().AdvanceClock(kIdle - 1s);
    ASSERT_TRUE(rig.h.engine().InFileTransfer()) << "ended before the idle time";
    if (c.written) {
      rig.h.net().ReportSendProgress(conn, data.size(), 0);
      rig.h.TakeEvents();
      rig.h.net().AdvanceClock(kIdle - 1s);
      ASSERT_TRUE(rig.h.engine().InFileTransfer()) << "the bytes written did not count";
      rig.h.net().AdvanceClock(1s);
    } else {
      rig.h.net().AdvanceClock(1s);
    }
    EXPECT_TRUE(HasPrefix(rig.h.TakeEvents(), "Error\tfile transfer of send.bin to bob failed")) << "no Error";
    EXPECT_FALSE(rig.h.engine().InFileTransfer());
    EXPECT_EQ(rig.h.net().At(conn), nullptr);
    EXPECT_EQ(rig.h.net().PendingTimers(), 0u);
  }
}

// An offer waits for AcceptFile only while its sender is signed on.
TEST(HostileTransferOffers, AnOfferIsForgottenWhenItsSenderSignsOff) {
  TransferRig rig;
  rig.h.DeliverSnac(1, FileProposal(kCookie, "bob", "a.txt", 10));
  rig.h.TakeEvents();
  rig.h.DeliverSnac(1, Departure("carol"));
  rig.h.DeliverSnac(1, Departure("B O B"));
  rig.h.TakeEvents();
  EXPECT_EQ(rig.diagnostics.size(), 1u) << ::testing::PrintToString(rig.diagnostics);
  EXPECT_THROW(rig.h.engine().AcceptFile(rig.Path("a.txt").string()), std::logic_error);
  EXPECT_EQ(rig.h.TakeSnacs(1), std::vector<std::string>{}) << "an acceptance went out";
}

// --- 7: cancels and refusals act only from the peer, with the cookie -----------

TEST(HostileTransferCancels, AStrangersCancelOrRefusalChangesNothing) {
  struct Case {
    const char* what;
    bool sending;  // our proposal (refusals), else bob's (cancels)
    std::string from;
    bool rightCookie;
  } cases[] = {
      {"cancel from another user with the cookie", false, "mallory", true},
      {"cancel from bob with another cookie", false, "bob", false},
      {"refusal from another user with the cookie", true, "mallory", true},
      {"refusal from bob with another cookie", true, "bob", false},
  };
  const std::string other = Hex("0E 0E 0E 0E 0E 0E 00 00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    if (c.sending) {
      const fs::path file = rig.Path("mine.bin");
      WriteAll(file, "abc");
      rig.h.engine().SendFile("bob", file.string(), "mine.bin", "", 3, "127.0.0.1");
      const std::string cookie = rig.h.engine().LastMessageCookie();
      rig.h.TakeSnacs(1);
      rig.h.DeliverSnac(1, rendezvous::BuildRendezvousRefusal(c.rightCookie ? cookie : other, c.from, rendezvous::kRefuseFile)
                               .replace(2, 2, Hex("00 0B")));
      EXPECT_EQ(rig.h.TakeEvents(), Lines{});
      ASSERT_NE(rig.h.net().At(2), nullptr) << "the listener was closed";
      EXPECT_EQ(rig.h.net().At(2)->State(), SocketState::Listening);
      EXPECT_TRUE(rig.h.engine().InFileTransfer());
    } else {
      rig.OfferAndAccept(rig.Path("in.txt"));
      rig.h.Deliver(2, rig.prompt + "0123");
      rig.h.TakeEvents();
      rig.h.net().TakeSent(2);
      rig.h.DeliverSnac(1, Cancel(c.rightCookie ? kCookie : other, c.from, rendezvous::kFileTransferGuid));
      EXPECT_EQ(rig.h.TakeEvents(), Lines{});
      if (rig.h.net().At(2) == nullptr) {
        ADD_FAILURE() << "the transfer was ended";
        continue;
      }
      rig.h.Deliver(2, "456789");
      EXPECT_EQ(ReadAll(rig.Path("in.txt")), "0123456789") << "the transfer did not go on";
    }
    EXPECT_FALSE(rig.diagnostics.empty()) << "the stray message is not reported";
  }
}

}  // namespace
}  // namespace tolvane::testing
