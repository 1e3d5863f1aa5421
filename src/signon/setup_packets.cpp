#include "signon/setup_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "signon/login_packets.hpp"

namespace tolvane::signon {

namespace snac = codec::snac;
using codec::SnacHeader;

std::string BuildCookieGreeting(std::string_view cookie) {
  return codec::HexToBin("00 00 00 01") + codec::MakeTLV(kTlvCookie, cookie);
}

std::string BuildMainFamilyVersions() {
  return SnacHeader(snac::kVersions, 0, 0x00000000) +
         codec::HexToBin(
             "00 01 00 03 00 13 00 02 00 02 00 01 00 03 00 01 00 15 00 01 "
             "00 04 00 01 00 06 00 01 00 09 00 01 00 0A 00 01 00 0B 00 01");
}

std::string BuildServiceFamilyVersions() {
  return SnacHeader(snac::kVersions, 0, 0x00000017) + codec::HexToBin("00 01 00 03 00 07 00 01");
}

std::string BuildRateRequest() { return SnacHeader(snac::kRateRequest, 0, 0x00000006); }

std::string BuildRateAcknowledgement() {
  return SnacHeader(snac::kRateAck, 0, 0x00000008) + codec::HexToBin("00 01 00 02 00 03 00 04 00 05");
}

std::string BuildOwnInformationRequest() { return SnacHeader(snac::kOwnInfoRequest, 0, 0x0000000E); }

std::string BuildListRightsRequest() { return SnacHeader(snac::kStoredListRightsRequest, 0, 0x00000002); }

std::string BuildListRequest() { return SnacHeader(snac::kStoredListRequest, 0, 0x00000000); }

std::string BuildRightsRequest(std::uint16_t family) { return SnacHeader(snac::RightsRequestOf(family), 0, 0x00000002); }

std::string BuildMessageParametersRequest() { return SnacHeader(snac::kIcbmParamsRequest, 0, 0x00000000); }

std::string BuildMessageParameters() {
  // Channel 0, flags 3, largest message 8000, warnings 999/999, no interval.
  return SnacHeader(snac::kSetIcbmParams, 0, 0x00000000) +
         codec::HexToBin("00 00 00 00 00 03 1F 40 03 E7 03 E7 00 00 00 00");
}

std::string BuildOwnNameQuery(std::string_view ownScreenName) {
  return SnacHeader(snac::kDirectoryInfoQuery, 0, 0x2020000B) + codec::PrefixByteLen(ownScreenName);
}

std::string BuildMainClientReady() {
  return SnacHeader(snac::kClientReady, 0, 0x00000002) +
         codec::HexToBin(
             "00 01 00 04 01 10 08 E5 00 13 00 03 01 10 08 E5 00 02 00 01 01 10 08 E5 "
             "00 03 00 01 01 10 08 E5 00 04 00 01 01 10 08 E5 00 06 00 01 01 10 08 E5 "
             "00 08 00 01 01 04 00 01 00 09 00 01 01 10 08 E5 00 0A 00 01 01 10 08 E5 "
             "00 0B 00 01 01 10 08 E5");
}

std::string BuildServiceClientReady() {
  return SnacHeader(snac::kClientReady, 0, 0x00000002) +
         codec::HexToBin("00 01 00 04 00 10 08 E5 00 07 00 01 00 10 08 E5");
}

std::string BuildServiceRequest(std::uint16_t family, bool askSsl) {
  std::string out = SnacHeader(snac::kServiceRequest, 0, 0x00000000) + codec::IntToWord(family);
  if (askSsl) out += codec::MakeTLV(kTlvSslRequest, {});
  return out;
}

}  // namespace tolvane::signon
