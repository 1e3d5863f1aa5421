/*
 * Converts text between UTF-8 and the charsets used in messages, and maps charset words, names and
 * type texts to TextCharset. Outgoing text goes through AppendEncodedText, which validates it,
 * encodes it in the smallest charset that holds it and returns that charset's word. Incoming bytes
 * go through DecodeTextAppend with a charset the caller has looked up. Both directions use
 * AsciiPrefix to pass over plain runs and ScanUtf8 to judge the sequence that ends one. Ill-formed
 * UTF-8 throws on the way out, while decoding does not reject its input and falls back to
 * Windows-1252 or U+FFFD.
 */
#include "codec/charset.hpp"

#include <array>
#include <cstring>
#include <stdexcept>

namespace tolvane::codec {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 for 0x80..0x9F; the five undefined bytes stay C1 controls.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Where char is signed, bytes from 0x80 up are negative and would pass a test such as "below
// 0x80"; the range tests and shifts here rely on this cast.
inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }

// Number of leading bytes below 0x80: 32 at a time, then 8, then one.
std::size_t AsciiPrefix(const char* p, std::size_t n) noexcept {
  // The top bit of each of the eight bytes. A masked word tells only whether a high byte is
  // present, not where, so the machine's byte order does not matter.
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    // The text may start at any address, so the words are copied out rather than read through a
    // cast pointer.
    std::memcpy(w, p + i, 32);
    // Breaking leaves i at the start of the block, and the narrower loops then find the exact
    // place. With the first high byte at 35 of 40, this loop passes 32 bytes, the next one stops
    // at once, and the last steps from 32 to 35.
    if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & kHigh) break;
  }
  while (i < n && U8(p[i]) < 0x80) ++i;
  return i;
}

