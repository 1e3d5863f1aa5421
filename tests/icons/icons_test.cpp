// Publishing and fetching buddy icons through the engine, on in-memory
// sockets, with the frames captured from both server releases.
#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/tlv.hpp"
#include "icons/icon_captures.hpp"
#include "icons/icon_packets.hpp"
#include "icons/icon_state.hpp"
#include "signon/setup_packets.hpp"
#include "signon/signon_flow.hpp"

#include <tolvane/event_lines.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tolvane::icons {
namespace {

using testing::CapturedGif;
using testing::CapturedGifHash;
using testing::CapturedIn;
using testing::EngineHarness;
using testing::Hex;
using testing::Snac;
namespace snac = codec::snac;
using Snacs = std::vector<std::string>;
using Events = std::vector<std::string>;

// These are matched as substrings of a captured frame's context, so their wording has to agree
// with the fixture files. The 01,21 in the first exchange wants the icon; the one in the second
// says the server already holds it.
constexpr const char* kStoreNew = "alice stores a buddy-icon item";
constexpr const char* kStoreAgain = "alice stores the same icon item again";

// Captured bytes go in through Deliver as they were recorded, while SNACs built by hand go through
// DeliverSnac.
std::string Frame(const char* file, const char* connection, const char* context, codec::SnacId id) {
  return CapturedIn(file, connection, context, id).bytes;
}

// Builds the body of a 01,21: item type 00 01, the flags, then the hash behind a one-byte length.
// Status(0x41, four bytes 00 11 22 33) gives 00 01 41 04 00 11 22 33.
std::string Status(std::uint8_t flags, const std::string& hash) {
  return Snac(snac::kExtendedStatus, Hex("00 01") + codec::Byte(flags) + codec::PrefixByteLen(hash));
}

// Each test starts with a signed-on engine whose main connection is index 1, so the buddy-art
// connection comes up at index 2. Tests that loop over both releases build their own harness
// instead, so that no hash, queue or connection carries over from one release to the next.
class Icons : public ::testing::Test {
 protected:
  void SetUp() override { testing::SignOnToMain(h); }
  EngineHarness h;
};

// The icon item names the icon's own MD5; the first of 13,0E and a 01,21
// wanting it asks for the service once, and the upload goes on that
// connection; 10,03 reports its result code.
TEST_F(Icons, UploadWhenTheServerLacksTheIcon) {
  for (const char* file : {testing::kNewest, testing::kV0161}) {
    SCOPED_TRACE(file);
    EngineHarness e;
    testing::SignOnToMain(e);
    // With false the string is the icon itself; with true it is the path of a file to read.
    e.engine().UpdateBuddyIcon(CapturedGif(), false);
    EXPECT_EQ(e.TakeSnacs(1), Snacs{BuildIconItemUpdate(CapturedGifHash())});
    for (const testing::CapturedFrame& f : CapturedIn(file, "bos:alice", kStoreNew)) e.Deliver(1, f.bytes);
    // Asked again by a second acknowledgement: nothing more.
    e.DeliverSnac(1, Snac(snac::kStoredListAck, Hex("00 00")));
    // Taking exactly one request here covers the whole exchange and the extra acknowledgement
    // together, so a second request from either trigger would fail the comparison.
    EXPECT_EQ(e.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
    const Snacs sent = testing::OpenCapturedBart(e, 2, file, "alice");
    ASSERT_FALSE(sent.empty());
    // The upload comes after the rate acknowledgement and client ready that the set-up calls for,
    // hence the look at the last SNAC.
    EXPECT_EQ(sent.back(), BuildIconUpload(CapturedGif()));
    EXPECT_EQ(e.TakeEvents(), Events{"ConnectionEstablished\t2"});
    e.Deliver(2, Frame(file, "bart:alice", "alice uploads", snac::kBartUploadReply));
    EXPECT_EQ(e.TakeEvents(), Events{"AdminResult\t5\ttrue"});
    // A leading 01 in place of the captured success code turns the result to false. The reply is
    // reported even though the one upload was answered just before.
    e.DeliverSnac(2, Snac(snac::kBartUploadReply, Hex("01 00 01 00 00")));
    EXPECT_EQ(e.TakeEvents(), Events{"AdminResult\t5\tfalse"});
  }
}

// Here the 01,21 comes before the 13,0E, so the pending icon is settled before anything has asked
// for the service.
TEST_F(Icons, NoUploadWhenTheServerHoldsTheIcon) {
  h.engine().UpdateBuddyIcon(CapturedGif(), false);
  h.TakeSnacs(1);
  // A 01,21 about another item's hash decides nothing.
  h.DeliverSnac(1, Status(0x41, Hex("00 11 22 33")));
  EXPECT_TRUE(h.TakeEvents().empty());
  // This one names the pending icon's own hash and says it is held, which counts as success: the
  // result is reported with no buddy-art connection at all.
  h.Deliver(1, Frame(testing::kNewest, "bos:alice", kStoreAgain, snac::kExtendedStatus));
  EXPECT_EQ(h.TakeEvents(), Events{"AdminResult\t5\ttrue"});
  h.Deliver(1, Frame(testing::kNewest, "bos:alice", kStoreAgain, snac::kStoredListAck));
  // Even a 01,21 that wants this very hash starts nothing now, because the icon stopped being
  // pending when it was reported as held.
  h.Deliver(1, Frame(testing::kNewest, "bos:alice", kStoreNew, snac::kExtendedStatus));
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  EXPECT_TRUE(h.TakeEvents().empty());
}

// The usual order is 13,0E then 01,21: the service is asked for at the
// acknowledgement, and a 01,21 saying the server holds the icon still
// cancels the upload.
TEST_F(Icons, HeldIconAfterTheAcknowledgementIsNotUploaded) {
  h.engine().UpdateBuddyIcon(CapturedGif(), false);
  h.TakeSnacs(1);
  h.Deliver(1, Frame(testing::kNewest, "bos:alice", kStoreAgain, snac::kStoredListAck));
  h.Deliver(1, Frame(testing::kNewest, "bos:alice", kStoreAgain, snac::kExtendedStatus));
  // The request left at the acknowledgement and cannot be taken back, so the redirect is still
  // followed below. What the 01,21 cancels is the upload, and the set-up must then carry no SNAC
  // of the buddy-art family.
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
  EXPECT_EQ(h.TakeEvents(), Events{"AdminResult\t5\ttrue"});
  const Snacs sent = testing::OpenCapturedBart(h, 2, testing::kNewest, "alice");
  for (const std::string& s : sent) EXPECT_NE(codec::ParseSnac(s).family, codec::family::kBart);
}

TEST_F(Icons, UpdateBuddyIconRefusesBadFilesAndOversizedIcons) {
  // The process id keeps test runs that share the temporary directory out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("tolvane-icons-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "missing.gif").string();
  EXPECT_THROW(h.engine().UpdateBuddyIcon(missing, true), std::runtime_error);
  // Opening a path for reading must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_THROW(h.engine().UpdateBuddyIcon(dir.string(), true), std::runtime_error);
  // One byte over the limit is the smallest size refused, and the same limit holds for bytes given
  // directly and for a file.
  EXPECT_THROW(h.engine().UpdateBuddyIcon(std::string(kMaxIconBytes + 1, 'x'), false), std::length_error);
  const std::string big = (dir / "big.gif").string();
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // engine reads it.
  std::ofstream(big, std::ios::binary) << std::string(kMaxIconBytes + 1, 'x');
  EXPECT_THROW(h.engine().UpdateBuddyIcon(big, true), std::length_error);
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  // Nothing was queued: an acknowledgement asks for no service.
  h.DeliverSnac(1, Snac(snac::kStoredListAck, Hex("00 00")));
  EXPECT_TRUE(h.TakeSnacs(1).empty());

  // A good file after the refusals shows that they left the engine usable, and that a file's
  // digest is taken over its bytes just as for an icon given directly.
  const std::string good = (dir / "good.gif").string();
  std::ofstream(good, std::ios::binary) << CapturedGif();
  h.engine().UpdateBuddyIcon(good, true);
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildIconItemUpdate(CapturedGifHash())});
  std::filesystem::remove_all(dir);
}

