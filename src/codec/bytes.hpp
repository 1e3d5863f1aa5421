// Conversions between byte strings and the text forms packet builders use,
// big-endian numbers and length prefixes.  A byte string is a std::string
// holding one byte per char.  Every routine is pure.
//
// Failures throw: std::invalid_argument for a token that is not a number,
// std::out_of_range for a value that does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::codec {

// "0a FF 7" -> 0A FF 07.  Tokens are split at every single blank; an empty
// token (two blanks, leading or trailing blank) is an error.  Empty input
// gives an empty result.
std::string HexToBin(std::string_view hexList);
// "0 1 0 3" -> 00 01 00 03, same token rules, decimal.
std::string DecToBin(std::string_view decList);
// 0A 00 FF -> "0A 00 FF" (upper case, single blanks, none at the ends).
std::string BinToHex(std::string_view bytes);
// 00 0A FF -> "0 10 255".
std::string BinToDec(std::string_view bytes);

// 0..65535 -> 2 bytes big-endian; anything else throws std::out_of_range.
std::string IntToWord(long long n);
// First two bytes big-endian; missing bytes count as 0 (01 -> 256).
int WordToInt(std::string_view s);
// 0..4294967295 -> 4 bytes big-endian; -65535..-1 -> 00 00 and the word
// n + 65536 (-60 -> 00 00 FF C4); anything else throws std::out_of_range.
std::string NumToDWord(long long n);
// First four bytes big-endian, missing bytes count as 0.
std::uint32_t DWordToNum(std::string_view s);

// One length byte, then s; throws std::out_of_range when s exceeds 255 bytes.
std::string PrefixByteLen(std::string_view s);
// Length word, then s; throws std::out_of_range when s exceeds 65535 bytes.
std::string PrefixWordLen(std::string_view s);


// "127.0.0.1" -> 7F 00 00 01; any number of parts; an empty part or a part
// over 255 throws.
std::string IPToBin(std::string_view dotted);
// 7F 00 00 01 -> "127.0.0.1" (any length).
std::string BinToIP(std::string_view bytes);
// "09461341-4C7F-11D1-8222-444553540000" -> its 16 bytes in written order.
std::string GuidToBin(std::string_view guidText);

// s followed by zero bytes up to length n; throws std::out_of_range when n
// is smaller than s.
std::string PadWithNuls(std::string_view s, std::size_t n);
// s between two double-quote characters.
std::string QuoteString(std::string_view s);

// Convenience for readers of binary data in tests and builders.
std::string Byte(unsigned value);

}  // namespace tolvane::codec
