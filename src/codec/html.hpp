// The engine's side of the HTML helpers of <tolvane/text.hpp>: the same
// conversions appending to a string the caller keeps, so the receive path
// allocates nothing once that string has grown to fit.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::codec {

// PlainText(html), appended to out.
void AppendPlainText(std::string_view html, std::string& out);

// HtmlFromText(text), appended to out.
void AppendHtmlFromText(std::string_view text, std::string& out);

}  // namespace tolvane::codec
