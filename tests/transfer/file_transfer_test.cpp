// The file transfer on the in-memory sockets: the receiving side fed the
// sender's bytes in every kind of piece, the sending side fed connections
// and acknowledges, both checked against the exact bytes they write and the
// events they raise.
#include "transfer/file_transfer.hpp"

#include "codec/bytes.hpp"
#include "rendezvous/capabilities.hpp"
#include "core/context.hpp"
#include "transfer/file_transfer_packets.hpp"
#include "transfer/oft2.hpp"
#include "transfer/context.hpp"
#include "support/fixtures.hpp"
#include "support/instance_rig.hpp"
#include "rendezvous/rendezvous_packets.hpp"
#include "codec/snac_ids.hpp"

#include <gmock/gmock.h>
#include "support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using rendezvous::BuildCancel;
using rendezvous::BuildRendezvousRefusal;
using transfer::oft2::Checksum;
using transfer::oft2::BuildPromptHeader;
using transfer::oft2::BuildReplyHeader;

// Cookie of the proposals that OfferAndAccept makes; the acknowledge and done headers written back
// have to carry it.
const std::string kCookie = codec::HexToBin("A1 B2 C3 D4 E5 F6 00 00");

// Uses the engine's own checksum, so it can't show an error in the sum itself. The mismatch test
// below has a value written out for that.
std::uint32_t SumOf(const std::string& bytes) {
  Checksum c;
  c.Update(bytes);
  return c.Value();
}

// An instance with its session connection at index 1 and a folder of its own for files. A
// transfer's first socket, outgoing or listening, then gets index 2, which the tests below rely
// on.
class TransferRig : public InstanceRig {
 public:
  TransferRig() {
    dir_ = fs::temp_directory_path() / ("tolvane-ft-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Tests that loop over cases build a rig for each, all with the same folder name, so each has
    // to start from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    inst().settings.diagnostics = [this](const Diagnostic& d) { diagnostics.push_back(d.reason); };
    Connect(1);
  }
  ~TransferRig() {
    // With an error code the removal does not throw, which a destructor must not do. This runs
    // while the instance still exists, since the base class is destroyed after it.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  transfer::TransferContext ctx() { return detail::ContextOf<transfer::TransferContext>(inst()); }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // An incoming proposal of name and size, accepted into target: the
  // transfer connection at index 2 connected and the prompt delivered.
  void OfferAndAccept(const std::string& name, std::uint32_t size, const fs::path& target,
                      std::uint32_t checksum = 0) {
    // The prompt is only built here; each test delivers it, whole, in pieces or with data behind
    // it. The assertions leave just this helper when they fail, so a test would go on with an
    // empty prompt.
    transfer::OnFileProposal(ctx(), "bob", kCookie, "127.0.0.1", 4567, transfer::BuildFileDescriptor(name, size));
    transfer::AcceptFile(ctx(), target.string());
    ASSERT_THAT(TakeSnacs(1), ElementsAre(transfer::BuildFileAcceptance(kCookie, "bob")));
    ASSERT_EQ(net().ConnectedHost(2), "127.0.0.1");
    ASSERT_EQ(net().ConnectedPort(2), 4567);
    net().CompleteConnect(2);
    prompt = BuildPromptHeader(name, size, checksum);
  }

  std::vector<std::string> diagnostics;
  std::string prompt;

 private:
  fs::path dir_;
};

// The last piece holds what is left: 256 bytes in pieces of 7 are 36 full ones and one of 4. The
// piece size must not be 0, or the loop would not end.
void DeliverInPieces(TransferRig& rig, int index, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) rig.Deliver(index, bytes.substr(at, piece));
}

// --- receiving ---------------------------------------------------------------

TEST(FileReceive, HeadersAndDataInAnyPiecesGiveExactlyTheFile) {
  // The data that looks like a header checks that the receiver stops looking for headers once the
  // prompt is read and counts bytes instead.
  struct Case {
    const char* what;
    std::string data;
    std::size_t piece;
    std::string surplus;  // delivered with the last file bytes
  } cases[] = {
      {"1-byte pieces", "hello, file", 1, ""},
      {"data that begins with OFT2", BuildPromptHeader("x", 9, 0) + "OFT2", 1000, ""},
      {"data that begins with OFT2, 1-byte pieces", "OFT2\x01\x00\x02\x04 looks like a header", 1, ""},
      {"surplus bytes after the size", "exact", 5, "OFT2 and more that is not the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    const fs::path target = rig.Path("out.bin");
    WriteAll(target, std::string(5000, 'o'));  // a longer file is replaced
    rig.OfferAndAccept("a.txt", static_cast<std::uint32_t>(c.data.size()), target, SumOf(c.data));
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("IncomingFileTransfer\tbob\ta.txt\t" + std::to_string(c.data.size())));

    DeliverInPieces(rig, 2, rig.prompt, c.piece);
    // TakeSent also removes what it returns, so the check after the data sees the done header
    // alone.
    EXPECT_EQ(codec::BinToHex(rig.net().TakeSent(2)),
              codec::BinToHex(BuildReplyHeader(transfer::oft2::kAcknowledge, kCookie, rig.prompt)));
    const std::string wire = c.data + c.surplus;
    // Size of the last delivery, so that the surplus can be put into that same one. Taking 1 off
    // first makes an exact multiple give a full piece and not 0: 5 bytes in pieces of 5 give 5 - 4
    // / 5 * 5 = 5, while 11 bytes in pieces of 1 give 11 - 10 = 1. The data must not be empty.
    const std::size_t lastPiece = c.data.size() - (c.data.size() - 1) / c.piece * c.piece;
    DeliverInPieces(rig, 2, c.data.substr(0, c.data.size() - lastPiece), c.piece);
    rig.Deliver(2, wire.substr(c.data.size() - lastPiece));

    EXPECT_EQ(ReadAll(target), c.data);
    EXPECT_FALSE(fs::exists(rig.Path("out.bin.part")));
    EXPECT_EQ(codec::BinToHex(rig.net().TakeSent(2)),
              codec::BinToHex(BuildReplyHeader(transfer::oft2::kDone, kCookie, rig.prompt)));
    // With 1-byte pieces there is a progress event for every byte, so only the last two events are
    // compared.
    const std::vector<std::string> events = rig.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "FileTransferComplete");
    EXPECT_EQ(events[events.size() - 2],
              "IncomingFileTransferProgress\t100\t" + std::to_string(c.data.size()));
    EXPECT_EQ(rig.net().At(2), nullptr) << "the transfer connection is closed and removed";
    EXPECT_FALSE(transfer::InFileTransfer(rig.ctx()));
    // No diagnostic means that the checksum matched. The message after the check is built only on
    // failure, so front() is not called on an empty list.
    EXPECT_TRUE(rig.diagnostics.empty()) << rig.diagnostics.front();
  }
}

