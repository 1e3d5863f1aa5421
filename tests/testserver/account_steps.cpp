/*
 * Opens a second service connection from a signed-on one, and writes and reads the directory
 * bodies the tests exchange over it. OpenService runs the sign-on steps in protocol order and
 * gives up at the first reply that does not come. The body builders share one map of fields but
 * treat a missing field differently: one writes an empty TLV, the other leaves it out.
 */
#include "account_steps.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "support/hex.hpp"


namespace tolvane::testserver::testing {

namespace {

using tolvane::testing::Hex;

const std::string kServiceVersions = Hex("00 01 00 03 00 07 00 01");
const std::string kRateClasses = Hex("00 01 00 02 00 03 00 04 00 05");

std::string ServiceReady(std::uint16_t family) {
  return Hex("00 01 00 04 00 10 08 E5") + codec::IntToWord(family) +
         Hex("00 01 00 10 08 E5");
}

}  // namespace

std::unique_ptr<RawClient> OpenService(RawClient& bos, std::uint16_t family,
                                       std::vector<std::uint16_t>* families) {
  // The redirect carries the address in TLV 0x0005 and the cookie in TLV 0x0006; bos stays open
  // beside the new connection.
  bos.SendSnac(codec::snac::kServiceRequest, codec::IntToWord(family));
  auto redirect = bos.WaitSnac(codec::snac::kServiceRedirect);
  if (!redirect) return nullptr;
  const TlvList tlvs = TlvList::Parse(redirect->Snac().body);
  auto service = OpenWithCookie(tlvs.Get(0x0005).value_or(""), tlvs.Get(0x0006).value_or(""), families);
  if (!service) return nullptr;
  service->SendSnac(codec::snac::kVersions, kServiceVersions, 0x00000017);
  if (!service->WaitSnac(codec::snac::kVersionsReply)) return nullptr;
  service->SendSnac(codec::snac::kRateRequest, "", 0x00000006);
  if (!service->WaitSnac(codec::snac::kRateInfo)) return nullptr;
  service->SendSnac(codec::snac::kRateAck, kRateClasses, 0x00000008);
  // Neither the rate acknowledgement nor client ready is waited for, so the server may still be
  // handling them when the connection is returned.
  service->SendSnac(codec::snac::kClientReady, ServiceReady(family), 0x00000002);
  return service;
}

std::string SetDirectoryBody(const DirectoryFields& fields) {
  auto field = [&](std::uint16_t type) {
    auto it = fields.find(type);
    return codec::MakeTLV(type, it == fields.end() ? std::string() : it->second);
  };
  // TLV 0x000A is written between the two loops to keep the types in ascending order.
  std::string body;
  for (std::uint16_t type : {0x0001, 0x0002, 0x0003, 0x0004, 0x0006, 0x0007, 0x0008}) body += field(type);
  body += codec::MakeTLV(0x000A, Hex("00 01"));
  for (std::uint16_t type : {0x000C, 0x000D, 0x0021}) body += field(type);
  return body;
}

std::string InterestSearchBody(const std::string& keyword) {
  return codec::MakeTLV(0x001C, "us-ascii") + Hex("00 0A 00 02 00 01") +
         codec::MakeTLV(0x000B, keyword);
}

std::string FieldSearchBody(const DirectoryFields& fields) {
  auto nonEmpty = [&](std::uint16_t type) {
    auto it = fields.find(type);
    return it == fields.end() || it->second.empty() ? std::string() : codec::MakeTLV(type, it->second);
  };
  std::string body = codec::MakeTLV(0x001C, "us-ascii") + codec::MakeTLV(0x000A, Hex("00 00"));
  for (std::uint16_t type : {0x0001, 0x0002, 0x0003, 0x0004, 0x0006, 0x0007, 0x0008}) body += nonEmpty(type);
  // The nested TLV starts with the word 00 01 and is sent even when none of its three fields is
  // set, holding that word alone.
  std::string nested = Hex("00 01");
  for (std::uint16_t type : {0x000C, 0x000D, 0x0021}) nested += nonEmpty(type);
  return body + codec::MakeTLV(0x000A, nested);
}

std::vector<std::string> SearchResultNames(const std::string& body) {
  codec::ByteReader r(body);
  r.U16();  // status
  r.U16();
  const std::uint16_t results = r.U16();
  std::vector<std::string> names;
  for (std::uint16_t i = 0; i < results; ++i) {
    // The TLV count is an argument, so it is consumed before Read starts on the TLVs themselves.
    const codec::TlvChain tlvs = codec::TlvChain::Read(r, codec::TlvRule::kStrict, r.U16());
    names.push_back(tlvs.Value(0x0009));
  }
  return names;
}

}  // namespace tolvane::testserver::testing