TEST_F(Icons, BartSendNamesThePendingDigestAndUploadsOnTheService) {
  h.engine().BARTSend(2, "away:text");
  // With no icon set the item update falls back to the default digest. The data itself waits,
  // since BARTSend alone asks for no service here.
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildIconItemUpdate(DefaultItemDigest())});
  h.engine().UpdateBuddyIcon(CapturedGif(), false);
  h.engine().BARTSend(2, "x");
  // The two updates are equal: one comes from UpdateBuddyIcon, the other from BARTSend, which now
  // names the pending icon's digest.
  EXPECT_EQ(h.TakeSnacs(1), (Snacs{BuildIconItemUpdate(CapturedGifHash()), BuildIconItemUpdate(CapturedGifHash())}));
  h.Deliver(1, Frame(testing::kNewest, "bos:alice", kStoreNew, snac::kExtendedStatus));
  const Snacs sent = testing::OpenCapturedBart(h, 2, testing::kNewest, "alice");
  // The iterator arithmetic below needs at least three elements, so this has to stop the test.
  ASSERT_GE(sent.size(), 3u);
  // The icon goes first although "away:text" was handed over before it; the custom items follow in
  // the order of their calls.
  EXPECT_EQ(Snacs(sent.end() - 3, sent.end()),
            (Snacs{BuildIconUpload(CapturedGif()), BuildCustomUpload(2, "away:text"), BuildCustomUpload(2, "x")}));
}