// One event for each delivery, with the total so far and not the size of the piece: 300 * 100 /
// 1000 = 30, then 60, then 100.
TEST(FileReceive, ProgressIsBytesTimesHundredOverSize) {
  TransferRig rig;
  const fs::path target = rig.Path("p.bin");
  const std::string data(1000, 'p');
  rig.OfferAndAccept("p.bin", 1000, target, SumOf(data));
  rig.Deliver(2, rig.prompt);
  rig.TakeEvents();
  rig.Deliver(2, data.substr(0, 300));
  rig.Deliver(2, data.substr(300, 300));
  rig.Deliver(2, data.substr(600));
  EXPECT_THAT(rig.TakeEvents(),
              ElementsAre("IncomingFileTransferProgress\t30\t300", "IncomingFileTransferProgress\t60\t600",
                          "IncomingFileTransferProgress\t100\t1000", "FileTransferComplete"));
}

TEST(FileReceive, AcceptFileWhileATransferRunsLeavesItRunning) {
  TransferRig rig;
  const fs::path target = rig.Path("run.bin");
  const std::string data(1000, 'r');
  rig.OfferAndAccept("run.bin", 1000, target, SumOf(data));
  rig.Deliver(2, rig.prompt);
  rig.Deliver(2, data.substr(0, 400));
  rig.TakeEvents();
  // The offer was used up by the first accept, so there is nothing to take. The call has to fail
  // before it touches the running transfer, its file or its connection.
  EXPECT_THROW(transfer::AcceptFile(rig.ctx(), rig.Path("other.bin").string()), std::logic_error);
  EXPECT_TRUE(transfer::InFileTransfer(rig.ctx()));
  EXPECT_THAT(rig.TakeEvents(), IsEmpty()) << "nothing ended";
  rig.Deliver(2, data.substr(400));
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("IncomingFileTransferProgress\t100\t1000", "FileTransferComplete"));
  EXPECT_EQ(ReadAll(target), data);
}

TEST(FileReceive, EmptyFileCompletesRightAfterTheAcknowledge) {
  TransferRig rig;
  const fs::path target = rig.Path("empty.bin");
  WriteAll(target, "old contents");
  rig.OfferAndAccept("empty.bin", 0, target, transfer::oft2::kEmptyChecksum);
  rig.TakeEvents();
  rig.Deliver(2, rig.prompt);
  // Both headers go out during the one delivery of the prompt: with no data to wait for, nothing
  // else would set off the done header.
  EXPECT_EQ(rig.net().TakeSent(2), BuildReplyHeader(transfer::oft2::kAcknowledge, kCookie, rig.prompt) +
                                        BuildReplyHeader(transfer::oft2::kDone, kCookie, rig.prompt));
  // There is no progress event, since no bytes arrive and a size of 0 has no percentage.
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("FileTransferComplete"));
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_TRUE(rig.diagnostics.empty());
}

