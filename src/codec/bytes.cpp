/*
 * Turns byte strings into blank-separated number text and back, and builds big-endian numbers and
 * length-prefixed strings. Number lists are parsed by ListToBin, which cuts the tokens and leaves
 * digit and range checks to TokenByte; IPToBin reaches it through DecToBin, while GuidToBin hands
 * its digit pairs to TokenByte directly. PrefixWordLen and the negative range of NumToDWord are
 * built on IntToWord. The only shared data is a constant digit table, so calls need no order, and
 * a failure throws before a partial result is returned.
 */
#include "codec/bytes.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tolvane::codec {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one token as a number in base 16 or 10; any number of digits, but the
// value must stay within 0..255.
unsigned char TokenByte(std::string_view token, int base, const char* routine) {
  // The digit loop would not run for an empty token, which would then pass as the value 0.
  if (token.empty()) {
    throw std::invalid_argument(std::string(routine) + ": empty token");
  }
  unsigned value = 0;
  for (char c : token) {
    int d = base == 16 ? HexDigit(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
    if (d < 0) {
      throw std::invalid_argument(std::string(routine) + ": not a number: \"" +
                                  std::string(token) + "\"");
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Tested after each digit, so value is at most 255 before the next multiplication and cannot
    // overflow however long the token is. "256" in base 10 goes 2, 25, 256 and throws; "0007"
    // gives 7.
    if (value > 255) {
      throw std::out_of_range(std::string(routine) + ": value above 255: \"" +
                              std::string(token) + "\"");
    }
  }
  return static_cast<unsigned char>(value);
}

std::string ListToBin(std::string_view list, int base, const char* routine) {
  std::string out;
  if (list.empty()) return out;
  // The shortest token is one digit and a blank, so this covers the largest possible result: "1 2"
  // has 3 characters and reserves 2 bytes.
  out.reserve(list.size() / 2 + 1);
  std::size_t start = 0;
  // The loop ends only after a token with no blank behind it. A trailing blank therefore causes
  // one more pass with an empty token, which TokenByte rejects.
  for (;;) {
    std::size_t blank = list.find(' ', start);
    std::string_view token =
        list.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    out.push_back(static_cast<char>(TokenByte(token, base, routine)));
    // (The original yields to the host's event loop here; nothing to do.)
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out;
}

const char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

std::string HexToBin(std::string_view hexList) { return ListToBin(hexList, 16, "HexToBin"); }

std::string DecToBin(std::string_view decList) { return ListToBin(decList, 10, "DecToBin"); }

std::string BinToHex(std::string_view bytes) {
  std::string out;
  if (bytes.empty()) return out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the unsigned type, a byte from 0x80 up could be negative where char is signed, and
    // the shift below would give a negative table index.
    auto b = static_cast<unsigned char>(bytes[i]);
    if (i != 0) out.push_back(' ');
    out.push_back(kHexUpper[b >> 4]);
    out.push_back(kHexUpper[b & 0x0F]);
  }
  return out;
}

std::string BinToDec(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out.push_back(' ');
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

std::string IntToWord(long long n) {
  if (n < 0 || n > 65535) {
    throw std::out_of_range("IntToWord: " + std::to_string(n) + " outside 0..65535");
  }
  std::string out(2, '\0');
  out[0] = static_cast<char>((n >> 8) & 0xFF);
  out[1] = static_cast<char>(n & 0xFF);
  return out;
}

int WordToInt(std::string_view s) {
  int a = s.size() >= 1 ? static_cast<unsigned char>(s[0]) : 0;
  int b = s.size() >= 2 ? static_cast<unsigned char>(s[1]) : 0;
  return a * 256 + b;
}

std::string NumToDWord(long long n) {
  if (n >= 0 && n <= 4294967295LL) {
    std::string out(4, '\0');
    out[0] = static_cast<char>((n >> 24) & 0xFF);
    out[1] = static_cast<char>((n >> 16) & 0xFF);
    out[2] = static_cast<char>((n >> 8) & 0xFF);
    out[3] = static_cast<char>(n & 0xFF);
    return out;
  }
  // The result is not two's complement, since the high word stays zero: -1 becomes 00 00 FF FF,
  // which DWordToNum reads back as 65535.
  if (n >= -65535 && n <= -1) {
    // hi = trunc(n / 65536) = 0, lo = n - 65536 * floor(n / 65536) = n + 65536.
    return IntToWord(0) + IntToWord(n + 65536);
  }
  throw std::out_of_range("NumToDWord: " + std::to_string(n) + " out of range");
}

std::uint32_t DWordToNum(std::string_view s) {
  std::uint32_t hi = static_cast<std::uint32_t>(WordToInt(s.substr(0, std::min<std::size_t>(2, s.size()))));
  // The size test is needed because substr throws when it starts past the end. Three bytes 01 02
  // 03 give the words 0102 and 0300, the same as 01 02 03 00.
  std::uint32_t lo = s.size() > 2 ? static_cast<std::uint32_t>(WordToInt(s.substr(2, 2))) : 0;
  return hi * 65536u + lo;
}

std::string PrefixByteLen(std::string_view s) {
  if (s.size() > 255) {
    throw std::out_of_range("PrefixByteLen: " + std::to_string(s.size()) + " bytes exceed 255");
  }
  std::string out;
  out.reserve(1 + s.size());
  out.push_back(static_cast<char>(s.size()));
  out.append(s);
  return out;
}

std::string PrefixWordLen(std::string_view s) {
  if (s.size() > 65535) {
    throw std::out_of_range("PrefixWordLen: " + std::to_string(s.size()) + " bytes exceed 65535");
  }
  std::string out = IntToWord(static_cast<long long>(s.size()));
  out.append(s);
  return out;
}

// Parsing is left to DecToBin, so blanks in the input separate parts just as dots do, and error
// messages carry DecToBin's name.
std::string IPToBin(std::string_view dotted) {
  std::string list(dotted);
  for (char& c : list) {
    if (c == '.') c = ' ';
  }
  return DecToBin(list);
}

std::string BinToIP(std::string_view bytes) {
  std::string text = BinToDec(bytes);
  for (char& c : text) {
    if (c == ' ') c = '.';
  }
  return text;
}

std::string GuidToBin(std::string_view guidText) {
  std::string digits;
  digits.reserve(guidText.size());
  // Hyphens are dropped before the digits are paired, so their positions do not matter. The digit
  // count is not checked either: "ABC" gives AB 0C.
  for (char c : guidText) {
    if (c != '-') digits.push_back(c);
  }
  std::string out;
  out.reserve(digits.size() / 2 + 1);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    // A last single digit is read on its own, as the original's two-character
    // cut does.
    out.push_back(static_cast<char>(TokenByte(std::string_view(digits).substr(i, 2), 16, "GuidToBin")));
  }
  return out;
}

std::string PadWithNuls(std::string_view s, std::size_t n) {
  // Must come before the subtraction below, which is unsigned and would wrap to a huge count.
  if (n < s.size()) {
    throw std::out_of_range("PadWithNuls: length " + std::to_string(n) + " below " +
                            std::to_string(s.size()));
  }
  std::string out(s);
  out.append(n - s.size(), '\0');
  return out;
}

std::string QuoteString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  out.append(s);
  out.push_back('"');
  return out;
}

std::string Byte(unsigned value) {
  if (value > 255) throw std::out_of_range("Byte: " + std::to_string(value) + " above 255");
  // The count constructor keeps a zero value as a string of one NUL byte.
  return std::string(1, static_cast<char>(value));
}

}  // namespace tolvane::codec
