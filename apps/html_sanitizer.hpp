// The HTML of a received message made safe to show in a page: a small
// allow-list, everything else removed.  Pure.
//
// Kept: <b> <i> <u> (and <strong> <em> as <b> <i>), <br>, <font color=...>
// with a colour that is a #RGB / #RRGGBB value or a plain colour name, and
// <a href=...> whose address (entities decoded, blanks and control
// characters ignored) starts with http:// or https://; such a link gets
// rel="noopener noreferrer nofollow" and target="_blank".  Every other
// attribute goes.  Other tags are removed with their text kept, except the
// elements whose content is code or markup of its own (script, style,
// iframe, object, svg, math, template, ...), removed with their content.
// Comments and declarations go.  Text is escaped so that what comes out is
// text or an allowed tag, nothing else: a '<' that starts no complete tag,
// a '&' that starts no entity, and quotes are written as entities.  The
// output is balanced: closing tags without an opening one are dropped, and
// those still open at the end are closed; nesting is bounded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::app {

inline constexpr std::size_t kMaxSanitizedNesting = 32;

std::string SanitizeHtml(std::string_view html);

// Bytes made valid UTF-8: kept as they are when they already are, else each
// byte read as Windows-1252 (what older clients send).
std::string ValidUtf8(std::string_view bytes);

}  // namespace tolvane::app