// Everything that ends a transfer before its last byte leaves the target as
// it was and no temporary file behind.
TEST(FileReceive, ABrokenTransferLeavesTheTargetUntouched) {
  // Each case breaks the transfer after 4 of 10 bytes and lists the beginnings of all the events
  // that may follow, in order.
  struct Case {
    const char* what;
    std::function<void(TransferRig&)> breakIt;
    std::vector<std::string> eventPrefixes;
  } cases[] = {
      {"remote close", [](TransferRig& r) { r.net().RemoteClose(2); },
       {"ConnectionClosed\t2", "Error\tfile transfer of a.txt from bob failed: the connection was closed"}},
      {"the peer's cancel", [](TransferRig& r) { transfer::OnFileCancel(r.ctx(), "bob", kCookie); },
       {"FileTransferRejected\tbob"}},
      {"SendFile during the transfer",
       [](TransferRig& r) {
         // The new file has to exist with exactly the 5 bytes named in the call, or StartSendFile
         // would throw before it ended the running transfer.
         WriteAll(r.Path("other.bin"), "other");
         transfer::StartSendFile(r.ctx(), "carol", r.Path("other.bin").string(), "other.bin", "", 5, "127.0.0.1");
       },
       {"Error\tfile transfer of a.txt from bob ended: a new transfer was started"}},
      {"sign-off", [](TransferRig& r) { r.inst().LogOff(); }, {"LoggedOff\t", "DataDropped\t0\t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    const fs::path target = rig.Path("keep.bin");
    WriteAll(target, "the old file");
    rig.OfferAndAccept("a.txt", 10, target);
    // The first data comes in the same delivery as the prompt, so the bytes behind the header have
    // to go to the file. They are written to a .part file beside the target, which is why the old
    // contents can survive.
    rig.Deliver(2, rig.prompt + "1234");
    EXPECT_TRUE(fs::exists(rig.Path("keep.bin.part")));
    EXPECT_TRUE(transfer::InFileTransfer(rig.ctx()));
    rig.TakeEvents();
    c.breakIt(rig);
    const std::vector<std::string> events = rig.TakeEvents();
    ASSERT_EQ(events.size(), c.eventPrefixes.size()) << ::testing::PrintToString(events);
    // rfind with position 0 looks at the start of the string only, so this is a test for a prefix.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].rfind(c.eventPrefixes[i], 0), 0u) << events[i];
    EXPECT_EQ(ReadAll(target), "the old file");
    EXPECT_FALSE(fs::exists(rig.Path("keep.bin.part")));
    // At gives null for a removed socket, which counts as closed here. In the SendFile case index
    // 2 is free again by the time the new transfer opens its listener, so the same index now holds
    // a listening socket.
    EXPECT_EQ(rig.net().At(2) ? rig.net().At(2)->State() : SocketState::Closed,
              c.what == std::string("SendFile during the transfer") ? SocketState::Listening : SocketState::Closed);
  }
}

TEST(FileReceive, AnInstanceGoneMidTransferLeavesNoTemporaryFile) {
  // Outside the rig's folder, which the rig removes itself.
  const fs::path target = fs::temp_directory_path() / "tolvane-gone-mid-transfer.bin";
  const fs::path part = target.string() + ".part";
  {
    TransferRig rig;
    rig.OfferAndAccept("a.txt", 10, target);
    rig.Deliver(2, rig.prompt + "123");
    // Without this the checks below would also pass if no temporary file had ever been made.
    ASSERT_TRUE(fs::exists(part));
  }
  // The instance went with 3 of 10 bytes received and no event to end the transfer, so its
  // destruction has to remove the file. The target is absent too, as it appears only on
  // completion.
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(target));
}

// A peer that connects is held to what the user accepted: the prompt has to repeat the proposal's
// name and size. Each case changes one thing, and the error has to say which.
TEST(FileReceive, PromptMustNameTheProposedFileAndASaneHeader) {
  struct Case {
    const char* what;
    std::string prompt;
    const char* errorPart;
  } cases[] = {
      {"another size", BuildPromptHeader("a.txt", 11, 0), "names a.txt of 11 bytes"},
      {"another name", BuildPromptHeader("b.txt", 10, 0), "names b.txt of 10 bytes"},
      {"header length 255", std::string("OFT2\x00\xFF\x01\x01", 8), "below 256"},
      {"an acknowledge first", BuildReplyHeader(transfer::oft2::kAcknowledge, kCookie, BuildPromptHeader("a.txt", 10, 0)),
       "not a prompt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    const fs::path target = rig.Path("t.bin");
    rig.OfferAndAccept("a.txt", 10, target);
    rig.TakeEvents();
    // The case with header length 255 sends only 8 bytes, 00 FF being the length. The receiver has
    // to refuse it from those and not wait for a header that can't be complete.
    rig.Deliver(2, c.prompt);
    EXPECT_EQ(rig.net().TakeSent(2), "") << "no acknowledge";
    const std::vector<std::string> events = rig.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0], HasSubstr("Error\tfile transfer of a.txt from bob failed"));
    EXPECT_THAT(events[0], HasSubstr(c.errorPart));
    EXPECT_EQ(rig.net().At(2), nullptr);
    // The target is not created for a prompt that is refused.
    EXPECT_FALSE(fs::exists(target));
  }
}

