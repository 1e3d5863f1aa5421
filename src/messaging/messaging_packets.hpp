// The SNACs of the messaging and presence commands.  Pure: the message
// cookie is passed in, so every byte of the result follows from the
// arguments.  Each throws std::out_of_range when a name or text does not fit
// its length prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::messaging {

// TLVs of a channel-1 message (04,06 out, 04,07 in).
inline constexpr std::uint16_t kTlvMessageBlock = 0x0002;   // capability fragment and text fragments
inline constexpr std::uint16_t kTlvAutoResponse = 0x0004;   // empty: an automatic reply (away message)
inline constexpr std::uint16_t kTlvTypingWanted = 0x000B;   // empty: the sender wants typing notifications
inline constexpr std::uint16_t kTlvServerTime = 0x0016;     // when the server took the message (stored ones)
inline constexpr std::uint16_t kTlvIconRequest = 0x0009;    // empty: asks for the recipient's icon
inline constexpr std::uint16_t kTlvExpressionSet = 0x000D;  // the expression items below
// The three items of an expression set; each holds 05 and the expression.
inline constexpr std::uint16_t kTlvExpressionItem01 = 0x0001;
inline constexpr std::uint16_t kTlvExpressionItem80 = 0x0080;
inline constexpr std::uint16_t kTlvExpressionItem82 = 0x0082;
// TLVs of the location information (02,04 out, 02,06 in).
inline constexpr std::uint16_t kTlvProfileType = 0x0001;           // MIME type of the profile
inline constexpr std::uint16_t kTlvProfile = 0x0002;               // profile text
inline constexpr std::uint16_t kTlvAwayType = 0x0003;              // MIME type of the away message
inline constexpr std::uint16_t kTlvAwayMessage = 0x0004;           // away message (empty: back)
inline constexpr std::uint16_t kTlvLocationCapabilities = 0x0005;  // capability GUIDs published with them

// 04,06 channel 1: cookie, channel, recipient, message block (its text
// fragment labelled with the charset word).
std::string BuildInstantMessage(std::string_view cookie, std::string_view userName, std::string_view message,
                                std::uint16_t charset = 0x0000);
// The same with request id 0 and an empty TLV 0x0009 after the block.
std::string BuildIconRequest(std::string_view cookie, std::string_view userName, std::string_view message,
                             std::uint16_t charset = 0x0000);
// The same header as a message, then TLV 0x000D holding TLVs 0x0001, 0x0080
// and 0x0082 (each 05 + expression), then an empty TLV 0x0009.
std::string BuildAimExpression(std::string_view cookie, std::string_view userName, std::string_view expression,
                               std::string_view message, std::uint16_t charset = 0x0000);
// 02,15; request types 1..5 choose the flag bytes, any other sends none.
std::string BuildUserInfoRequest(std::string_view userName, int requestType);
// 04,08.
std::string BuildWarning(std::string_view userName, bool anonymous);
// 01,11 with minutes * 60 seconds; throws std::overflow_error when that
// does not fit a signed 32-bit number.
std::string BuildIdle(std::int32_t minutes);
// 04,14; throws std::out_of_range for a status outside 0..65535.
std::string BuildTyping(std::string_view userName, int status);
// 02,04 with the away message (empty: back from away), its type text
// naming the charset of the word (text/aolrtf; charset="us-ascii" for
// 0x0000).
std::string BuildAway(std::string_view message, std::uint16_t charset = 0x0000);
// 02,04 with the profile (its type text text/x-aolrtf; charset="..." naming
// the charset of the word) and the own capability block.
std::string BuildProfile(std::string_view profile, bool secureId, std::uint16_t charset = 0x0000);
// 01,1E: invisible (00 00 01 00) or visible (00 00 00 00).
std::string BuildGhostStatus(bool ghost);

}  // namespace tolvane::messaging