// One UTF-8 sequence at p (p < end).  A well-formed one: its length, and
// its value in cp.  An ill-formed one: minus the length of its maximal
// subpart (at least 1), the bytes to replace by one U+FFFD.
int ScanUtf8(const char* p, const char* end, char32_t& cp) noexcept {
  const unsigned char b0 = U8(p[0]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  int length;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // overlong below U+0800
    else if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // overlong below U+10000
    else if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return -1;  // continuation byte, C0, C1 or F5..FF
  }
  // A failure at byte k reports only the k bytes before it, so the offending byte is scanned again
  // as a possible start. E2 82 41 returns -2: one U+FFFD replaces E2 82 and the 41 survives as
  // "A".
  for (int k = 1; k < length; ++k) {
    if (p + k >= end) return -k;
    const unsigned char b = U8(p[k]);
    if (b < lo || b > hi) return -k;
    // The narrowed range holds for the second byte only; later continuation bytes may be anything
    // in 80..BF.
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return length;
}

void AppendWindows1252(unsigned char b, std::string& out) {
  if (b < 0x80) out.push_back(static_cast<char>(b));
  else AppendUtf8(Windows1252CodePoint(b), out);
}

void DecodeUtf8Lenient(const char* p, const char* end, std::string& out) {
  while (p < end) {
    const std::size_t ascii = AsciiPrefix(p, static_cast<std::size_t>(end - p));
    out.append(p, ascii);
    p += ascii;
    // ScanUtf8 reads its first byte without a test, so it must not be called at the end of the
    // text.
    if (p == end) break;
    char32_t cp;
    const int n = ScanUtf8(p, end, cp);
    if (n > 0) {
      // A well-formed sequence is copied as it stands; cp is needed only by the scan. The scan
      // never returns 0, so each pass moves p forward.
      out.append(p, static_cast<std::size_t>(n));
      p += n;
    } else {
      AppendUtf8(kReplacement, out);
      p += -n;
    }
  }
}

// UTF-16BE to UTF-8 through a small buffer on the stack, handed to out in
// pieces: one append per few hundred characters rather than one each.  (The
// write position is a local so that the stores through it, being char
// stores, do not make the compiler reload it after each one.)
void DecodeUtf16Be(const char* p, const char* end, std::string& out) {
  char buffer[512];
  char* q = buffer;
  while (end - p >= 2) {
    // Makes room for the longest output of one pass, a four-byte sequence, so the stores below
    // need no tests of their own.
    if (q > buffer + sizeof buffer - 4) {
      out.append(buffer, static_cast<std::size_t>(q - buffer));
      q = buffer;
    }
    char32_t cp = static_cast<char16_t>((U8(p[0]) << 8) | U8(p[1]));
    p += 2;
    if (cp < 0x80) {
      *q++ = static_cast<char>(cp);
      continue;
    }
    if (cp < 0x800) {
      *q++ = static_cast<char>(0xC0 | (cp >> 6));
      *q++ = static_cast<char>(0x80 | (cp & 0x3F));
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      char32_t low = 0;
      // low stays 0, which fails the range test below, when the first unit is itself a low
      // surrogate or no full unit follows.
      if (cp <= 0xDBFF && end - p >= 2) low = static_cast<char16_t>((U8(p[0]) << 8) | U8(p[1]));
      // The second unit is consumed only when it completes a pair: D83D DE00 gives U+1F600, while
      // D83D 0041 gives U+FFFD and then "A".
      if (low >= 0xDC00 && low <= 0xDFFF) {
        p += 2;
        cp = 0x10000 + (((cp - 0xD800) << 10) | (low - 0xDC00));
        *q++ = static_cast<char>(0xF0 | (cp >> 18));
        *q++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *q++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *q++ = static_cast<char>(0x80 | (cp & 0x3F));
        continue;
      }
      cp = kReplacement;  // a high surrogate without its low half, or a lone low one
    }
    *q++ = static_cast<char>(0xE0 | (cp >> 12));
    *q++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *q++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.append(buffer, static_cast<std::size_t>(q - buffer));
  if (p != end) AppendUtf8(kReplacement, out);  // odd last byte
}

// Folds ASCII letters only and ignores the locale, which is enough for the charset names and the
// keyword compared here.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The word is turned into a charset before it is named, so an unknown word is written as us-ascii.
std::string TypeText(std::string_view type, std::uint16_t word) {
  std::string out(type);
  out += "; charset=\"";
  out += ChatCharsetName(word);
  out += '"';
  return out;
}

}  // namespace

std::optional<std::size_t> InvalidUtf8Offset(std::string_view text) noexcept {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    p += AsciiPrefix(p, static_cast<std::size_t>(end - p));
    if (p == end) break;
    char32_t cp;
    const int n = ScanUtf8(p, end, cp);
    // This is the offset of the sequence's first byte, not of the byte that broke it: for 41 E2 82
    // 42 it is 1.
    if (n < 0) return static_cast<std::size_t>(p - begin);
    p += n;
  }
  return std::nullopt;
}