// The file is complete by its size, so a wrong sum does not undo it; it only gives a diagnostic
// with both values. For abc the sum starts at FFFF and takes off 6100, 0062 and 6300, bytes at
// even positions counting as high bytes: 9EFF, 9E9D, 3B9D.
TEST(FileReceive, ChecksumMismatchIsReportedAndTheFileKept) {
  TransferRig rig;
  const fs::path target = rig.Path("c.bin");
  rig.OfferAndAccept("c.bin", 3, target, 0x7BE40000u);
  rig.Deliver(2, rig.prompt + "abc");
  EXPECT_EQ(ReadAll(target), "abc");
  ASSERT_EQ(rig.diagnostics.size(), 1u);
  EXPECT_THAT(rig.diagnostics[0], HasSubstr("3B 9D 00 00"));
  EXPECT_THAT(rig.diagnostics[0], HasSubstr("7B E4 00 00"));
}

TEST(FileProposals, DirectoryNewProposalDuringATransferAndCancels) {
  TransferRig rig;
  // A directory is not taken and changes nothing.
  transfer::OnFileProposal(rig.ctx(), "carol", kCookie, "127.0.0.1", 1111, codec::HexToBin("00 02 00 03 00 00 10 00") + "dir");
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("IncomingFileDirectoryBlocked\tcarol"));
  // The blocked directory did not become a waiting offer, so there is nothing to accept or reject.
  EXPECT_THROW(transfer::AcceptFile(rig.ctx(), rig.Path("x").string()), std::logic_error);
  EXPECT_THROW(transfer::RejectFile(rig.ctx()), std::logic_error);

  // While a transfer runs, a new proposal is refused and reported.
  rig.OfferAndAccept("a.txt", 10, rig.Path("a.txt"));
  rig.Deliver(2, rig.prompt + "12");
  rig.net().TakeSent(2);
  rig.TakeEvents();
  const std::string other = codec::HexToBin("01 02 03 04 05 06 00 00");
  transfer::OnFileProposal(rig.ctx(), "dave", other, "127.0.0.1", 2222, transfer::BuildFileDescriptor("b.txt", 5));
  // The refusal carries the new proposal's cookie and sender. With those of the running transfer
  // it would refuse the wrong one.
  EXPECT_THAT(rig.TakeSnacs(1), ElementsAre(transfer::BuildFileRefusal(other, "dave")));
  const std::vector<std::string> events = rig.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0], HasSubstr("Error\trefused the proposal of b.txt from dave"));
  rig.Deliver(2, "34567890");
  EXPECT_EQ(ReadAll(rig.Path("a.txt")), "1234567890") << "the running transfer went on";

  // A cancel that is not about our transfer is dropped and reported.
  rig.diagnostics.clear();
  EXPECT_THROW(transfer::OnFileCancel(rig.ctx(), "dave", other), std::runtime_error);

  // RejectFile answers the offer with the refusal and leaves nothing waiting.
  transfer::OnFileProposal(rig.ctx(), "erin", other, "127.0.0.1", 3333, transfer::BuildFileDescriptor("c.txt", 5));
  // The offer is taken although its cookie is the one refused a moment ago: a refused proposal
  // leaves nothing behind that would block it.
  transfer::RejectFile(rig.ctx());
  EXPECT_THAT(rig.TakeSnacs(1), ElementsAre(transfer::BuildFileRefusal(other, "erin")));
  EXPECT_THROW(transfer::AcceptFile(rig.ctx(), rig.Path("c.txt").string()), std::logic_error);
}

