// The texts of messages between the host and the wire, in the host's text
// mode (TolvaneSettings::textEncoding): in Utf8 the host's texts are UTF-8
// and the engine picks and reads the charsets; in Bytes every byte passes as
// it is and texts go out labelled ASCII.
#pragma once

#include "codec/charset.hpp"

#include <tolvane/settings.hpp>

#include <string>
#include <string_view>

namespace tolvane::core {

// A host's text as it goes on the wire.  Utf8: in the smallest charset that
// holds it; throws std::invalid_argument("WHAT: invalid UTF-8 at byte N")
// when it is not UTF-8.  Bytes: the text unchanged, charset 0x0000.
codec::EncodedText OutgoingText(TextEncoding mode, std::string_view text, std::string_view what);

// Appends a text received in charset to out in the host's form: Utf8,
// decoded to UTF-8; Bytes, unchanged.  Never throws but bad_alloc.
inline void AppendIncomingText(TextEncoding mode, std::string_view bytes, codec::TextCharset charset,
                               std::string& out) {
  if (mode == TextEncoding::Bytes) out.append(bytes);
  else codec::DecodeTextAppend(bytes, charset, out);
}

// The same into a new string.
std::string IncomingText(TextEncoding mode, std::string_view bytes, codec::TextCharset charset);

}  // namespace tolvane::core