// bob learns alice's hash from her arrival and asks the buddy-art service.
TEST_F(Icons, DownloadByTheHashOfTheBuddysArrival) {
  for (const char* file : {testing::kNewest, testing::kV0161}) {
    SCOPED_TRACE(file);
    EngineHarness e;
    testing::SignOnToMain(e);
    e.Deliver(1, Frame(file, "bos:bob", "bob sees her arrive with her icon", snac::kBuddyArrived));
    EXPECT_EQ(e.TakeEvents(),
              (Events{"BuddyUpdate\talice\t1", "BuddyPresence\talice\t1\t0\t" + EscapeText(CapturedGifHash())}));
    e.engine().GetBuddyIcon("Alice");
    // Buddy names match regardless of case, and the spelling of the first call is the one that the
    // request and the event carry.
    e.engine().GetBuddyIcon("alice");  // the same icon: asked once
    EXPECT_EQ(e.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
    const Snacs sent = testing::OpenCapturedBart(e, 2, file, "bob");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), BuildIconDownload("Alice", CapturedGifHash()));
    e.TakeEvents();
    e.Deliver(2, Frame(file, "bart:bob", "bob downloads alice's icon", snac::kBartDownloadReply));
    EXPECT_EQ(e.TakeEvents(), Events{"IncomingBuddyIcon\tAlice\t" + EscapeBytes(CapturedGif())});
    // Nothing follows the answer, which shows that the second call was dropped and not queued.
    EXPECT_TRUE(e.TakeSnacs(2).empty());
    // The connection stays: the next download goes out at once.
    e.engine().GetBuddyIcon("alice");
    EXPECT_EQ(e.TakeSnacs(2), Snacs{BuildIconDownload("alice", CapturedGifHash())});
    EXPECT_TRUE(e.TakeSnacs(1).empty());
    // Her presence names a hash the server does not have: that download
    // waits for the one under way, and the reply for it (naming that hash)
    // is no icon.
    const std::string missing = Hex("9e 68 aa 20 47 cb 3c 5f 9f af 6e ac af d4 c5 a6");
    // The 10 before the hash is its length, 16 bytes. The new hash arrives while the download for
    // the old one is still unanswered.
    e.DeliverSnac(1, Snac(snac::kBuddyArrived, codec::PrefixByteLen("alice") + Hex("00 00 00 01") +
                                                   codec::MakeTLV(0x001D, Hex("00 01 01 10") + missing)));
    e.TakeEvents();
    e.engine().GetBuddyIcon("alice");
    EXPECT_TRUE(e.TakeSnacs(2).empty());
    // This reply names the old hash and still completes the download under way, so a reply is
    // judged by the hash that was asked for, not by the one the buddy shows now.
    e.Deliver(2, Frame(file, "bart:bob", "bob downloads alice's icon", snac::kBartDownloadReply));
    EXPECT_EQ(e.TakeEvents(), Events{"IncomingBuddyIcon\talice\t" + EscapeBytes(CapturedGif())});
    EXPECT_EQ(e.TakeSnacs(2), Snacs{BuildIconDownload("alice", missing)});
    e.Deliver(2, Frame(file, "bart:bob", "hash the server does not have", snac::kBartDownloadReply));
    EXPECT_EQ(e.TakeEvents(), Events{"IncomingNoIcon\talice"});
  }
}

