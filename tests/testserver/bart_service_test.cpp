// The loopback server's buddy-art service (family 0x0010) and the icon bits
// of the main service, over real loopback TCP, in the layouts of the real
// servers' captures.
#include "account_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/tlv.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::testserver::testing {
namespace {

namespace snac = codec::snac;
constexpr std::uint16_t kBart = 0x0010;
const std::string kIcon = "GIF89a-not-really-but-35-bytes-long;";

std::string IconItem(const std::string& hash) {
  return SsiItemBytes("1", 0, 0x22BE, 0x0014, codec::MakeTLV(0x00D5, codec::Byte(0) + codec::PrefixByteLen(hash)));
}
std::string Id(std::uint8_t flags, const std::string& hash) {
  return codec::HexToBin("00 01") + codec::Byte(flags) + codec::PrefixByteLen(hash);
}

class BartServiceTest : public ServerFixture {};

TEST_F(BartServiceTest, StoresByDigestServesByHashAndTellsBuddies) {
  SignedOn alice = Alice();
  SignedOn bob = Bob();
  ASSERT_NE(alice.bos, nullptr);
  ASSERT_NE(bob.bos, nullptr);
  const std::string hash = codec::Md5Digest(kIcon);

  // An icon item the server lacks: 13,0E, then 01,21 with flags 0x41.
  ASSERT_TRUE(alice.bos->SendSnac(snac::kStoredListAdd, IconItem(hash)));
  ASSERT_TRUE(alice.bos->WaitSnac(snac::kStoredListAck).has_value());
  const auto lacking = alice.bos->WaitSnac(snac::kExtendedStatus);
  ASSERT_TRUE(lacking.has_value());
  EXPECT_EQ(lacking->Body(), Id(0x41, hash));

  std::unique_ptr<RawClient> art = OpenService(*alice.bos, kBart);
  ASSERT_NE(art, nullptr);
  ASSERT_TRUE(art->SendSnac(snac::kBartUpload, codec::HexToBin("00 01") + codec::PrefixWordLen(kIcon)));
  const auto stored = art->WaitSnac(snac::kBartUploadReply);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Body(), codec::Byte(0) + Id(0x00, hash));

  // Stored again: 01,21 with flags 0x01.
  ASSERT_TRUE(alice.bos->SendSnac(snac::kStoredListUpdate, IconItem(hash)));
  const auto holding = alice.bos->WaitSnac(snac::kExtendedStatus);
  ASSERT_TRUE(holding.has_value());
  EXPECT_EQ(holding->Body(), Id(0x01, hash));

  // bob downloads by hash; an unknown hash gives empty data.
  std::unique_ptr<RawClient> bobArt = OpenService(*bob.bos, kBart);
  ASSERT_NE(bobArt, nullptr);
  const std::string name = codec::PrefixByteLen("alice");
  ASSERT_TRUE(bobArt->SendSnac(snac::kBartDownload, name + codec::Byte(1) + Id(0x01, hash)));
  const auto found = bobArt->WaitSnac(snac::kBartDownloadReply);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Body(), name + Id(0x01, hash) + codec::PrefixWordLen(kIcon));
  const std::string other = codec::Md5Digest("other");
  ASSERT_TRUE(bobArt->SendSnac(snac::kBartDownload, name + codec::Byte(1) + Id(0x01, other)));
  const auto missing = bobArt->WaitSnac(snac::kBartDownloadReply);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->Body(), name + Id(0x01, other) + codec::HexToBin("00 00"));
  // Without the id count the request cannot be read: the connection closes.
  ASSERT_TRUE(bobArt->SendSnac(snac::kBartDownload, name + codec::HexToBin("00 01 01")));
  EXPECT_TRUE(bobArt->WaitClosed());
}

}  // namespace
}  // namespace tolvane::testserver::testing