// Returns 0 both for empty text and for an ill-formed start. In the second case codePoint may have
// been changed, so it has a meaning only when the result is not 0.
std::size_t ReadUtf8(std::string_view text, char32_t& codePoint) noexcept {
  if (text.empty()) return 0;
  const int n = ScanUtf8(text.data(), text.data() + text.size(), codePoint);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void RequireValidUtf8(std::string_view text, std::string_view what) {
  if (const auto at = InvalidUtf8Offset(text))
    throw std::invalid_argument(std::string(what) + ": invalid UTF-8 at byte " + std::to_string(*at));
}

// The result only ever widens, from Ascii to Latin1 to Ucs2. The scan goes on after Ucs2 is
// reached, because callers rely on the whole text having been validated.
TextCharset SmallestCharset(std::string_view utf8) {
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  TextCharset result = TextCharset::Ascii;
  while (p < end) {
    p += AsciiPrefix(p, static_cast<std::size_t>(end - p));
    if (p == end) break;
    char32_t cp;
    const int n = ScanUtf8(p, end, cp);
    // Scans again from the start to put the offset in the message. It meets the same bad sequence
    // and throws, so the step below never sees a negative n.
    if (n < 0) RequireValidUtf8(utf8, "text");  // throws
    p += n;
    // 0x80..0x9F under ISO-8859-1 is read as Windows-1252 (as senders mean
    // it), so the C1 controls go as UCS-2 to arrive as they are.
    if (cp > 0xFF || cp < 0xA0) result = TextCharset::Ucs2;
    else if (result == TextCharset::Ascii) result = TextCharset::Latin1;
  }
  return result;
}

std::uint16_t AppendEncodedText(std::string_view utf8, std::string& out) {
  // Runs before out is touched, so invalid text leaves out unchanged. It is also why the loops
  // below add ScanUtf8's result to p without testing its sign.
  const TextCharset charset = SmallestCharset(utf8);  // validates first
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  switch (charset) {
    case TextCharset::Ascii:
    // SmallestCharset does not return Utf8; the label completes the switch.
    case TextCharset::Utf8:
      out.append(utf8);
      break;
    case TextCharset::Latin1:
      out.reserve(out.size() + utf8.size());
      while (p < end) {
        char32_t cp;
        p += ScanUtf8(p, end, cp);
        // Fits one byte, since Latin1 is chosen only when no character is above 0xFF.
        out.push_back(static_cast<char>(cp));
      }
      break;
    case TextCharset::Ucs2:
      // An upper bound: a one-byte character becomes two bytes, and the longer sequences grow by
      // less or not at all.
      out.reserve(out.size() + 2 * utf8.size());
      while (p < end) {
        char32_t cp;
        p += ScanUtf8(p, end, cp);
        auto unit = [&out](char32_t u) {
          out.push_back(static_cast<char>(u >> 8));
          out.push_back(static_cast<char>(u & 0xFF));
        };
        if (cp < 0x10000) {
          unit(cp);
        } else {
          // Splits the 20 bits above 0x10000 into a surrogate pair: U+1F600 leaves 0xF600, whose
          // upper ten bits give D83D and lower ten DE00.
          unit(0xD800 + ((cp - 0x10000) >> 10));
          unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
      }
      break;
  }
  return CharsetWord(charset);
}

EncodedText EncodeText(std::string_view utf8) {
  EncodedText result;
  result.charset = AppendEncodedText(utf8, result.bytes);
  return result;
}

std::uint16_t CharsetWord(TextCharset charset) noexcept {
  switch (charset) {
    case TextCharset::Latin1: return kCharsetLatin1;
    case TextCharset::Ucs2: return kCharsetUcs2;
    case TextCharset::Ascii:
    // UTF-8 shares the ASCII word. Text sent that way still decodes correctly, because the Ascii
    // case of DecodeTextAppend accepts valid UTF-8.
    case TextCharset::Utf8: break;
  }
  return kCharsetAscii;
}

TextCharset CharsetFromWord(std::uint16_t word) noexcept {
  switch (word) {
    case kCharsetLatin1: return TextCharset::Latin1;
    case kCharsetUcs2: return TextCharset::Ucs2;
    default: return TextCharset::Ascii;
  }
}

std::string_view ChatCharsetName(TextCharset charset) noexcept {
  switch (charset) {
    case TextCharset::Latin1: return "iso-8859-1";
    case TextCharset::Ucs2: return "unicode-2-0";
    case TextCharset::Utf8: return "utf-8";
    case TextCharset::Ascii: break;
  }
  return "us-ascii";
}

std::string_view ChatCharsetName(std::uint16_t word) noexcept { return ChatCharsetName(CharsetFromWord(word)); }

std::string AwayTypeText(std::uint16_t word) { return TypeText("text/aolrtf", word); }
std::string ProfileTypeText(std::uint16_t word) { return TypeText("text/x-aolrtf", word); }

// The whole trimmed name must match, in either case. Names not listed, the empty one and
// "us-ascii" among them, end as Ascii, so the names ChatCharsetName writes all read back as their
// own charset.
TextCharset CharsetFromName(std::string_view name) noexcept {
  name = Trim(name);
  for (std::string_view n : {"iso-8859-1", "latin1", "iso8859-1", "windows-1252"})
    if (EqualNoCase(name, n)) return TextCharset::Latin1;
  for (std::string_view n : {"unicode-2-0", "utf-16be", "utf-16", "ucs-2"})
    if (EqualNoCase(name, n)) return TextCharset::Ucs2;
  for (std::string_view n : {"utf-8", "utf8"})
    if (EqualNoCase(name, n)) return TextCharset::Utf8;
  return TextCharset::Ascii;
}

// Takes the value of the first "charset" that is followed by "=", with blanks allowed around the
// sign; other occurrences of the word are passed over. The type text before it is not checked.
TextCharset CharsetFromTypeText(std::string_view typeText) noexcept {
  constexpr std::string_view kKey = "charset";
  for (std::size_t i = 0; i + kKey.size() <= typeText.size(); ++i) {
    if (!EqualNoCase(typeText.substr(i, kKey.size()), kKey)) continue;
    std::size_t j = i + kKey.size();
    while (j < typeText.size() && IsBlank(typeText[j])) ++j;
    if (j >= typeText.size() || typeText[j] != '=') continue;
    ++j;
    while (j < typeText.size() && IsBlank(typeText[j])) ++j;
    std::size_t k = j;
    if (k < typeText.size() && (typeText[k] == '"' || typeText[k] == '\'')) {
      const char quote = typeText[k];
      // Moves past the opening quote, so that j up to k covers the name without its quotes.
      ++j;
      k = typeText.find(quote, j);
      // An unclosed quote takes the rest of the text as the name.
      if (k == std::string_view::npos) k = typeText.size();
    } else {
      while (k < typeText.size() && typeText[k] != ';' && !IsBlank(typeText[k])) ++k;
    }
    // The first value found decides, even when its name is unknown and gives Ascii.
    return CharsetFromName(typeText.substr(j, k - j));
  }
  return TextCharset::Ascii;
}

// Adds to out without clearing it, so the caller can gather several pieces in one string.
void DecodeTextAppend(std::string_view bytes, TextCharset charset, std::string& out) {
  const char* const p = bytes.data();
  const char* const end = p + bytes.size();
  switch (charset) {
    case TextCharset::Ucs2:
      DecodeUtf16Be(p, end, out);
      return;
    case TextCharset::Utf8:
      DecodeUtf8Lenient(p, end, out);
      return;
    // Bytes labelled ASCII may hold more than that, so they are kept if they are valid UTF-8 and
    // otherwise read as Windows-1252. 63 61 66 C3 A9 is copied unchanged, while 63 61 66 E9
    // becomes those same five bytes. A single ill-formed sequence switches everything after the
    // ASCII prefix to Windows-1252.
    case TextCharset::Ascii: {
      const std::size_t ascii = AsciiPrefix(p, bytes.size());
      // The prefix is valid UTF-8 by itself, so checking from the first high byte settles the
      // whole text.
      if (ascii == bytes.size() || IsValidUtf8(bytes.substr(ascii))) {
        out.append(bytes);
        return;
      }
      out.append(p, ascii);
      for (std::size_t i = ascii; i < bytes.size(); ++i) AppendWindows1252(U8(p[i]), out);
      return;
    }
    // Unlike Ascii, this never tries UTF-8: C3 A9 becomes two characters, U+00C3 and U+00A9.
    case TextCharset::Latin1: {
      std::size_t i = 0;
      while (i < bytes.size()) {
        const std::size_t ascii = AsciiPrefix(p + i, bytes.size() - i);
        out.append(p + i, ascii);
        i += ascii;
        // The prefix ended either at the end of the text or at a high byte, so this takes one high
        // byte before the next run.
        if (i < bytes.size()) AppendWindows1252(U8(p[i++]), out);
      }
      return;
    }
  }
}

std::string DecodeText(std::string_view bytes, TextCharset charset) {
  std::string out;
  DecodeTextAppend(bytes, charset, out);
  return out;
}

char32_t Windows1252CodePoint(unsigned char byte) noexcept {
  // Outside 0x80..0x9F the byte is its own code point; inside, the subtraction gives an index of
  // 0..31.
  return (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : byte;
}

void AppendUtf8(char32_t cp, std::string& out) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form. Replacing them before a length
  // is chosen keeps the appended bytes well-formed whatever the caller passes.
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
  if (cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

}  // namespace tolvane::codec