TEST_F(Icons, NoHashGivesNoIconAtOnce) {
  h.engine().GetBuddyIcon("carol");
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingNoIcon\tcarol"});
  // A departure forgets the hash; so does LogOff.
  const std::string arrival = Frame(testing::kNewest, "bos:bob", "bob sees her arrive with her icon", snac::kBuddyArrived);
  h.Deliver(1, arrival);
  h.Deliver(1, Frame(testing::kNewest, "bos:bob", "bob sees her leave", snac::kBuddyDeparted));
  h.TakeEvents();
  h.engine().GetBuddyIcon("alice");
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingNoIcon\talice"});
  // An arrival without TLV 0x001D keeps the last hash seen.
  h.Deliver(1, arrival);
  // The body is "alice" behind its length 5, a zero warning level and a count of one TLV, which is
  // TLV 1.
  h.DeliverSnac(1, Snac(snac::kBuddyArrived, Hex("05 61 6c 69 63 65 00 00 00 01") + codec::MakeTLV(1, Hex("00 10"))));
  h.TakeEvents();
  h.engine().GetBuddyIcon("alice");
  // No IncomingNoIcon means the hash was still known, and the service request confirms that a
  // download was queued.
  EXPECT_TRUE(h.TakeEvents().empty());
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
  h.engine().LogOff();
  h.TakeEvents();
  h.engine().GetBuddyIcon("alice");
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingNoIcon\talice"});
}

// Requests made while the connection opens are queued, sent one at a time,
// and bounded.
TEST_F(Icons, DownloadsWaitingForTheServiceAreQueuedAndBounded) {
  const auto arrive = [&](const std::string& name, const std::string& hash) {
    h.DeliverSnac(1, Snac(snac::kBuddyArrived, codec::PrefixByteLen(name) + Hex("00 00 00 01") +
                                                   codec::MakeTLV(0x001D, Hex("00 01 01") + codec::PrefixByteLen(hash))));
  };
  // The loop runs one past the limit on purpose. With a limit of 64 it brings in user0 to user64,
  // so the refused call for user64 fails on the full queue and not for want of a hash. Distinct
  // names and hashes keep any request from passing as a repeat.
  for (std::size_t i = 0; i <= IconState::kMaxQueuedDownloads; ++i) arrive("user" + std::to_string(i), "H" + std::to_string(i));
  h.TakeEvents();
  for (std::size_t i = 0; i < IconState::kMaxQueuedDownloads; ++i) h.engine().GetBuddyIcon("user" + std::to_string(i));
  EXPECT_THROW(h.engine().GetBuddyIcon("user" + std::to_string(IconState::kMaxQueuedDownloads)), std::length_error);
  EXPECT_EQ(h.TakeSnacs(1), Snacs{signon::BuildServiceRequest(0x0010)});
  const Snacs sent = testing::OpenCapturedBart(h, 2, testing::kNewest, "bob");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), BuildIconDownload("user0", "H0"));
  h.TakeEvents();
  // Starts at 1 because user0 is already on its way; each turn answers the download before and
  // expects exactly the next one.
  for (std::size_t i = 1; i < IconState::kMaxQueuedDownloads; ++i) {
    const std::string prev = "user" + std::to_string(i - 1);
    const std::string prevHash = "H" + std::to_string(i - 1);
    // The reply ends in 00 01 58: a two-byte length of 1 and the single icon byte X.
    h.DeliverSnac(2, Snac(snac::kBartDownloadReply, codec::PrefixByteLen(prev) + Hex("00 01 01") +
                                                        codec::PrefixByteLen(prevHash) + Hex("00 01 58")));
    h.net().AdvanceClock(std::chrono::seconds(3));  // whatever the service's rate class asks for
    ASSERT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("user" + std::to_string(i), "H" + std::to_string(i))});
    ASSERT_EQ(h.TakeEvents(), Events{"IncomingBuddyIcon\t" + prev + "\tX"});
  }
}

// A download the service refuses (10,01) ends with IncomingNoIcon and the
// next one goes out.
TEST_F(Icons, ARefusedDownloadGivesNoIconAndTheNextOneGoes) {
  for (const char* name : {"amy", "ben"})
    h.DeliverSnac(1, Snac(snac::kBuddyArrived, codec::PrefixByteLen(name) + Hex("00 00 00 01") +
                                                   codec::MakeTLV(0x001D, Hex("00 01 01") + codec::PrefixByteLen(name))));
  h.engine().GetBuddyIcon("amy");
  h.engine().GetBuddyIcon("ben");
  const Snacs sent = testing::OpenCapturedBart(h, 2, testing::kNewest, "bob");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), BuildIconDownload("amy", "amy"));
  h.TakeEvents();
  // The body is just an error code, with no name or hash, and the download it ends is the one
  // under way.
  h.DeliverSnac(2, Snac(snac::kBartError, Hex("00 01")));
  EXPECT_EQ(h.TakeSnacs(2), Snacs{BuildIconDownload("ben", "ben")});
  const Events events = h.TakeEvents();
  ASSERT_EQ(events.size(), 3u);
  // rfind with position 0 tests for a prefix, leaving the error text open. The 2 is the connection
  // and 16 is family 0x10 in decimal.
  EXPECT_EQ(events[0].rfind("RequestError\t2\t16\t", 0), 0u) << events[0];
  EXPECT_EQ(events[1].rfind("Error\t", 0), 0u);
  EXPECT_EQ(events[2], "IncomingNoIcon\tamy");
}

