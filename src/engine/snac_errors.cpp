#include "engine/dispatcher.hpp"

#include <array>

namespace tolvane::detail {

const char* SnacErrorText(unsigned codeByte) {
  static constexpr std::array<const char*, 0x19> kTexts = {
      "",
      "Invalid SNAC Header",
      "Server rate limit exceeded",
      "Client rate limit exceeded",
      "User Not Online",
      "Requested service unavailable",
      "Requested service not defined",
      "Obsolete SNAC was sent",
      "Not supported by server",
      "Not supported by client",
      "Refused by client",
      "Reply too big",
      "Response lost",
      "Request denied",
      "Incorrect Packet format",
      "Insufficient rights",
      "Recipient blocked",
      "Sender's warning level is too high",
      "Reciever's warning level is too high",
      "User temporarily unavailable",
      "No match",
      "List overflow",
      "Request ambiguous",
      "Server busy",
      "Not allowed on AOL",
  };
  return codeByte < kTexts.size() ? kTexts[codeByte] : "";
}

void ReportSnacError(core::EventSink& events, int index, const codec::SnacView& snac) {
  const auto high = static_cast<unsigned char>(snac.body[0]);
  const auto low = static_cast<unsigned char>(snac.body[1]);
  const std::string text = SnacErrorText(low);
  events->RequestError(index, snac.family, static_cast<std::int32_t>(snac.requestId), (high << 8) | low, text);
  if (!text.empty()) events->Error(text);
}

}  // namespace tolvane::detail
