#include "messaging/messaging_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/charset.hpp"
#include "codec/fragments.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "rendezvous/capabilities.hpp"

#include <limits>
#include <stdexcept>

namespace tolvane::messaging {
namespace {

namespace snac = codec::snac;
using codec::SnacHeader;

constexpr std::uint32_t kMessageRequestId = 0x11470006;

// Cookie, channel 1, recipient, message block: what every channel-1 message
// carries after its header.  Written straight into `out` (which the caller has
// sized); the checks are those of the piecewise builders.
void AppendChannelOneBody(std::string& out, std::string_view cookie, std::string_view userName,
                          std::string_view message, std::uint16_t charset) {
  if (userName.size() > 255) {
    throw std::out_of_range("PrefixByteLen: " + std::to_string(userName.size()) + " bytes exceed 255");
  }
  if (message.size() > 65535 - 4) {
    throw std::out_of_range("BuildMessageBlock: text of " + std::to_string(message.size()) +
                            " bytes does not fit a fragment");
  }
  const std::size_t block = 15 + message.size();  // 7 bytes of capability fragment, 8 of text header
  if (block > 65535) {
    throw std::out_of_range("MakeTLV: value of " + std::to_string(block) + " bytes exceeds 65535");
  }
  const std::size_t textLen = 4 + message.size();
  out.append(cookie);
  const char fixed[] = {0x00, 0x01};
  out.append(fixed, 2);
  out.push_back(static_cast<char>(userName.size()));
  out.append(userName);
  const char head[] = {static_cast<char>(kTlvMessageBlock >> 8),
                       static_cast<char>(kTlvMessageBlock & 0xFF),
                       static_cast<char>((block >> 8) & 0xFF),
                       static_cast<char>(block & 0xFF),
                       0x05,
                       0x01,
                       0x00,
                       0x03,
                       0x01,
                       0x01,
                       0x02,
                       0x01,
                       0x01,
                       static_cast<char>((textLen >> 8) & 0xFF),
                       static_cast<char>(textLen & 0xFF),
                       static_cast<char>(charset >> 8),
                       static_cast<char>(charset & 0xFF),
                       0x00,
                       0x00};
  out.append(head, sizeof head);
  out.append(message);
}

constexpr std::size_t ChannelOneBodySize(std::string_view cookie, std::string_view userName,
                                         std::string_view message) {
  return cookie.size() + 2 + 1 + userName.size() + 4 + 15 + message.size();
}

// The SNAC header of a 04,06, written into `out`.
void AppendSendHeader(std::string& out, std::uint32_t requestId) {
  const char head[] = {static_cast<char>(snac::kSendMessage.family >> 8),
                       static_cast<char>(snac::kSendMessage.family & 0xFF),
                       static_cast<char>(snac::kSendMessage.subtype >> 8),
                       static_cast<char>(snac::kSendMessage.subtype & 0xFF),
                       0x00,
                       0x00,
                       static_cast<char>((requestId >> 24) & 0xFF),
                       static_cast<char>((requestId >> 16) & 0xFF),
                       static_cast<char>((requestId >> 8) & 0xFF),
                       static_cast<char>(requestId & 0xFF)};
  out.append(head, sizeof head);
}

std::string ChannelOneBody(std::string_view cookie, std::string_view userName, std::string_view message,
                           std::uint16_t charset) {
  std::string out;
  out.reserve(ChannelOneBodySize(cookie, userName, message));
  AppendChannelOneBody(out, cookie, userName, message, charset);
  return out;
}

std::string EmptyTlv(std::uint16_t type) { return codec::MakeTLV(type, {}); }

}  // namespace

std::string BuildInstantMessage(std::string_view cookie, std::string_view userName, std::string_view message,
                                std::uint16_t charset) {
  std::string out;
  out.reserve(codec::kSnacHeaderSize + ChannelOneBodySize(cookie, userName, message));
  AppendSendHeader(out, kMessageRequestId);
  AppendChannelOneBody(out, cookie, userName, message, charset);
  return out;
}

std::string BuildIconRequest(std::string_view cookie, std::string_view userName, std::string_view message,
                             std::uint16_t charset) {
  return SnacHeader(snac::kSendMessage, 0, 0x00000000) + ChannelOneBody(cookie, userName, message, charset) +
         EmptyTlv(kTlvIconRequest);
}

std::string BuildAimExpression(std::string_view cookie, std::string_view userName, std::string_view expression,
                               std::string_view message, std::uint16_t charset) {
  const std::string value = "\x05" + std::string(expression);
  const std::string inner = codec::MakeTLV(kTlvExpressionItem01, value) + codec::MakeTLV(kTlvExpressionItem80, value) +
                            codec::MakeTLV(kTlvExpressionItem82, value);
  return SnacHeader(snac::kSendMessage, 0, kMessageRequestId) + ChannelOneBody(cookie, userName, message, charset) +
         codec::MakeTLV(kTlvExpressionSet, inner) +
         EmptyTlv(kTlvIconRequest);
}

std::string BuildUserInfoRequest(std::string_view userName, int requestType) {
  std::string out = SnacHeader(snac::kUserInfoQuery2, 0, 0x216E0015);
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
  const long long seconds = static_cast<long long>(minutes) * 60;
  if (seconds > std::numeric_limits<std::int32_t>::max() || seconds < std::numeric_limits<std::int32_t>::min())
    throw std::overflow_error("idle time in seconds does not fit 32 bits");
  return SnacHeader(snac::kSetIdle, 0, 0x00000011) + codec::NumToDWord(seconds);
}

std::string BuildTyping(std::string_view userName, int status) {
  return SnacHeader(snac::kTypingNotice, 0, 0x00000000) +
         codec::HexToBin("00 00 00 00 00 00 00 00 00 01") +
         codec::PrefixByteLen(userName) + codec::IntToWord(status);
}

std::string BuildAway(std::string_view message, std::uint16_t charset) {
  return SnacHeader(snac::kSetUserInfo, 0, 0x00000004) + codec::MakeTLV(kTlvAwayType, codec::AwayTypeText(charset)) +
         codec::MakeTLV(kTlvAwayMessage, message);
}

std::string BuildProfile(std::string_view profile, bool secureId, std::uint16_t charset) {
  return SnacHeader(snac::kSetUserInfo, 0, 0x00000004) +
         codec::MakeTLV(kTlvProfileType, codec::ProfileTypeText(charset)) +
         codec::MakeTLV(kTlvProfile, profile) +
         codec::MakeTLV(kTlvLocationCapabilities, rendezvous::OwnCapabilityBlock(secureId));
}

std::string BuildGhostStatus(bool ghost) {
  return SnacHeader(snac::kSetStatus, 0, 0x0000001E) +
         codec::MakeTLV(codec::kTlvStatus, codec::HexToBin(ghost ? "00 00 01 00" : "00 00 00 00"));
}

}  // namespace tolvane::messaging
