#include "signon/setup_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/tlv.hpp"

namespace tolvane::signon {

std::string CookieGreeting(std::string_view cookie) {
  return codec::HexToBin("00 00 00 01") + codec::MakeTLV(0x0006, cookie);
}

std::string MainFamilyVersions() {
  return codec::HexToBin(
      "00 01 00 17 00 00 00 00 00 00 "
      "00 01 00 03 00 13 00 02 00 02 00 01 00 03 00 01 00 15 00 01 "
      "00 04 00 01 00 06 00 01 00 09 00 01 00 0A 00 01 00 0B 00 01");
}

std::string ServiceFamilyVersions() {
  return codec::HexToBin("00 01 00 17 00 00 00 00 00 17 00 01 00 03 00 07 00 01");
}

std::string RateRequest() { return codec::HexToBin("00 01 00 06 00 00 00 00 00 06"); }

std::string RateAcknowledgement() {
  return codec::HexToBin("00 01 00 08 00 00 00 00 00 08 00 01 00 02 00 03 00 04 00 05");
}

std::string OwnInformationRequest() { return codec::HexToBin("00 01 00 0E 00 00 00 00 00 0E"); }

std::string ListRightsRequest() { return codec::HexToBin("00 13 00 02 00 00 00 00 00 02"); }

std::string ListRequest() { return codec::HexToBin("00 13 00 04 00 00 00 00 00 00"); }

std::string RightsRequest(std::uint16_t family) {
  return codec::IntToWord(family) + codec::HexToBin("00 02 00 00 00 00 00 02");
}

std::string MessageParametersRequest() { return codec::HexToBin("00 04 00 04 00 00 00 00 00 00"); }

std::string MessageParameters() {
  // Channel 0, flags 3, largest message 8000, warnings 999/999, no interval.
  return codec::HexToBin("00 04 00 02 00 00 00 00 00 00 00 00 00 00 00 03 1F 40 03 E7 03 E7 00 00 00 00");
}

std::string OwnNameQuery(std::string_view ownScreenName) {
  return codec::HexToBin("00 02 00 0B 00 00 20 20 00 0B") + codec::PrefixByteLen(ownScreenName);
}

std::string MainClientReady() {
  return codec::HexToBin(
      "00 01 00 02 00 00 00 00 00 02 "
      "00 01 00 04 01 10 08 E5 00 13 00 03 01 10 08 E5 00 02 00 01 01 10 08 E5 "
      "00 03 00 01 01 10 08 E5 00 04 00 01 01 10 08 E5 00 06 00 01 01 10 08 E5 "
      "00 08 00 01 01 04 00 01 00 09 00 01 01 10 08 E5 00 0A 00 01 01 10 08 E5 "
      "00 0B 00 01 01 10 08 E5");
}

std::string ServiceClientReady() {
  return codec::HexToBin("00 01 00 02 00 00 00 00 00 02 00 01 00 04 00 10 08 E5 00 07 00 01 00 10 08 E5");
}

std::string ServiceRequest(std::uint16_t family) {
  return codec::HexToBin("00 01 00 04 00 00 00 00 00 00") + codec::IntToWord(family);
}

}  // namespace tolvane::signon
