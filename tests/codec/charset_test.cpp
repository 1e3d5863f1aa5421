// Texts to and from the wire's charsets, byte for byte.
#include "codec/bytes.hpp"
#include "codec/charset.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tolvane::codec {
namespace {

std::string Hex(const char* hex) { return HexToBin(hex); }

TEST(Utf8Validation, OffsetOfTheFirstBadByte) {
  const struct {
    const char* name;
    std::string text;
    std::optional<std::size_t> offset;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"ascii", "hello, world", std::nullopt},
      {"every length", "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80", std::nullopt},
      {"edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", std::nullopt},
      {"overlong 2", "ab\xC0\xAF", 2},
      {"overlong C1", "\xC1\xBF", 0},
      {"overlong 3", "x\xE0\x80\xAF", 1},
      {"overlong 4", "\xF0\x8F\xBF\xBF", 0},
      {"lone continuation", "abc\x80", 3},
      {"continuation after ascii run", "0123456789abcdef\xBF", 16},
      {"surrogate D800", "a\xED\xA0\x80", 1},
      {"surrogate DFFF", "\xED\xBF\xBF", 0},
      {"above 10FFFF", "\xF4\x90\x80\x80", 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0},
      {"FF byte", "ok\xFF", 2},
      {"truncated 2 of 3", "ok \xE2\x9C", 3},
      {"truncated 1 of 4", "\xF0", 0},
      {"lead then ascii", "\xC3" "A", 0},
      {"bad after good", "\xC3\xA9\xC3", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InvalidUtf8Offset(c.text), c.offset) << c.name;
    EXPECT_EQ(IsValidUtf8(c.text), !c.offset) << c.name;
  }
}

TEST(Utf8Validation, RequireNamesTheArgumentAndTheOffset) {
  EXPECT_NO_THROW(RequireValidUtf8("h\xC3\xA9llo", "message"));
  try {
    RequireValidUtf8("caf\xE9!", "message");
    FAIL() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "message: invalid UTF-8 at byte 3");
  }
}

TEST(EncodeText, SmallestCharsetAndWireBytes) {
  const struct {
    const char* name;
    std::string utf8;
    std::uint16_t charset;
    std::string wire;
  } cases[] = {
      {"empty", "", kCharsetAscii, ""},
      {"ascii", "hi <b>bob</b>", kCharsetAscii, "hi <b>bob</b>"},
      {"ascii controls", "a\r\n\tb\x7F", kCharsetAscii, "a\r\n\tb\x7F"},
      {"latin-1", "h\xC3\xA9llo \xC3\xBF", kCharsetLatin1, Hex("68 E9 6C 6C 6F 20 FF")},
      {"latin-1 edge A0", "\xC2\xA0", kCharsetLatin1, Hex("A0")},
      // A C1 control would be read back as Windows-1252 under 0x0003.
      {"C1 control", "\xC2\x80\xC3\xA9", kCharsetUcs2, Hex("00 80 00 E9")},
      {"bmp", "h\xC3\xA9 \xE2\x9C\x93", kCharsetUcs2, Hex("00 68 00 E9 00 20 27 13")},
      {"bmp edge FFFF", "\xEF\xBF\xBF", kCharsetUcs2, Hex("FF FF")},
      {"euro", "\xE2\x82\xAC", kCharsetUcs2, Hex("20 AC")},
      {"astral", "\xF0\x9F\x98\x80", kCharsetUcs2, Hex("D8 3D DE 00")},
      {"astral edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", kCharsetUcs2, Hex("D8 00 DC 00 DB FF DF FF")},
      {"mixed", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80", kCharsetUcs2,
       Hex("00 68 00 E9 00 6C 00 6C 00 6F 00 20 27 13 00 20 D8 3D DE 00")},
  };
  for (const auto& c : cases) {
    const EncodedText e = EncodeText(c.utf8);
    EXPECT_EQ(e.charset, c.charset) << c.name;
    EXPECT_EQ(BinToHex(e.bytes), BinToHex(c.wire)) << c.name;
    // The wire bytes read back give the text again.
    EXPECT_EQ(DecodeText(e.bytes, e.charset), c.utf8) << c.name;
    std::string appended = "pre";
    EXPECT_EQ(AppendEncodedText(c.utf8, appended), c.charset) << c.name;
    EXPECT_EQ(appended, "pre" + c.wire) << c.name;
  }
}

