// Text charsets on the wire, to and from UTF-8.
//
// The host speaks UTF-8.  On the wire a text carries a charset: the word
// before the text of a message fragment and the encoding field of a
// direct-IM header (0x0000 ASCII, 0x0002 UCS-2BE, 0x0003 ISO-8859-1), the
// charset TLV of a chat message ("us-ascii", "unicode-2-0", "iso-8859-1"),
// or the charset parameter of an away message's or a profile's type text.
//
// Sending: EncodeText picks the smallest charset that holds the text and
// gives its bytes; ChatCharsetName, AwayTypeText and ProfileTypeText give
// the labels the other places carry.
// Receiving: DecodeTextAppend turns the bytes of any of these charsets into
// UTF-8, appending to a string the caller keeps (no allocation once that
// string has grown to fit).  Bad bytes never throw there: they become
// U+FFFD, or are read as Windows-1252 where senders mean that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::codec {

// The charset words of message fragments and direct-IM headers.
inline constexpr std::uint16_t kCharsetAscii = 0x0000;
inline constexpr std::uint16_t kCharsetUcs2 = 0x0002;
inline constexpr std::uint16_t kCharsetLatin1 = 0x0003;

// How a text's bytes are read.  Utf8 is only ever named (a chat charset TLV
// or a type text saying "utf-8"); no charset word stands for it.
enum class TextCharset : std::uint8_t { Ascii, Latin1, Ucs2, Utf8 };

// ---- UTF-8 validation --------------------------------------------------

// The 0-based offset of the first byte that does not start or continue a
// well-formed UTF-8 sequence (overlong forms, surrogates U+D800..U+DFFF,
// values above U+10FFFF, a lead byte without its continuations and a lone
// continuation byte are all ill-formed); nullopt when the whole text is
// well-formed.  A sequence cut short counts at its lead byte.
std::optional<std::size_t> InvalidUtf8Offset(std::string_view text) noexcept;
inline bool IsValidUtf8(std::string_view text) noexcept { return !InvalidUtf8Offset(text); }

// The length (1 to 4) of the well-formed UTF-8 sequence text starts with,
// its value in codePoint; 0 when text is empty or starts ill-formed.
std::size_t ReadUtf8(std::string_view text, char32_t& codePoint) noexcept;

// Throws std::invalid_argument("WHAT: invalid UTF-8 at byte N") when text
// is not well-formed UTF-8; what names the argument ("text", "message"...).
void RequireValidUtf8(std::string_view text, std::string_view what);

// ---- Outgoing ----------------------------------------------------------

// The smallest charset that holds a UTF-8 text: Ascii when every character
// is below U+0080, Latin1 when every one is at most U+00FF, else Ucs2.  The
// C1 controls U+0080..U+009F count as beyond Latin-1: receivers read those
// bytes under ISO-8859-1 as Windows-1252.
// Throws the std::invalid_argument of RequireValidUtf8(text, "text").
TextCharset SmallestCharset(std::string_view utf8);

struct EncodedText {
  std::uint16_t charset = kCharsetAscii;  // the charset word
  std::string bytes;                      // the text in that charset
};

// A UTF-8 text in its smallest charset: ASCII bytes unchanged, ISO-8859-1
// one byte a character, or UTF-16BE with a surrogate pair for every
// character beyond U+FFFF.  Throws the std::invalid_argument of
// RequireValidUtf8(utf8, "text"); nothing is produced then.
EncodedText EncodeText(std::string_view utf8);

// The same, appending the bytes to out; returns the charset word.  On a
// throw out is left as it was.
std::uint16_t AppendEncodedText(std::string_view utf8, std::string& out);

// The charset word of a charset, and back (an unknown word reads as Ascii).
// Utf8 has no word of its own and gives kCharsetAscii.
std::uint16_t CharsetWord(TextCharset charset) noexcept;
TextCharset CharsetFromWord(std::uint16_t word) noexcept;

// The name a chat message's charset TLV carries: "us-ascii",
// "iso-8859-1", "unicode-2-0" (for the word) or "utf-8".
std::string_view ChatCharsetName(TextCharset charset) noexcept;
std::string_view ChatCharsetName(std::uint16_t word) noexcept;

// The type texts of an away message (TLV 0x0003 of 02,04) and of a profile
// (TLV 0x0001): text/aolrtf; charset="us-ascii" and
// text/x-aolrtf; charset="us-ascii", with the name of ChatCharsetName.
std::string AwayTypeText(std::uint16_t word);
std::string ProfileTypeText(std::uint16_t word);

// ---- Incoming ----------------------------------------------------------

// The charset a name stands for, without regard to letter case and to
// blanks around it: "us-ascii" (also "ascii"), "iso-8859-1" (also
// "latin1", "windows-1252"), "unicode-2-0" (also "utf-16be", "ucs-2"),
// "utf-8" (also "utf8").  Anything else reads as Ascii.
TextCharset CharsetFromName(std::string_view name) noexcept;

// The charset of a type text such as text/aolrtf; charset="unicode-2-0":
// the value of its charset parameter (quoted or not, found without regard
// to letter case), read by CharsetFromName.  No parameter: Ascii.
TextCharset CharsetFromTypeText(std::string_view typeText) noexcept;

// Appends to out the UTF-8 form of bytes read in charset:
// - Ascii: bytes below 0x80 as they are; when some byte is above 0x7F the
//   whole text is taken as UTF-8 if it is well-formed UTF-8, else byte by
//   byte as Windows-1252 (old clients put Latin-1 under this label, some
//   new ones UTF-8);
// - Latin1: ISO-8859-1, with 0x80..0x9F read as Windows-1252;
// - Ucs2: UTF-16BE; an unpaired surrogate, or an odd last byte, becomes
//   U+FFFD;
// - Utf8: each ill-formed part (its maximal subpart) becomes U+FFFD.
// The five bytes Windows-1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D)
// become the C1 controls of the same value.  Never throws but bad_alloc.
void DecodeTextAppend(std::string_view bytes, TextCharset charset, std::string& out);
inline void DecodeTextAppend(std::string_view bytes, std::uint16_t word, std::string& out) {
  DecodeTextAppend(bytes, CharsetFromWord(word), out);
}

// The same into a new string.
std::string DecodeText(std::string_view bytes, TextCharset charset);
inline std::string DecodeText(std::string_view bytes, std::uint16_t word) {
  return DecodeText(bytes, CharsetFromWord(word));
}

// The character a Windows-1252 byte stands for (the five bytes it leaves
// undefined, 0x81 0x8D 0x8F 0x90 0x9D, stand for the C1 controls of the
// same value).
char32_t Windows1252CodePoint(unsigned char byte) noexcept;

// Appends the UTF-8 form of one code point (at most U+10FFFF; surrogates
// and larger values are written as U+FFFD).
void AppendUtf8(char32_t codePoint, std::string& out);

}  // namespace tolvane::codec
