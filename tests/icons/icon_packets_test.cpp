/*
 * Checks the buddy-icon packets in both directions without a running engine. The builders' output
 * is compared byte for byte with hexadecimal text and pushed to its size limits, and the web
 * request is compared as text. The parsers are fed frames captured from two server releases. One
 * small GIF and its MD5 digest tie the two halves together: the digest that the builders write is
 * the one expected back from the captured replies.
 */
#include "icons/icon_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/reader.hpp"
#include "codec/userinfo.hpp"
#include "icons/icon_captures.hpp"
#include "support/packet_cases.hpp"

#include <gtest/gtest.h>

namespace tolvane::icons {
namespace {

using testing::CapturedGif;
using testing::CapturedGifHash;
using testing::CapturedIn;
using testing::Hex;
namespace snac = codec::snac;

TEST(IconPackets, AreByteExact) {
  const std::string gif = CapturedGif();
  // Kept as hexadecimal text because it is spliced into the expected packets below; the assertion
  // after it makes sure it really is the digest of the GIF.
  const std::string hash = "ab 56 de fb 65 19 c7 64 04 5e bf 94 bc 34 82 23";
  ASSERT_EQ(codec::Md5Digest(gif), Hex(hash));
  // The lengths can be checked by hand. In the icon item, 00 12 is 18 bytes: two bytes and the
  // 16-byte digest. With its 4-byte header that makes 22, and the 4 bytes of 01 31 00 00 bring the
  // item's data to 26, or 00 1A. In the uploads, 00 23 is the 35 bytes of the GIF and 00 08 the
  // length of "hi:there".
  testing::ExpectPackets({
      {"icon item naming the icon's own digest", BuildIconItemUpdate(codec::Md5Digest(gif)),
       Hex("00 13 00 09 00 00 00 04 00 08  00 01 31 00 00 22 BE 00 14 00 1A"
           "00 D5 00 12 00 10" + hash + "01 31 00 00")},
      {"icon item without a pending icon", BuildIconItemUpdate(DefaultItemDigest()),
       Hex("00 13 00 09 00 00 00 04 00 08  00 01 31 00 00 22 BE 00 14 00 1A"
           "00 D5 00 12 00 10 B2 61 D6 D4 4A E6 9C D0 30 67 44 4D FA EC B0 A0 01 31 00 00")},
      {"icon upload", BuildIconUpload(gif), Hex("00 10 00 02 00 00 00 01 00 02  00 01 00 23") + gif},
      {"custom item upload", BuildCustomUpload(0x0002, "hi:there"),
       Hex("00 10 00 02 00 00 00 01 00 02  00 02 00 08") + "hi:there"},
      {"download with the id count", BuildIconDownload("alice", Hex(hash)),
       Hex("00 10 00 04 00 00 00 01 00 04  05 61 6c 69 63 65 01 00 01 01 10" + hash)},
  });
}

TEST(IconPackets, UploadsRefuseWhatOneSnacCannotCarry) {
  // The limit itself is still accepted; one byte more must throw instead of being cut off.
  EXPECT_NO_THROW(BuildIconUpload(std::string(kMaxIconBytes, 'x')));
  EXPECT_THROW(BuildIconUpload(std::string(kMaxIconBytes + 1, 'x')), std::length_error);
  EXPECT_NO_THROW(BuildCustomUpload(1, std::string(kMaxIconBytes, 'x')));
  EXPECT_THROW(BuildCustomUpload(1, std::string(kMaxIconBytes + 1, 'x')), std::length_error);
  // The item type is written as two bytes, so 0x10000 is the first value that doesn't fit.
  EXPECT_THROW(BuildCustomUpload(0x10000, "x"), std::out_of_range);
  // The name is preceded by a one-byte length, which can't hold 256.
  EXPECT_THROW(BuildIconDownload(std::string(256, 'n'), "h"), std::exception);
}

TEST(IconPackets, WebRequestEscapesTheNameAndAsksForNoEncoding) {
  // The name holds characters that mean something in a request: a raw line end would finish the
  // request line and a raw & would begin another parameter. Escaped, they stay part of the screen
  // name.
  const std::string direct = BuildWebRequest("icons.test", "icons.test", "Al Ice\r\nX-Evil: 1&type=2");
  EXPECT_EQ(direct,
            "GET /BartSNQuery?type=1&screenname=Al%20Ice%0D%0AX-Evil%3A%201%26type%3D2 HTTP/1.1\r\n"
            "Host: icons.test\r\n"
            "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.7.12) Gecko/20050915 Firefox/1.0.7\r\n"
            "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,"
            "*/*;q=0.5\r\n"
            "Accept-Language: en-us,en;q=0.5\r\n"
            "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
            "Connection: Keep-Alive\r\n"
            "\r\n");
  EXPECT_EQ(direct.find("Accept-Encoding"), std::string::npos);
  // Through a proxy: the absolute form naming the icon web host.
  const std::string proxied = BuildWebRequest("proxy.test", "icons.test", "bob");
  // The two cuts leave just the request line and the Host line, which names the proxy while the
  // request line names the icon host.
  EXPECT_EQ(proxied.substr(0, proxied.find("\r\n\r\n") + 4).substr(0, proxied.find("\r\nUser-Agent")),
            "GET http://icons.test/BartSNQuery?type=1&screenname=bob HTTP/1.1\r\nHost: proxy.test");
  // No icon web host set: a host passed in is asked in the origin form.
  EXPECT_EQ(BuildWebRequest("127.0.0.1", "", "bob").substr(0, 46), "GET /BartSNQuery?type=1&screenname=bob HTTP/1.");
  // The last character is above 0x7F and may be negative as a plain char, yet it must still give
  // exactly two digits, FF.
  EXPECT_EQ(PercentEncode("aZ09-._~\xff"), "aZ09-._~%FF");
}

// The captured frames of both releases parse to what they say.
TEST(IconPackets, CapturedServerFramesParse) {
  for (const char* file : {testing::kNewest, testing::kV0161}) {
    SCOPED_TRACE(file);
    // Finds alice's captured status frame by its context and returns the icon id parsed from its
    // body.
    const auto status = [&](const char* context) {
      return ParseExtendedStatus(
          codec::ParseSnac(CapturedIn(file, "bos:alice", context, snac::kExtendedStatus).snac()).body);
    };
    const BartId lacking = status("alice stores a buddy-icon item");
    EXPECT_EQ(lacking.type, 0x0001);
    EXPECT_EQ(lacking.flags, 0x41);
    EXPECT_EQ(lacking.hash, CapturedGifHash());
    const BartId holding = status("alice stores the same icon item again");
    // The server holds the icon by now, so the bit asking for an upload must be clear.
    EXPECT_EQ(holding.flags & kUploadWanted, 0);
    EXPECT_EQ(holding.hash, CapturedGifHash());

    const UploadReply uploaded = ParseUploadReply(
        codec::ParseSnac(CapturedIn(file, "bart:alice", "alice uploads", snac::kBartUploadReply).snac()).body);
    EXPECT_EQ(uploaded.code, 0);
    EXPECT_EQ(uploaded.id.hash, CapturedGifHash());

    const DownloadReply found = ParseDownloadReply(
        codec::ParseSnac(CapturedIn(file, "bart:bob", "bob downloads alice's icon", snac::kBartDownloadReply).snac())
            .body);
    EXPECT_EQ(found.userName, "alice");
    EXPECT_EQ(found.id.hash, CapturedGifHash());
    EXPECT_EQ(found.icon, CapturedGif());
    // For a hash the server doesn't have, the reply still parses: it repeats the hash and carries
    // an empty icon.
    const DownloadReply missing = ParseDownloadReply(
        codec::ParseSnac(CapturedIn(file, "bart:bob", "hash the server does not have", snac::kBartDownloadReply).snac())
            .body);
    EXPECT_EQ(missing.id.hash, Hex("9e68aa2047cb3c5f9faf6eacafd4c5a6"));
    EXPECT_TRUE(missing.icon.empty());

    // Kept in a variable because the parsed frame and the reader are used over several statements,
    // unlike the frames above, which are parsed within one expression.
    const std::string arrivalSnac =
        CapturedIn(file, "bos:bob", "bob sees her arrive with her icon", snac::kBuddyArrived).snac();
    const codec::SnacView arrival = codec::ParseSnac(arrivalSnac);
    codec::ByteReader r(arrival.body);
    const codec::UserInfo alice = codec::ReadUserInfo(r);
    // An assertion, because the next line dereferences the result.
    ASSERT_TRUE(alice.tlvs.Find(0x001D).has_value());
    EXPECT_EQ(IconHashOf(*alice.tlvs.Find(0x001D)), CapturedGifHash());
  }
}

TEST(IconPackets, IconHashOfTakesTheBuddyIconIdOnly) {
  // Each entry is a two-byte type, a flags byte, a length byte and the hash. The first has type 0
  // and is skipped with its two bytes; the second has type 1 and gives 01 02 03.
  EXPECT_EQ(IconHashOf(Hex("00 00 01 02 AA BB  00 01 01 03 01 02 03")), Hex("01 02 03"));
  EXPECT_EQ(IconHashOf(Hex("00 02 04 02 AA BB")), std::nullopt);
  // The right type with a zero length counts as having no icon.
  EXPECT_EQ(IconHashOf(Hex("00 01 01 00")), std::nullopt);
  EXPECT_EQ(IconHashOf(""), std::nullopt);
  // The length claims 16 bytes but one follows, which is an error and not a missing icon.
  EXPECT_THROW(IconHashOf(Hex("00 01 01 10 AA")), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::icons
