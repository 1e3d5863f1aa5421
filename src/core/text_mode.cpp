#include "core/text_mode.hpp"

namespace tolvane::core {

codec::EncodedText OutgoingText(TextEncoding mode, std::string_view text, std::string_view what) {
  if (mode == TextEncoding::Bytes) return {codec::kCharsetAscii, std::string(text)};
  codec::RequireValidUtf8(text, what);
  return codec::EncodeText(text);
}

std::string IncomingText(TextEncoding mode, std::string_view bytes, codec::TextCharset charset) {
  std::string out;
  AppendIncomingText(mode, bytes, charset, out);
  return out;
}

}  // namespace tolvane::core
