// PlainText and HtmlFromText, including hostile HTML.
#include <tolvane/text.hpp>

#include "codec/charset.hpp"
#include "codec/html.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

TEST(PlainText, Cases) {
  const struct {
    std::string html;
    std::string text;
  } cases[] = {
      {"", ""},
      {"hello", "hello"},
      {"<HTML><BODY BGCOLOR=\"#ffffff\"><FONT FACE=\"Arial\" SIZE=2>hi <b>bob</b></FONT></BODY></HTML>", "hi bob"},
      {"one<br>two<BR>three<br/>four<br />five", "one\ntwo\nthree\nfour\nfive"},
      {"<p>para</p><div>block</div>end", "para\nblock\nend"},
      {"<P>x</P><DIV class=a>y</DIV>", "x\ny\n"},
      {"<brace>not a break</brace>", "not a break"},
      {"  spaced \t out\n  ", "  spaced \t out\n  "},
      {"&amp; &lt; &gt; &quot; &apos; &nbsp;.", "& < > \" ' \xC2\xA0."},
      {"&AMP;&Lt;", "&<"},
      {"&#65;&#x42;&#X43;&#233;&#x2713;&#128512;", "ABC\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80"},
      {"&#150;&#x80;", "\xE2\x80\x93\xE2\x82\xAC"},  // numbers 128..159 as Windows-1252
      // Numbers that name no character.
      {"&#0;|&#xD800;|&#1114112;|&#99999999999999999999999;|&#x110000;", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      // What is no entity stays text.
      {"AT&T &copy; &#; &#x; &#12 &#xZZ; & ;&amp", "AT&T &copy; &#; &#x; &#12 &#xZZ; & ;&amp"},
      // What is no tag stays text.
      {"a < b and 3<4 > 2", "a < b and 3<4 > 2"},
      {"<3 you", "<3 you"},
      {"x <b unterminated", "x <b unterminated"},
      {"x <b>bold</b> <i unterminated &amp; more", "x bold <i unterminated & more"},
      {"<", "<"},
      {"</", "</"},
      {"a<!-- comment <b> -->b", "ab"},
      {"a<!-- never closed <b>c", "ac"},
      {"\xE2\x9C\x93 <b>\xC3\xA9</b>", "\xE2\x9C\x93 \xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(c.html), c.text) << c.html;
}

TEST(HtmlFromText, CasesAndTheWayBack) {
  const struct {
    std::string text;
    std::string html;
    std::string back;  // PlainText of the HTML
  } cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"<script>alert(\"x\" & 'y')</script>", "&lt;script&gt;alert(&quot;x&quot; &amp; &#39;y&#39;)&lt;/script&gt;",
       "<script>alert(\"x\" & 'y')</script>"},
      {"one\ntwo\r\nthree\rfour", "one<br>two<br>three<br>four", "one\ntwo\nthree\nfour"},
      {"\n\n", "<br><br>", "\n\n"},
      {"&amp; already", "&amp;amp; already", "&amp; already"},
      {"h\xC3\xA9 \xF0\x9F\x98\x80  \t", "h\xC3\xA9 \xF0\x9F\x98\x80  \t", "h\xC3\xA9 \xF0\x9F\x98\x80  \t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlFromText(c.text), c.html) << c.text;
    EXPECT_EQ(PlainText(HtmlFromText(c.text)), c.back) << c.text;
  }
  std::string out = "[";
  codec::AppendHtmlFromText("<", out);
  codec::AppendPlainText("&gt;<br>", out);
  EXPECT_EQ(out, "[&lt;>\n");
}

// Large hostile bodies, none of it a tag or an entity, come back whole
// (each of these would take minutes if the walk rescanned the rest of the
// text for every '<' or '&').
TEST(PlainText, HostileBodiesStayLinear) {
  const std::size_t n = 200000;
  std::string repeats[] = {std::string(n, '<'), std::string(n, '&')};
  std::string tags;
  std::string comments;
  std::string entities;
  std::string numbers;
  while (tags.size() < n) tags += "<a";
  while (comments.size() < n) comments += "<!--";
  while (entities.size() < n) entities += "&#x1";
  while (numbers.size() < n) numbers += "&#9999999999";
  for (const std::string* s : {&repeats[0], &repeats[1], &tags, &comments, &entities, &numbers}) {
    const std::string text = PlainText(*s);
    EXPECT_EQ(text, *s);
    EXPECT_TRUE(codec::IsValidUtf8(text));
  }
  const std::string closed = tags + ">" + "tail";
  EXPECT_EQ(PlainText(closed), "tail");
}

}  // namespace
}  // namespace tolvane
