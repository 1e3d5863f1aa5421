#include "directim/odc2_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/text.hpp"

#include <stdexcept>

namespace tolvane::directim {

std::string BuildOdc2Body(std::string_view cookie, std::string_view name, std::uint16_t flags,
                          std::string_view payload, std::uint16_t encoding) {
  if (cookie.size() != 8) throw std::out_of_range("a direct-IM cookie is 8 bytes");
  std::string s = codec::IntToWord(0x0001) + codec::IntToWord(0x0006) + codec::IntToWord(0);
  s += cookie;
  s += std::string(8, '\0');
  s += codec::NumToDWord(static_cast<long long>(payload.size()));
  s += codec::IntToWord(encoding);
  s += std::string(4, '\0');
  s += codec::IntToWord(flags);
  s += std::string(4, '\0');
  s += codec::PadWithNuls(name, 32);
  s += payload;
  return s;
}

std::string BuildOdc2Frame(std::string_view body) {
  std::string s = "ODC2" + codec::IntToWord(kOdc2HeaderLength);
  s += body;
  return s;
}

std::string BuildMessageFrame(std::string_view cookie, std::string_view name, std::string_view message,
                              std::uint16_t encoding) {
  return BuildOdc2Body(cookie, name, kOdc2MessageFlags, message, encoding);
}

std::string BuildGreetingFrame(std::string_view cookie, std::string_view name) {
  return BuildOdc2Body(cookie, name, kOdc2MessageFlags, {});
}

std::string BuildTypingFrame(std::string_view cookie, std::string_view name, int status) {
  static constexpr std::uint16_t kFlags[] = {0x0062, 0x0066, 0x006A, 0x0072};
  if (status < 0 || status > 3) throw std::out_of_range("typing status must be 0 to 3");
  return BuildOdc2Body(cookie, name, kFlags[status], {});
}

std::string BuildEmbeddedFileText(std::string_view fileName, std::string_view content) {
  const std::string size = std::to_string(content.size());
  std::string s = "<IMG SRC=" + codec::QuoteString(fileName) + " ID=" + codec::QuoteString("1") +
                  " DATASIZE=" + codec::QuoteString(size) + "><BINARY><DATA ID=" + codec::QuoteString("1") +
                  " SIZE=" + codec::QuoteString(size) + ">";
  s += content;
  s += "</DATA></BINARY>";
  return s;
}

std::optional<std::size_t> Odc2FrameSize(std::string_view bytes, std::size_t payloadLimit) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) != "ODC2") throw std::runtime_error("not an ODC2 frame");
  if (bytes.size() < 6) return std::nullopt;
  const std::size_t headerLength = static_cast<std::size_t>(codec::WordToInt(bytes.substr(4, 2)));
  if (headerLength < kOdc2HeaderLength)
    throw std::runtime_error("ODC2 header length " + std::to_string(headerLength) + " is below 76");
  if (bytes.size() < 32) return std::nullopt;
  const std::size_t payload = codec::DWordToNum(bytes.substr(28, 4));
  if (payload > payloadLimit)
    throw std::runtime_error("ODC2 payload of " + std::to_string(payload) + " bytes is over the limit of " +
                             std::to_string(payloadLimit));
  const std::size_t whole = headerLength + payload;
  if (bytes.size() < whole) return std::nullopt;
  return whole;
}

Odc2View ReadOdc2Frame(std::string_view frame) {
  codec::ByteReader r(frame);
  r.Skip(4);
  const std::size_t headerLength = r.U16();
  Odc2View v;
  r.Skip(6);
  v.cookie = r.Bytes(8);
  r.Skip(8);
  const std::size_t payload = r.U32();
  v.encoding = r.U16();
  r.Skip(4);
  v.flags = r.U16();
  r.Skip(headerLength - 40);
  v.payload = r.Bytes(payload);
  return v;
}

std::optional<DirectImFile> ParseEmbeddedFile(std::string_view payload) {
  if (payload.find("<BINARY>") == std::string_view::npos) return std::nullopt;
  DirectImFile file;
  file.name = codec::TextBetween(payload, "<IMG SRC=\"", "\"");
  const std::string data = codec::TextBetween(payload, "<BINARY>", "</DATA>");
  const std::size_t tagEnd = data.find('>');
  if (tagEnd != std::string::npos) file.data = data.substr(tagEnd + 1);
  return file;
}

}  // namespace tolvane::directim