// The file proposals two real server releases relayed, through the engine's
// own handler, then accepted and refused through the facade.
TEST(FileProposals, CapturedRelaysAreOfferedAndAnswered) {
  struct Capture {
    const char* file;
    const char* host;  // what the proposal's TLV 0x0003 names
  } captures[] = {{"frames-newest.txt", "192.168.1.20"}, {"frames-icons-rendezvous-v0161.txt", "127.0.0.1"}};
  for (const Capture& c : captures) {
    const char* file = c.file;
    SCOPED_TRACE(file);
    // The whole engine is used here and not the rig, so the captured frame also passes through the
    // parsing and dispatch that the direct calls above leave out.
    EngineHarness h;
    h.Connect(1);
    const CapturedFrame proposal =
        FindFrameIn(file, "bos:bob", "alice proposes the file notes.txt", codec::snac::kIncomingMessage);
    h.Deliver(1, proposal.bytes);
    EXPECT_THAT(h.TakeEvents(), ElementsAre("IncomingFileTransfer\talice\tnotes.txt\t1234"));
    const std::string cookie = codec::HexToBin("C1 C2 C3 C4 C5 C6 C7 C8");
    h.engine().RejectFile();
    EXPECT_THAT(h.TakeSnacs(1), ElementsAre(transfer::BuildFileRefusal(cookie, "alice")));

    // The same frame again, cookie included: after the rejection it counts as a new offer, and
    // this time it is accepted.
    h.Deliver(1, proposal.bytes);
    h.TakeEvents();
    const fs::path target = fs::temp_directory_path() / "tolvane-captured-notes.txt";
    h.engine().AcceptFile(target.string());
    EXPECT_THAT(h.TakeSnacs(1), ElementsAre(transfer::BuildFileAcceptance(cookie, "alice")));
    EXPECT_EQ(h.net().ConnectedHost(2), c.host);
    EXPECT_EQ(h.net().ConnectedPort(2), 5566);
    EXPECT_TRUE(h.engine().InFileTransfer());
    // The peer cancels before it ever connected.
    const std::string cancel = BuildCancel(cookie, "bob", rendezvous::CapabilityBytes(rendezvous::kFileTransferGuid));
    // BuildCancel writes the packet as a client sends it, so its front is cut off and replaced by
    // that of a relayed message. The 24 bytes cut are the SNAC header (10), the cookie (8), the
    // channel (2), the name length (1) and bob (3). The new front names alice and adds two empty
    // words, a warning level and a TLV count of 0.
    h.DeliverSnac(1, codec::HexToBin("00 04 00 07 00 00 00 00 00 00") + cookie + codec::HexToBin("00 02 05") + "alice" +
                         codec::HexToBin("00 00 00 00") + cancel.substr(10 + 8 + 2 + 1 + 3));
    EXPECT_THAT(h.TakeEvents(), ElementsAre("FileTransferRejected\talice"));
    EXPECT_FALSE(h.engine().InFileTransfer());
    // The connection was still being opened when the cancel came, and has to be removed all the
    // same.
    EXPECT_EQ(h.net().At(2), nullptr);
  }
}

TEST(FileProposals, RefusalOfOurProposalThroughTheHandler) {
  EngineHarness h;
  h.Connect(1);
  const fs::path path = fs::temp_directory_path() / "tolvane-refused.bin";
  WriteAll(path, "xyz");
  h.engine().SendFile("Bob", path.string(), "refused.bin", "", 3, "127.0.0.1");
  // The cookie is made by the engine, so it has to be asked for before a matching refusal can be
  // built.
  const std::string cookie = h.engine().LastMessageCookie();
  ASSERT_EQ(cookie.size(), 8u);
  h.TakeSnacs(1);
  // Refused with the direct-IM code, as some clients do: the cookie decides.
  h.DeliverSnac(1, BuildRendezvousRefusal(cookie, "Bob", rendezvous::kRefuseDirectIm));
  EXPECT_THAT(h.TakeEvents(), ElementsAre("FileTransferRejected\tBob"));
  EXPECT_EQ(h.net().At(2), nullptr) << "the listener is closed";
  fs::remove(path);
}

// --- sending -----------------------------------------------------------------

