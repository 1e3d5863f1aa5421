/*
 * Pins down SanitizeHtml from three sides: a table gives exact outputs for hand-written bodies, a
 * second test holds nesting to kMaxSanitizedNesting, and a third feeds in random markup and checks
 * the form of the output instead of its exact text. ValidUtf8 is tested separately, on byte
 * strings with and without valid UTF-8. The tests share no state, so they can run in any order.
 */
#include "apps/html_sanitizer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace tolvane::app {
namespace {

// Both texts are std::string because one row holds a NUL byte and needs an explicit length, which
// a plain C string could not carry. The label only names the row in a failure message.
struct SanitizeCase {
  const char* label;
  std::string html;
  std::string shown;
};

// What a received body turns into: the allowed markup kept (in a canonical
// form), everything that could run, load or restyle the page gone.
TEST(HtmlSanitizer, KeepsTheAllowListAndNothingElse) {
  // Each expected text is the exact output, so a change in attribute order, quoting or escaping
  // fails a row even where a browser would show the same thing. In the crossed-tags row, the
  // closing b first closes the i still open inside it, so u lands outside both, and the later
  // closing i matches nothing and is dropped.
  const SanitizeCase cases[] = {
      {"plain text", "Hello, world", "Hello, world"},
      {"non-ASCII passes", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93"},
      {"bold italic underline", "<B>b</B><i>i</i><U>u</U>", "<b>b</b><i>i</i><u>u</u>"},
      {"strong and em", "<strong>s</strong><em>e</em>", "<b>s</b><i>e</i>"},
      {"line breaks", "a<br>b<BR/>c<br />d", "a<br>b<br>c<br>d"},
      {"font colour kept, face and size gone", "<FONT FACE=\"Arial\" SIZE=2 COLOR=\"#ff0000\">red</FONT>",
       "<font color=\"#ff0000\">red</font>"},
      {"named colour", "<font color=navy>n</font>", "<font color=\"navy\">n</font>"},
      {"colour that is an expression", "<font color=\"red;background:url(x)\">t</font>", "<font>t</font>"},
      {"a typical AIM body", "<HTML><BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\">hi</FONT></BODY></HTML>",
       "<font color=\"#000000\">hi</font>"},
      {"http link",
       "<a href=\"http://example.com/a?b=1&amp;c=2\">x</a>",
       "<a href=\"http://example.com/a?b=1&amp;c=2\" rel=\"noopener noreferrer nofollow\" target=\"_blank\">x</a>"},
      {"https link, upper-case scheme",
       "<A HREF='HTTPS://example.com'>x</A>",
       "<a href=\"HTTPS://example.com\" rel=\"noopener noreferrer nofollow\" target=\"_blank\">x</a>"},
      {"script removed with its content", "a<script>alert(1)</script>b", "ab"},
      {"script in capitals, attributes", "a<SCRIPT type=text/javascript>alert(1)</SCRIPT >b", "ab"},
      {"script never closed", "a<script>alert(1)", "a"},
      {"style removed with its content", "<style>body{display:none}</style>t", "t"},
      {"iframe and svg", "<iframe src=//evil></iframe><svg onload=alert(1)><script>x</script></svg>t", "t"},
      {"event attributes", "<b onclick=\"alert(1)\" onmouseover=alert(2)>t</b>", "<b>t</b>"},
      {"image with onerror", "<img src=x onerror=alert(1)>t", "t"},
      {"javascript: link", "<a href=\"javascript:alert(1)\">x</a>", "x"},
      {"javascript: link, hidden by case and blanks", "<a href=\" JaVa\tScRiPt:alert(1)\">x</a>", "x"},
      {"javascript: link, hidden by entities", "<a href=\"jav&#x61;script&colon;alert(1)\">x</a>", "x"},
      {"data: link", "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>", "x"},
      {"link without an address", "<a>x</a><a href=\"http://\">y</a>", "xy"},
      {"link with other attributes", "<a href=http://e.com onclick=alert(1) style=x>e</a>",
       "<a href=\"http://e.com\" rel=\"noopener noreferrer nofollow\" target=\"_blank\">e</a>"},
      {"quote inside a link breaks out of nothing", "<a href='http://e.com/\"onmouseover=\"alert(1)'>e</a>",
       "<a href=\"http://e.com/&quot;onmouseover=&quot;alert(1)\" rel=\"noopener noreferrer nofollow\" "
       "target=\"_blank\">e</a>"},
      {"unknown tags go, their text stays", "<div><p>para</p><span style=\"x\">s</span></div>", "paras"},
      {"comment", "a<!-- <script>alert(1)</script> -->b", "ab"},
      {"unterminated comment", "a<!-- b", "a"},
      {"declaration", "<!DOCTYPE html>t", "t"},
      {"broken tag at the end", "a<b", "a&lt;b"},
      {"broken tag, unterminated quote", "<b title=\"x>t", "&lt;b title=&quot;x&gt;t"},
      {"lone brackets", "1 < 2 > 0 <<b>>", "1 &lt; 2 &gt; 0 &lt;<b>&gt;</b>"},
      {"closing tag never opened", "</b>t</font></a>", "t"},
      {"tags left open are closed", "<b><i>t", "<b><i>t</i></b>"},
      {"crossed tags are balanced", "<b><i>t</b>u</i>", "<b><i>t</i></b>u"},
      {"entities kept, bare ampersand escaped", "&lt;b&gt; &amp; & &nosuch &#60; &#x3c;",
       "&lt;b&gt; &amp; &amp; &amp;nosuch &#60; &#x3c;"},
      {"quotes in text escaped", "say \"hi\" 'there'", "say &quot;hi&quot; &#39;there&#39;"},
      {"control characters dropped", std::string("a\x01\x00" "b\tc\n", 7), "ab\tc\n"},
      {"tag name with digits", "<h1>t</h1>", "t"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeHtml(c.html), c.shown) << c.label;
}

TEST(HtmlSanitizer, NestingIsBounded) {
  std::string deep;
  // The count must stay above kMaxSanitizedNesting, or the limit is never reached. Opening tags
  // past the limit are dropped, but the text inside them stays.
  for (int i = 0; i < 1000; ++i) deep += "<b>";
  const std::string shown = SanitizeHtml(deep + "t");
  std::string expected;
  for (std::size_t i = 0; i < kMaxSanitizedNesting; ++i) expected += "<b>";
  expected += "t";
  // There are as many closing tags as opening tags that were kept: a dropped one must not leave a
  // closing tag behind.
  for (std::size_t i = 0; i < kMaxSanitizedNesting; ++i) expected += "</b>";
  EXPECT_EQ(shown, expected);
}

// Random soup of the characters markup is made of: every tag that comes
// out is one of the allowed forms, with no attribute but a checked colour or
// an http(s) link, and no '>' stands outside a tag.
TEST(HtmlSanitizer, RandomMarkupNeverGivesAnythingOutsideTheAllowList) {
  const std::string pieces[] = {"<", ">", "/", "\"", "'", "=", " ", "&", "#", ";", "a", "b", "script", "href",
                                "on", "javascript:", "http://x", "font", "color", "!--", "-->", "img", "src"};
  // regex_match has to cover the whole tag, so an extra attribute fails it. The link pattern
  // admits no quote or angle bracket in the address, so the value cannot end early and start
  // another attribute.
  const std::regex allowedTag(
      "</?(b|i|u|font|a)>|<br>|<font color=\"(#[0-9a-fA-F]{3}|#[0-9a-fA-F]{6}|[a-zA-Z]{1,20})\">|"
      "<a href=\"[hH][tT][tT][pP][sS]?://[^\"<>]+\" rel=\"noopener noreferrer nofollow\" target=\"_blank\">");
  // The fixed seed repeats the same inputs on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 random(7);
  // The upper bound is inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    for (int n = 0; n < 40; ++n) html += pieces[pick(random)];
    const std::string shown = SanitizeHtml(html);
    std::size_t at = 0;
    while (at < shown.size()) {
      const std::size_t lt = shown.find('<', at);
      // When no further '<' exists, lt is npos and the count is huge; substr cuts it at the end of
      // the string, so the tail is checked too before the loop breaks.
      ASSERT_EQ(shown.substr(at, lt - at).find('>'), std::string::npos) << html << "\n -> " << shown;
      if (lt == std::string::npos) break;
      const std::size_t gt = shown.find('>', lt);
      ASSERT_NE(gt, std::string::npos) << html << "\n -> " << shown;
      ASSERT_TRUE(std::regex_match(shown.substr(lt, gt + 1 - lt), allowedTag))
          << shown.substr(lt, gt + 1 - lt) << " from " << html;
      at = gt + 1;
    }
  }
}

// A lone E9 is read as é and becomes C3 A9. Byte 80 is the euro sign in Windows-1252 but a control
// character in Latin-1, so that row tells the two apart. The first row would come out doubly
// encoded if valid UTF-8 were converted again.
TEST(HtmlSanitizer, ValidUtf8KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  EXPECT_EQ(ValidUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(ValidUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(ValidUtf8("plain"), "plain");
}

}  // namespace
}  // namespace tolvane::app
