#include "commands/messaging_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/fragments.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "peer/capabilities.hpp"

#include <limits>
#include <stdexcept>

namespace tolvane::commands {
namespace {

namespace snac = codec::snac;
using codec::SnacHeader;

// Shared by plain messages and expressions; an icon request carries 0 instead. On the wire it
// reads 11 47 00 06.
constexpr std::uint32_t kMessageRequestId = 0x11470006;

// Cookie, channel 1, recipient, message block: what every channel-1 message
// carries after its header.
std::string ChannelOneBody(std::string_view cookie, std::string_view userName, std::string_view message) {
  return std::string(cookie) + codec::HexToBin("00 01") + codec::PrefixByteLen(userName) +
         codec::MakeTLV(0x0002, codec::BuildMessageBlock(message));
}

// Type and a zero length with no value, so 0x0009 becomes 00 09 00 00.
std::string EmptyTlv(std::uint16_t type) { return codec::MakeTLV(type, {}); }

}  // namespace

std::string BuildInstantMessage(std::string_view cookie, std::string_view userName, std::string_view message) {
  return SnacHeader(snac::kSendMessage, 0, kMessageRequestId) + ChannelOneBody(cookie, userName, message);
}

std::string BuildIconRequest(std::string_view cookie, std::string_view userName, std::string_view message) {
  return SnacHeader(snac::kSendMessage, 0, 0x00000000) + ChannelOneBody(cookie, userName, message) +
         EmptyTlv(0x0009);
}

std::string BuildAimExpression(std::string_view cookie, std::string_view userName, std::string_view expression,
                               std::string_view message) {
  // The same value, one byte 05 and then the expression, goes into all three inner TLVs. With
  // "abc" it is 4 bytes, each inner TLV is 8 and the outer value is 24. Because the outer TLV
  // holds three copies, its limit of 65535 is reached at an expression of 21840 bytes: 3 * (4 + 1
  // + 21840).
  const std::string value = "\x05" + std::string(expression);
  const std::string inner = codec::MakeTLV(0x0001, value) + codec::MakeTLV(0x0080, value) + codec::MakeTLV(0x0082, value);
  return SnacHeader(snac::kSendMessage, 0, kMessageRequestId) + ChannelOneBody(cookie, userName, message) +
         codec::MakeTLV(0x000D, inner) +
         EmptyTlv(0x0009);
}

std::string BuildUserInfoRequest(std::string_view userName, int requestType) {
  std::string out = SnacHeader(snac::kUserInfoQuery2, 0, 0x216E0015);
  // The flags are single bits. Type 5 sends 7, which joins the bits of types 1, 2 and 3 and leaves
  // out the 8 of type 4.
  switch (requestType) {
    case 1: out += codec::HexToBin("00 00 00 01"); break;  // profile
    case 2: out += codec::HexToBin("00 00 00 02"); break;
    case 3: out += codec::HexToBin("00 00 00 04"); break;  // away message
    case 4: out += codec::HexToBin("00 00 00 08"); break;
    case 5: out += codec::HexToBin("00 00 00 07"); break;  // everything
    default: break;
  }
  return out + codec::PrefixByteLen(userName);
}

std::string BuildWarning(std::string_view userName, bool anonymous) {
  return SnacHeader(snac::kWarnRequest, 0, 0x001B0008) + codec::HexToBin(anonymous ? "00 01" : "00 00") +
         codec::PrefixByteLen(userName);
}

std::string BuildIdle(std::int32_t minutes) {
  // Widened before multiplying, because the product can overflow 32 bits and signed overflow is
  // undefined. 35791394 minutes give 2147483640 seconds and pass; one minute more gives 2147483700
  // and throws. Negative minutes within the range pass too.
  const long long seconds = static_cast<long long>(minutes) * 60;
  if (seconds > std::numeric_limits<std::int32_t>::max() || seconds < std::numeric_limits<std::int32_t>::min())
    throw std::overflow_error("idle time in seconds does not fit 32 bits");
  return SnacHeader(snac::kSetIdle, 0, 0x00000011) + codec::NumToDWord(seconds);
}

std::string BuildTyping(std::string_view userName, int status) {
  // Ten fixed bytes come before the name: eight zeros, then 00 01. The status follows the name as
  // a 16-bit word.
  return SnacHeader(snac::kTypingNotice, 0, 0x00000000) +
         codec::HexToBin("00 00 00 00 00 00 00 00 00 01") +
         codec::PrefixByteLen(userName) + codec::IntToWord(status);
}

// Uses the same SNAC and request id as BuildProfile but TLVs 0x0003 and 0x0004, so neither packet
// carries the other's text.
std::string BuildAway(std::string_view message) {
  return SnacHeader(snac::kSetUserInfo, 0, 0x00000004) +
         codec::MakeTLV(0x0003, "text/aolrtf; charset=" + codec::QuoteString("us-ascii")) +
         codec::MakeTLV(0x0004, message);
}

std::string BuildProfile(std::string_view profile, bool secureId) {
  return SnacHeader(snac::kSetUserInfo, 0, 0x00000004) +
         codec::MakeTLV(0x0001, "text/x-aolrtf; charset=" + codec::QuoteString("us-ascii")) +
         codec::MakeTLV(0x0002, profile) + codec::MakeTLV(0x0005, peer::OwnCapabilityBlock(secureId));
}

std::string BuildGhostStatus(bool ghost) {
  return SnacHeader(snac::kSetStatus, 0, 0x0000001E) +
         codec::MakeTLV(0x0006, codec::HexToBin(ghost ? "00 00 01 00" : "00 00 00 00"));
}

}  // namespace tolvane::commands