class SendRig : public TransferRig {
 public:
  // SendFile of a file with these bytes; returns the cookie of its proposal.
  std::string Send(const std::string& bytes) {
    // Kept because Connection works out the prompt it expects from these bytes.
    data = bytes;
    WriteAll(Path("send.bin"), bytes);
    transfer::StartSendFile(ctx(), "bob", Path("send.bin").string(), "send.bin", "take it",
                        static_cast<std::int32_t>(bytes.size()), "127.0.0.1");
    const std::vector<std::string> snacs = TakeSnacs(1);
    // This function returns a value, so an ASSERT, which returns nothing, can't be used; the line
    // below leaves by hand.
    EXPECT_EQ(snacs.size(), 1u);
    if (snacs.empty()) return {};
    // The cookie follows the 10-byte SNAC header.
    const std::string cookie = snacs[0].substr(10, 8);
    // The port is known only once the listener is open. The comparison below checks that the
    // proposal names that same port, since the receiver connects to it.
    const std::uint16_t port = net().At(2)->LocalPort();
    EXPECT_EQ(net().At(2)->State(), SocketState::Listening);
    EXPECT_EQ(codec::BinToHex(snacs[0]), codec::BinToHex(transfer::BuildFileProposal(cookie, "bob", "take it", "127.0.0.1", port,
                                                                            "send.bin",
                                                                            static_cast<std::uint32_t>(bytes.size()))));
    return cookie;
  }
  // A connection to the listener: accepted at the returned index, which
  // gets the prompt as soon as the file's checksum pass is over (until
  // then the connection waits, unaccepted, and the clock runs on).
  int Connection() {
    // Has to be read before the connection is offered, as the accepted socket takes the next
    // index.
    const int index = net().HighestIndex() + 1;
    net().OfferConnection(2);
    AwaitAccepted(index);
    EXPECT_EQ(net().TakeSent(index), BuildPromptHeader("send.bin", static_cast<std::uint32_t>(data.size()), SumOf(data)));
    // Reports the 256 bytes of the prompt as written, so that it no longer counts as waiting to be
    // sent.
    net().ReportSendProgress(index, 256, 0);
    return index;
  }
  // Runs the clock while the connection at index waits for the checksum
  // pass (bounded in time).
  void AwaitAccepted(int index) {
    // Two clocks are at work. The checksum pass takes real time, hence the sleep and the real
    // limit of 20 seconds, while the timer that looks for its result runs on the test's clock and
    // fires only when that is advanced.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (net().At(index) == nullptr && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      net().AdvanceClock(transfer::kChecksumPoll);
    }
    ASSERT_NE(net().At(index), nullptr) << "the connection was never accepted";
  }
  std::string data;
};

TEST(FileSend, StreamsInBoundedChunksAsTheSocketTakesThem) {
  SendRig rig;
  const std::size_t chunk = transfer::kFileChunkBytes;
  // Five full chunks and a tail of 10 bytes, so the last one is short.
  std::string bytes(chunk * 5 + 10, '\0');
  // As 7 is odd, the 256 byte values come in a cycle without repeats, and data shifted by fewer
  // than 256 bytes would not compare equal.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) & 0xFF);
  const std::string cookie = rig.Send(bytes);
  const int conn = rig.Connection();
  EXPECT_TRUE(rig.TakeEvents().empty()) << "nothing before the acknowledge";
  EXPECT_TRUE(transfer::InFileTransfer(rig.ctx()));

  const std::string prompt = BuildPromptHeader("send.bin", static_cast<std::uint32_t>(bytes.size()), SumOf(bytes));
  DeliverInPieces(rig, conn, BuildReplyHeader(transfer::oft2::kAcknowledge, cookie, prompt), 1);
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("FileTransferConnectionEstablished"));
  EXPECT_EQ(rig.net().At(2), nullptr) << "the listener is closed";

  std::deque<std::string> outstanding;
  for (std::string& s : rig.net().TakeSends(conn)) outstanding.push_back(std::move(s));
  // The acknowledge alone fills the window; no progress report is needed to start it.
  EXPECT_EQ(outstanding.size(), transfer::kFileChunksInFlight);
  std::string received;
  std::vector<std::string> expected;
  while (!outstanding.empty()) {
    EXPECT_LE(outstanding.size(), transfer::kFileChunksInFlight) << "no more than the bound in flight";
    const std::string s = outstanding.front();
    outstanding.pop_front();
    EXPECT_LE(s.size(), chunk);
    // Each chunk reported in two steps, as a socket writes it.
    const std::size_t half = s.size() / 2;
    rig.net().ReportSendProgress(conn, half, s.size() - half);
    // Half a chunk frees no room. If it did, the sender could have more than the bound waiting in
    // memory.
    EXPECT_TRUE(rig.net().TakeSends(conn).empty()) << "nothing new until a chunk is written whole";
    rig.net().ReportSendProgress(conn, s.size(), 0);
    // Two progress events for each chunk, counted over the whole file: received still holds the
    // total before this chunk, so the offsets are its middle and its end.
    for (std::size_t at : {received.size() + half, received.size() + s.size()}) {
      expected.push_back("FileTransferProgress\t" + std::to_string(at * 100 / bytes.size()) + "\t" + std::to_string(at));
    }
    received += s;
    for (std::string& next : rig.net().TakeSends(conn)) outstanding.push_back(std::move(next));
  }
  EXPECT_EQ(received.size(), bytes.size());
  // EXPECT_TRUE keeps a failure from printing the whole file, as EXPECT_EQ would.
  EXPECT_TRUE(received == bytes);
  EXPECT_EQ(rig.TakeEvents(), expected);

  // The receiver's done header ends it.
  DeliverInPieces(rig, conn, BuildReplyHeader(transfer::oft2::kDone, cookie, prompt), 7);
  // All the bytes were written before this, yet the transfer was still open: only the receiver's
  // done header shows that the file arrived.
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("FileTransferComplete"));
  EXPECT_EQ(rig.net().At(conn), nullptr);
  EXPECT_FALSE(transfer::InFileTransfer(rig.ctx()));
}

