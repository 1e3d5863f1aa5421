// ODC2 frames of a direct-IM connection: a 76-byte header, then the
// payload.  The builders give the frame from offset 6 on (type word
// onwards); Odc2Frame puts the magic and the header length in front.
// Odc2FrameSize is the one framer: it cuts frames by their header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::directim {

inline constexpr std::size_t kOdc2HeaderLength = 76;
inline constexpr std::uint16_t kOdc2MessageFlags = 0x0060;  // message and greeting frames

// Type 0001, subtype 0006, zero word, cookie, 8 zero bytes, payload length,
// the payload's charset word (encoding, header offset 32), 4 zero bytes,
// flags, 4 zero bytes, the name padded with zero bytes to 32, the payload.
// Throws std::out_of_range for a name over 32 bytes or a cookie other than 8
// bytes long.
std::string BuildOdc2Body(std::string_view cookie, std::string_view name, std::uint16_t flags,
                          std::string_view payload, std::uint16_t encoding = 0x0000);
// "ODC2", 00 4C, then body.
std::string BuildOdc2Frame(std::string_view body);

std::string BuildMessageFrame(std::string_view cookie, std::string_view name, std::string_view message,
                              std::uint16_t encoding = 0x0000);
std::string BuildGreetingFrame(std::string_view cookie, std::string_view name);
// status 0..3 gives the flags 0062, 0066, 006A, 0072; any other value
// throws std::out_of_range.
std::string BuildTypingFrame(std::string_view cookie, std::string_view name, int status);

// The payload of a message frame that carries a file.
std::string BuildEmbeddedFileText(std::string_view fileName, std::string_view content);

// The whole length of the frame at the front of bytes, or nullopt while its
// header or payload has not all arrived.  Throws std::runtime_error (with
// the reason) for a frame that can never be read: another magic, a header
// length below 76, a payload over payloadLimit.
std::optional<std::size_t> Odc2FrameSize(std::string_view bytes, std::size_t payloadLimit);

struct Odc2View {
  std::string_view cookie;   // header offset 12, 8 bytes
  std::uint16_t encoding = 0;  // header offset 32: the payload's charset word
  std::uint16_t flags = 0;   // header offset 38
  std::string_view payload;  // behind the header (its length as the header says)
};
// Reads one whole frame as Odc2FrameSize cut it.
Odc2View ReadOdc2Frame(std::string_view frame);

struct DirectImFile {
  std::string name;
  std::string data;
};
// An embedded file when the payload holds "<BINARY>" (letter case
// significant): the name between <IMG SRC=" and the next quote, the data
// between <BINARY> and </DATA> after its first ">".  nullopt otherwise.
std::optional<DirectImFile> ParseEmbeddedFile(std::string_view payload);

}  // namespace tolvane::directim
