#include "commands/messaging_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/fragments.hpp"
#include "codec/tlv.hpp"
#include "peer/capabilities.hpp"

#include <limits>
#include <stdexcept>

namespace tolvane::commands {
namespace {

constexpr std::string_view kMessageHeader = "00 04 00 06 00 00 11 47 00 06";

// Cookie, channel 1, recipient, message block: what every channel-1 message
// carries after its header.
std::string ChannelOneBody(std::string_view cookie, std::string_view userName, std::string_view message) {
  return std::string(cookie) + codec::HexToBin("00 01") + codec::PrefixByteLen(userName) +
         codec::MakeTLV(0x0002, codec::BuildMessageBlock(message));
}

std::string EmptyTlv(std::uint16_t type) { return codec::MakeTLV(type, {}); }

}  // namespace

std::string BuildInstantMessage(std::string_view cookie, std::string_view userName, std::string_view message) {
  return codec::HexToBin(kMessageHeader) + ChannelOneBody(cookie, userName, message);
}

std::string BuildIconRequest(std::string_view cookie, std::string_view userName, std::string_view message) {
  return codec::HexToBin("00 04 00 06 00 00 00 00 00 00") + ChannelOneBody(cookie, userName, message) +
         EmptyTlv(0x0009);
}

std::string BuildAimExpression(std::string_view cookie, std::string_view userName, std::string_view expression,
                               std::string_view message) {
  const std::string value = "\x05" + std::string(expression);
  const std::string inner = codec::MakeTLV(0x0001, value) + codec::MakeTLV(0x0080, value) + codec::MakeTLV(0x0082, value);
  return codec::HexToBin(kMessageHeader) + ChannelOneBody(cookie, userName, message) + codec::MakeTLV(0x000D, inner) +
         EmptyTlv(0x0009);
}

std::string BuildUserInfoRequest(std::string_view userName, int requestType) {
  std::string out = codec::HexToBin("00 02 00 15 00 00 21 6E 00 15");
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
  return codec::HexToBin("00 04 00 08 00 00 00 1B 00 08") + codec::HexToBin(anonymous ? "00 01" : "00 00") +
         codec::PrefixByteLen(userName);
}

std::string BuildIdle(std::int32_t minutes) {
  const long long seconds = static_cast<long long>(minutes) * 60;
  if (seconds > std::numeric_limits<std::int32_t>::max() || seconds < std::numeric_limits<std::int32_t>::min())
    throw std::overflow_error("idle time in seconds does not fit 32 bits");
  return codec::HexToBin("00 01 00 11 00 00 00 00 00 11") + codec::NumToDWord(seconds);
}

std::string BuildTyping(std::string_view userName, int status) {
  return codec::HexToBin("00 04 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01") +
         codec::PrefixByteLen(userName) + codec::IntToWord(status);
}

std::string BuildAway(std::string_view message) {
  return codec::HexToBin("00 02 00 04 00 00 00 00 00 04") +
         codec::MakeTLV(0x0003, "text/aolrtf; charset=" + codec::QuoteString("us-ascii")) +
         codec::MakeTLV(0x0004, message);
}

std::string BuildProfile(std::string_view profile, bool secureId) {
  return codec::HexToBin("00 02 00 04 00 00 00 00 00 04") +
         codec::MakeTLV(0x0001, "text/x-aolrtf; charset=" + codec::QuoteString("us-ascii")) +
         codec::MakeTLV(0x0002, profile) + codec::MakeTLV(0x0005, peer::OwnCapabilityBlock(secureId));
}

std::string BuildGhostStatus(bool ghost) {
  return codec::HexToBin("00 01 00 1E 00 00 00 00 00 1E") + codec::MakeTLV(0x0006, codec::HexToBin(ghost ? "00 00 01 00" : "00 00 00 00"));
}

}  // namespace tolvane::commands