TEST(FileSend, AStrangerGetsNoFileAndTheListenerGoesOnWaiting) {
  SendRig rig;
  const std::string cookie = rig.Send("secret contents");
  // The text is 15 bytes long. The prompt is the base for the answers below, so the first two
  // strangers differ from the real receiver in one thing each, the cookie or the header type.
  const std::string prompt = BuildPromptHeader("send.bin", 15, SumOf("secret contents"));
  struct Case {
    const char* what;
    std::string answer;
  } strangers[] = {
      {"wrong cookie", BuildReplyHeader(transfer::oft2::kAcknowledge, codec::HexToBin("00 00 00 00 00 00 00 00"), prompt)},
      {"a done header", BuildReplyHeader(transfer::oft2::kDone, cookie, prompt)},
      {"not OFT2", "GET / HTTP/1.0\r\n\r\n"},
  };
  // The HTTP request is 18 bytes, far short of a header, and has to be turned away without waiting
  // for more. In every case only that connection ends: no event is raised, and index 2 goes on
  // listening for the next one.
  for (const Case& c : strangers) {
    SCOPED_TRACE(c.what);
    rig.diagnostics.clear();
    const int conn = rig.Connection();
    rig.Deliver(conn, c.answer);
    EXPECT_EQ(rig.net().At(conn), nullptr) << "closed";
    EXPECT_EQ(rig.net().TakeSent(conn), "") << "no file bytes";
    EXPECT_TRUE(rig.TakeEvents().empty()) << "no FileTransferConnectionEstablished";
    ASSERT_EQ(rig.diagnostics.size(), 1u);
    EXPECT_THAT(rig.diagnostics[0], HasSubstr("connection to the file listener closed"));
    EXPECT_EQ(rig.net().At(2)->State(), SocketState::Listening);
  }
  // A stranger that just sits there while the real receiver acknowledges.
  const int idle = rig.Connection();
  const int real = rig.Connection();
  // The first valid acknowledge decides who the receiver is, whatever the order of connecting: the
  // idle connection came first and loses.
  rig.Deliver(real, BuildReplyHeader(transfer::oft2::kAcknowledge, cookie, prompt));
  EXPECT_THAT(rig.TakeEvents(), ElementsAre("FileTransferConnectionEstablished"));
  EXPECT_EQ(rig.net().At(idle), nullptr) << "the other connection is closed";
  EXPECT_EQ(rig.net().TakeSent(real), "secret contents");
}

// The prompt carries the file's checksum, so a connection that comes while
// the checksum pass still runs waits for it unaccepted and the host goes on;
// the waiting connections are accepted in order once the pass is over, and
// a transfer that ends meanwhile closes them.
TEST(FileSend, ConnectionsWaitForTheChecksumPassWithoutHoldingTheHost) {
  SendRig rig;
  // 256 MiB, large enough that the pass is still running when the checks right after the offer are
  // made.
  const std::int32_t size = 256 << 20;
  const std::string big = rig.Path("big.bin").string();
  std::ofstream(big, std::ios::binary).close();
  fs::resize_file(big, static_cast<std::uintmax_t>(size));  // sparse: a pass over zeros, checksum FF FF 00 00
  const auto sendBig = [&] {
    transfer::StartSendFile(rig.ctx(), "bob", big, "big.bin", "", size, "127.0.0.1");
    EXPECT_EQ(rig.TakeSnacs(1).size(), 1u);
  };

  sendBig();
  const int first = rig.net().HighestIndex() + 1;
  rig.net().OfferConnection(2);
  rig.net().OfferConnection(2);
  EXPECT_EQ(rig.net().At(first), nullptr) << "not accepted while the pass runs";
  // Waits for the second connection only. They are accepted in order, so the first has its prompt
  // by then as well.
  rig.AwaitAccepted(first + 1);
  const std::string prompt = BuildPromptHeader("big.bin", static_cast<std::uint32_t>(size), transfer::oft2::kEmptyChecksum);
  EXPECT_EQ(rig.net().TakeSent(first), prompt);
  EXPECT_EQ(rig.net().TakeSent(first + 1), prompt);
  EXPECT_TRUE(rig.TakeEvents().empty());

  // A new transfer while a connection waits for the pass of the last one.
  sendBig();
  EXPECT_THAT(rig.TakeEvents(), ElementsAre(HasSubstr("ended: a new transfer was started")));
  // The listener was the last socket opened, and the connections of the ended transfer are gone,
  // so it has the highest index.
  const int listener = rig.net().HighestIndex();
  ASSERT_EQ(rig.net().At(listener)->State(), SocketState::Listening);
  rig.net().OfferConnection(listener);
  EXPECT_EQ(rig.net().At(listener + 1), nullptr) << "not accepted while the pass runs";
  // Ends the second transfer in the middle of its pass, with a connection still waiting. The
  // result of that pass must not reach the new transfer.
  rig.Send("small file");
  const std::vector<std::string> events = rig.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0], HasSubstr("ended: a new transfer was started"));
  EXPECT_EQ(rig.net().PendingTimers(), 1u)
      << "nothing looks for the old pass any more: only the new proposal's lifetime runs";
  int open = 0;
  // Counts from 2 because index 1 is the session connection.
  for (int i = 2; i <= rig.net().HighestIndex(); ++i) open += rig.net().At(i) != nullptr;
  EXPECT_EQ(open, 1) << "only the new listener: the old one and the connection that waited are closed";
  // The prompt checked in there has the small file's name, size and sum, so the abandoned pass
  // left no trace in it.
  const int conn = rig.Connection();
  EXPECT_EQ(rig.net().At(conn)->State(), SocketState::Connected);
}

