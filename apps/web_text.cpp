/*
 * Turns sign-on codes, CR LF name lists, image bytes and file names into text the page can show or
 * a disk can hold. The functions share no mutable state, so they can be called in any order. Two
 * build on others: the buddy list reader groups the lines that the name reader splits, and the
 * image reader puts its Base64 text behind a type picked from the leading bytes.
 */
#include "apps/web_text.hpp"

#include <utility>

namespace tolvane::app {

std::string LoginErrorText(int code) {
  static const std::pair<int, const char*> kReasons[] = {
      {0x0001, "the screen name or the password is wrong"},
      {0x0002, "the service is not available now"},
      {0x0004, "the screen name or the password is wrong"},
      {0x0005, "the screen name or the password is wrong"},
      {0x0007, "there is no such account"},
      {0x0008, "the account has been deleted"},
      {0x0009, "the account has expired"},
      {0x0011, "the account is suspended"},
      {0x0016, "too many connections from this address"},
      {0x0018, "connecting too often: wait a few minutes"},
      {0x0019, "the account is warned too heavily"},
      {0x001B, "the server asks for a newer client"},
      {0x001D, "connecting too often: wait a few minutes"},
      {1000, "the server refused the connection"},
      {1001, "the server's host name is not known"},
      {1002, "the connection to the server timed out"},
      {1003, "the secure (TLS) connection failed"},
      {1004, "the proxy refused the connection"},
      {1005, "the server could not be reached"},
  };
  // Server codes and the engine's own codes from 1000 up share one table, so a single search
  // serves both; an unlisted code falls through to the general text, which still names the number.
  for (const auto& [number, text] : kReasons)
    if (number == code) return std::string(text) + " (error " + std::to_string(code) + ")";
  return "the server refused the sign-on (error " + std::to_string(code) + ")";
}

std::vector<std::string> ReadNameLines(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    // Without a CR LF, end is npos and substr takes the whole rest, so an unterminated last name
    // is kept: "bob", CR LF, CR LF, "amy" gives bob and amy, the blank line skipped.
    const std::string_view name = text.substr(0, end);
    if (!name.empty()) names.emplace_back(name);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return names;
}

std::vector<BuddyGroup> ReadBuddyListText(std::string_view list) {
  std::vector<BuddyGroup> groups;
  for (const std::string& line : ReadNameLines(list)) {
    // The prefix is 7 characters and the bracket 1, hence the minimum of 8: "Group [Work]" has 12,
    // so substr(7, 4) yields "Work".
    if (line.size() >= 8 && line.rfind("Group [", 0) == 0 && line.back() == ']') {
      groups.push_back({line.substr(7, line.size() - 8), {}});
      continue;
    }
    if (groups.empty()) groups.push_back({});
    groups.back().buddies.push_back(line);
  }
  return groups;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The unsigned casts keep bytes from 0x80 up from sign-extending over their neighbours' bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // One leftover byte gives two digits and "==", two give three digits and "=": "M" (0x4D)
    // becomes "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ImageDataUrl(std::string_view bytes) {
  const char* type = nullptr;
  // substr clamps to the length, so short or empty input simply matches nothing.
  if (bytes.substr(0, 4) == "GIF8") type = "image/gif";
  else if (bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n") type = "image/png";
  else if (bytes.substr(0, 3) == "\xFF\xD8\xFF") type = "image/jpeg";
  else if (bytes.size() > 14 && bytes.substr(0, 2) == "BM") type = "image/bmp";
  if (type == nullptr) return {};
  return std::string("data:") + type + ";base64," + Base64(bytes);
}

std::string SafeFileName(std::string_view name) {
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '\'' || c == ';' || c == ':' || c == '*' || c == '?' ||
        c == '<' || c == '>' || c == '|')
      out += '_';
    else
      out += c;
    if (out.size() >= 200) break;
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  // Leading dots go last, so ".." or a path ending in a slash ends up empty and becomes "file".
  return out.empty() ? "file" : out;
}

}  // namespace tolvane::app