TEST_F(Icons, BrokenBartFramesAreDroppedNotFatal) {
  h.engine().UpdateBuddyIcon(CapturedGif(), false);
  // Announces a hash of 16 bytes and brings one.
  h.DeliverSnac(1, Snac(snac::kExtendedStatus, Hex("00 01 41 10 AB")));
  // The TLV of three bytes ends where the hash length should stand.
  h.DeliverSnac(2 - 1, Snac(snac::kBuddyArrived, Hex("05 61 6c 69 63 65 00 00 00 01 00 1D 00 03 00 01 01")));
  h.DeliverSnac(1, Snac(snac::kStoredListAck));
  // The icon is still pending after the broken frames, so even an acknowledgement with an empty
  // body asks for the service. The item update was sent first, hence back().
  EXPECT_EQ(h.TakeSnacs(1).back(), signon::BuildServiceRequest(0x0010));
  testing::OpenCapturedBart(h, 2, testing::kNewest, "alice");
  h.TakeEvents();
  h.DeliverSnac(2, Snac(snac::kBartUploadReply));
  // The name claims five bytes and has two. Like the upload reply without a result code, it raises
  // no event.
  h.DeliverSnac(2, Snac(snac::kBartDownloadReply, Hex("05 61 6c")));
  EXPECT_TRUE(h.TakeEvents().empty());
}

}  // namespace
}  // namespace tolvane::icons

namespace tolvane::icons {
namespace {

// A channel-2 message with the buddy-icon capability: the icon behind the
// 12 bytes of checksum, length and time in its TLV 0x2711.
std::string IconRendezvous(const std::string& extension) {
  // The same eight bytes stand at the head of the message and again inside the rendezvous block.
  const std::string cookie = testing::Hex("01 02 03 04 05 06 07 08");
  // The block is a request (00 00), the cookie, the 16-byte capability, then its TLVs.
  const std::string block = testing::Hex("00 00") + cookie + testing::Hex("09 46 13 46 4C 7F 11 D1 82 22 44 45 53 54 00 00") +
                            codec::MakeTLV(0x000A, testing::Hex("00 01")) + codec::MakeTLV(0x2711, extension);
  // Channel 2, the sender "alice", a zero warning level and no user-info TLVs; the block follows
  // in TLV 5.
  return testing::Snac(codec::snac::kIncomingMessage, cookie + testing::Hex("00 02 05 61 6c 69 63 65 00 00 00 00") +
                                                           codec::MakeTLV(0x0005, block));
}

TEST(IconRendezvous, RaisesTheIconBehindItsHeader) {
  testing::EngineHarness h;
  testing::SignOnToMain(h);
  // The third group of four, counted from the second, is 00 00 00 23, or 35, the size of the
  // captured GIF.
  const std::string header = testing::Hex("00 00 12 34 00 00 00 23 41 00 00 00");
  h.DeliverSnac(1, IconRendezvous(header + CapturedGif()));
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingBuddyIcon\talice\t" + EscapeBytes(CapturedGif())});
  // After this call the events carry the name as spelled here, "Alice", though the messages still
  // come from "alice".
  h.engine().SendIconRequest("Alice");
  // Seven bytes follow a header that still says 35, and all seven are raised: the icon is whatever
  // stands behind the 12 bytes.
  h.DeliverSnac(1, IconRendezvous(header + "GIF89a;"));
  // With nothing behind the header there is no icon, which gives IncomingNoIcon and not an empty
  // picture.
  h.DeliverSnac(1, IconRendezvous(header));
  EXPECT_EQ(h.TakeEvents(), (Events{"IncomingBuddyIcon\tAlice\tGIF89a;", "IncomingNoIcon\tAlice"}));
}

}  // namespace
}  // namespace tolvane::icons