TEST(FileSend, EmptyFileRefusalAndBadArguments) {
  {
    SendRig rig;
    const std::string cookie = rig.Send("");
    const int conn = rig.Connection();
    const std::string prompt = BuildPromptHeader("send.bin", 0, transfer::oft2::kEmptyChecksum);
    rig.Deliver(conn, BuildReplyHeader(transfer::oft2::kAcknowledge, cookie, prompt));
    // The acknowledge is followed by no data, but unlike the receiving side the sender does not
    // finish by itself; it waits for the done header.
    EXPECT_EQ(rig.net().TakeSent(conn), "");
    rig.Deliver(conn, BuildReplyHeader(transfer::oft2::kDone, cookie, prompt));
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("FileTransferConnectionEstablished", "FileTransferComplete"));
  }
  {
    SendRig rig;
    const std::string cookie = rig.Send("refuse me");
    // The result says whether the cookie was that of our proposal. A refusal of something else
    // changes nothing, or the next call could not succeed.
    EXPECT_FALSE(transfer::OnFileRefusal(rig.ctx(), codec::HexToBin("00 00 00 00 00 00 00 01"), "bob"));
    EXPECT_TRUE(transfer::OnFileRefusal(rig.ctx(), cookie, "bob"));
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("FileTransferRejected\tbob"));
    EXPECT_EQ(rig.net().At(2), nullptr) << "the listener is closed";
  }
  {
    SendRig rig;
    // The file has 5 bytes, so each call below is wrong in just one argument.
    WriteAll(rig.Path("f.bin"), "12345");
    const std::string path = rig.Path("f.bin").string();
    struct Bad {
      const char* what;
      std::function<void()> call;
    } bad[] = {
        {"65-byte name", [&] { transfer::StartSendFile(rig.ctx(), "bob", path, std::string(65, 'n'), "", 5, "127.0.0.1"); }},
        {"negative size", [&] { transfer::StartSendFile(rig.ctx(), "bob", path, "f.bin", "", -1, "127.0.0.1"); }},
        {"another size", [&] { transfer::StartSendFile(rig.ctx(), "bob", path, "f.bin", "", 6, "127.0.0.1"); }},
        {"no such file", [&] { transfer::StartSendFile(rig.ctx(), "bob", path + "x", "f.bin", "", 5, "127.0.0.1"); }},
        {"bad address", [&] { transfer::StartSendFile(rig.ctx(), "bob", path, "f.bin", "", 5, "1..2"); }},
    };
    for (const Bad& b : bad) {
      // The checks have to come before any effect: a call that throws may leave neither a proposal
      // sent nor a listener open. All the cases share one rig, so something left over by one would
      // also disturb the next.
      EXPECT_ANY_THROW(b.call()) << b.what;
      EXPECT_EQ(rig.net().TakeSent(1), "") << b.what;
      EXPECT_EQ(rig.net().At(2), nullptr) << b.what;
    }
    // 64 bytes fit.
    transfer::StartSendFile(rig.ctx(), "bob", path, std::string(64, 'n'), "", 5, "127.0.0.1");
    // The limit itself is allowed: 64 bytes pass where 65 threw. It also shows that the failed
    // calls left the instance able to send.
    EXPECT_EQ(rig.TakeSnacs(1).size(), 1u);
  }
}

}  // namespace
}  // namespace tolvane::testing