TEST(EncodeText, InvalidUtf8IsRefusedAndNothingIsWritten) {
  const struct {
    const char* name;
    std::string utf8;
    const char* message;
  } cases[] = {
      {"overlong", "a\xC0\x80", "text: invalid UTF-8 at byte 1"},
      {"lone continuation", "\x80", "text: invalid UTF-8 at byte 0"},
      {"surrogate code point", "x\xE2\x9C\x93\xED\xB2\x80", "text: invalid UTF-8 at byte 4"},
      {"truncated", "\xE2\x9C\x93\xF0\x9F\x98", "text: invalid UTF-8 at byte 3"},
      {"above U+10FFFF", "\xF7\xBF\xBF\xBF", "text: invalid UTF-8 at byte 0"},
  };
  for (const auto& c : cases) {
    try {
      (void)EncodeText(c.utf8);
      ADD_FAILURE() << c.name << ": no throw";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    std::string out = "kept";
    EXPECT_THROW(AppendEncodedText(c.utf8, out), std::invalid_argument) << c.name;
    EXPECT_EQ(out, "kept") << c.name;
  }
}

TEST(DecodeText, EachCharsetToUtf8) {
  const struct {
    const char* name;
    std::string wire;
    std::uint16_t charset;
    std::string utf8;
  } cases[] = {
      {"ascii", "hello", 0x0000, "hello"},
      {"ascii mislabelled utf-8", "h\xC3\xA9llo \xE2\x9C\x93", 0x0000, "h\xC3\xA9llo \xE2\x9C\x93"},
      {"ascii mislabelled latin-1", Hex("63 61 66 E9"), 0x0000, "caf\xC3\xA9"},
      {"ascii mislabelled cp1252", Hex("93 71 94 20 80 35"), 0x0000, "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC" "5"},
      // One bad sequence makes the whole text Windows-1252, the valid-looking pair included.
      {"ascii mixed utf-8 and latin-1", Hex("C3 A9 20 E9"), 0x0000, "\xC3\x83\xC2\xA9 \xC3\xA9"},
      {"ascii undefined cp1252 bytes", Hex("81 8D 8F 90 9D"), 0x0000, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"latin-1", Hex("63 61 66 E9 20 FF"), 0x0003, "caf\xC3\xA9 \xC3\xBF"},
      {"latin-1 80..9F as cp1252", Hex("80 85 99 9F"), 0x0003, "\xE2\x82\xAC\xE2\x80\xA6\xE2\x84\xA2\xC5\xB8"},
      // Valid UTF-8 under 0x0003 is still Latin-1: the label is believed.
      {"latin-1 is not guessed", Hex("C3 A9"), 0x0003, "\xC3\x83\xC2\xA9"},
      {"ucs-2", Hex("00 68 00 E9 27 13"), 0x0002, "h\xC3\xA9\xE2\x9C\x93"},
      {"ucs-2 surrogate pair", Hex("D8 3D DE 00 00 21"), 0x0002, "\xF0\x9F\x98\x80!"},
      {"ucs-2 unpaired high", Hex("D8 3D 00 41"), 0x0002, "\xEF\xBF\xBD" "A"},
      {"ucs-2 unpaired high at end", Hex("00 41 DB FF"), 0x0002, "A\xEF\xBF\xBD"},
      {"ucs-2 two highs then low", Hex("D8 3D D8 3D DE 00"), 0x0002, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"ucs-2 unpaired low", Hex("DE 00 00 41"), 0x0002, "\xEF\xBF\xBD" "A"},
      {"ucs-2 odd length", Hex("00 41 00"), 0x0002, "A\xEF\xBF\xBD"},
      {"ucs-2 one byte", Hex("41"), 0x0002, "\xEF\xBF\xBD"},
      {"ucs-2 nul kept", Hex("00 00 00 41"), 0x0002, std::string("\0A", 2)},
      {"unknown charset as ascii", "plain", 0x0007, "plain"},
      {"unknown charset mislabelled latin-1", Hex("E9"), 0xFFFF, "\xC3\xA9"},
      {"unknown charset utf-8", "\xE2\x9C\x93", 0x0001, "\xE2\x9C\x93"},
      {"empty ucs-2", "", 0x0002, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BinToHex(DecodeText(c.wire, c.charset)), BinToHex(c.utf8)) << c.name;
    EXPECT_TRUE(IsValidUtf8(DecodeText(c.wire, c.charset))) << c.name;
    std::string out = "[";
    DecodeTextAppend(c.wire, c.charset, out);
    EXPECT_EQ(out, "[" + c.utf8) << c.name;
  }
}

TEST(DecodeText, NamedUtf8ReplacesEachIllFormedPart) {
  const struct {
    std::string wire;
    std::string utf8;
  } cases[] = {
      {"ok \xE2\x9C\x93", "ok \xE2\x9C\x93"},
      {"a\xE2\x9C" "b", "a\xEF\xBF\xBD" "b"},         // truncated sequence: one U+FFFD
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(BinToHex(DecodeText(c.wire, TextCharset::Utf8)), BinToHex(c.utf8)) << BinToHex(c.wire);
}

TEST(DecodeText, AppendsWithoutAllocatingOnceGrown) {
  std::string out;
  out.reserve(256);
  const char* const storage = out.data();
  for (int i = 0; i < 3; ++i) {
    out.clear();
    DecodeTextAppend("hello there", kCharsetAscii, out);
    DecodeTextAppend(Hex("00 68 00 E9 D8 3D DE 00"), kCharsetUcs2, out);
    DecodeTextAppend(Hex("E9"), kCharsetLatin1, out);
  }
  EXPECT_EQ(out, "hello thereh\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_EQ(out.data(), storage);
}

TEST(CharsetNames, LabelsSentAndNamesRead) {
  EXPECT_EQ(ChatCharsetName(kCharsetAscii), "us-ascii");
  EXPECT_EQ(ChatCharsetName(kCharsetLatin1), "iso-8859-1");
  EXPECT_EQ(ChatCharsetName(kCharsetUcs2), "unicode-2-0");
  EXPECT_EQ(ChatCharsetName(TextCharset::Utf8), "utf-8");
  // Byte-identical with what the engine has always sent for ASCII.
  EXPECT_EQ(AwayTypeText(kCharsetAscii), "text/aolrtf; charset=\"us-ascii\"");
  EXPECT_EQ(AwayTypeText(kCharsetAscii).size(), 31u);
  EXPECT_EQ(BinToHex(ProfileTypeText(kCharsetAscii)),
            "74 65 78 74 2F 78 2D 61 6F 6C 72 74 66 3B 20 63 68 61 72 73 65 74 3D 22 75 73 2D 61 73 63 69 69 22");
  EXPECT_EQ(AwayTypeText(kCharsetUcs2), "text/aolrtf; charset=\"unicode-2-0\"");
  EXPECT_EQ(ProfileTypeText(kCharsetLatin1), "text/x-aolrtf; charset=\"iso-8859-1\"");

  EXPECT_EQ(CharsetWord(TextCharset::Ascii), 0x0000);
  EXPECT_EQ(CharsetWord(TextCharset::Latin1), 0x0003);
  EXPECT_EQ(CharsetWord(TextCharset::Ucs2), 0x0002);
  EXPECT_EQ(CharsetFromWord(0x0002), TextCharset::Ucs2);
  EXPECT_EQ(CharsetFromWord(0x0003), TextCharset::Latin1);
  EXPECT_EQ(CharsetFromWord(0x0001), TextCharset::Ascii);

  const struct {
    const char* name;
    TextCharset charset;
  } names[] = {
      {"us-ascii", TextCharset::Ascii},      {"US-ASCII", TextCharset::Ascii},     {"unicode-2-0", TextCharset::Ucs2},
      {"Unicode-2-0", TextCharset::Ucs2},    {" iso-8859-1 ", TextCharset::Latin1}, {"ISO-8859-1", TextCharset::Latin1},
      {"utf-8", TextCharset::Utf8},          {"UTF-8", TextCharset::Utf8},         {"", TextCharset::Ascii},
      {"klingon", TextCharset::Ascii},       {"unicode-2-0x", TextCharset::Ascii},
  };
  for (const auto& n : names) EXPECT_EQ(CharsetFromName(n.name), n.charset) << '"' << n.name << '"';

  const struct {
    const char* text;
    TextCharset charset;
  } types[] = {
      {"text/aolrtf; charset=\"us-ascii\"", TextCharset::Ascii},
      {"text/aolrtf; charset=\"unicode-2-0\"", TextCharset::Ucs2},
      {"text/x-aolrtf; CHARSET=\"ISO-8859-1\"", TextCharset::Latin1},
      {"text/aolrtf; charset = utf-8; lang=en", TextCharset::Utf8},
      {"text/aolrtf; charset='unicode-2-0'", TextCharset::Ucs2},
      {"text/aolrtf; charset=\"unicode-2-0", TextCharset::Ucs2},  // quote never closed
      {"text/aolrtf", TextCharset::Ascii},
      {"text/aolrtf; charset", TextCharset::Ascii},
      {"text/aolrtf; charset=", TextCharset::Ascii},
      {"", TextCharset::Ascii},
  };
  for (const auto& t : types) EXPECT_EQ(CharsetFromTypeText(t.text), t.charset) << t.text;
}

}  // namespace
}  // namespace tolvane::codec
