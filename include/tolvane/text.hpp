// Helpers for the HTML bodies of instant messages, away messages and
// profiles (texts in UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// The readable text of an HTML body: tags removed; <br>, <br/>, </p> and
// </div> (any letter case) as line breaks (LF); the entities &amp; &lt;
// &gt; &quot; &apos; &nbsp; and the numeric ones &#NN; and &#xHH; decoded to
// UTF-8 (a number that names no character, such as a surrogate, zero or one
// above U+10FFFF, gives U+FFFD); every other character, whitespace included,
// as it is.  What is not well-formed HTML stays text: a '<' that starts no
// tag, an unterminated tag, an unknown or unterminated entity.
std::string PlainText(std::string_view html);

// A text made safe to send as HTML: < > & " ' written as &lt; &gt; &amp;
// &quot; &#39;, and every line break (LF, CR LF, or a lone CR) as <br>.
// PlainText gives the text back (with LF for each line break).
std::string HtmlFromText(std::string_view text);

}  // namespace tolvane
