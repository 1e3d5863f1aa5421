// What `tolvane web` does with text from peers and from the page, on
// arbitrary bytes: the HTML of a received message made safe, bytes made
// UTF-8, file names, the buddy-list and name texts, icon bytes, and the
// tab's WebSocket messages.  Each returns a value or an error message;
// nothing else may happen, and what the sanitizer writes is only text and
// the tags it allows, balanced, and the same when sanitized again.
#include "apps/html_sanitizer.hpp"
#include "apps/web_session.hpp"
#include "apps/web_text.hpp"

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>  // mkdtemp

namespace {

using tolvane::app::SanitizeHtml;

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether s starts with prefix (lower case), in any case.
bool StartsWithAnyCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    if (n == 2 && c < 0xC2) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (n == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
    }
    if (n == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return false;
    }
    i += n;
  }
  return true;
}

// The length of the allowed tag at the start of s, and its name ("/b" for a
// closing one); 0 when s starts no tag the sanitizer may write.
std::size_t AllowedTag(std::string_view s, std::string& name) {
  for (std::string_view simple : {"<b>", "<i>", "<u>", "<br>", "<font>", "</b>", "</i>", "</u>", "</font>", "</a>"}) {
    if (StartsWith(s, simple)) {
      name = std::string(simple.substr(1, simple.size() - 2));
      return simple.size();
    }
  }
  constexpr std::string_view kFont = "<font color=\"";
  if (StartsWith(s, kFont)) {
    std::size_t i = kFont.size();
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) != 0 || s[i] == '#')) ++i;
    if (i == kFont.size() || s.substr(i, 2) != "\">") return 0;
    name = "font";
    return i + 2;
  }
  constexpr std::string_view kLink = "<a href=\"";
  constexpr std::string_view kLinkEnd = "\" rel=\"noopener noreferrer nofollow\" target=\"_blank\">";
  if (StartsWith(s, kLink)) {
    const std::string_view rest = s.substr(kLink.size());
    if (!StartsWithAnyCase(rest, "http://") && !StartsWithAnyCase(rest, "https://")) return 0;
    const std::size_t end = rest.find('"');
    if (end == std::string_view::npos || rest.substr(0, end).find_first_of("<> ") != std::string_view::npos) return 0;
    if (!StartsWith(rest.substr(end), kLinkEnd)) return 0;
    name = "a";
    return kLink.size() + end + kLinkEnd.size();
  }
  return 0;
}

void CheckSanitized(std::string_view out) {
  std::vector<std::string> open;
  for (std::size_t i = 0; i < out.size();) {
    if (out[i] == '>') __builtin_trap();  // outside a tag: written as &gt;
    if (out[i] != '<') {
      ++i;
      continue;
    }
    std::string name;
    const std::size_t n = AllowedTag(out.substr(i), name);
    if (n == 0) __builtin_trap();
    if (name[0] == '/') {
      if (open.empty() || open.back() != name.substr(1)) __builtin_trap();
      open.pop_back();
    } else if (name != "br") {
      open.push_back(name);
      if (open.size() > tolvane::app::kMaxSanitizedNesting) __builtin_trap();
    }
    i += n;
  }
  if (!open.empty()) __builtin_trap();
}

// One tab's session, made once: its folder, and every message it sends
// checked to be a JSON object with its kind.
struct Tab {
  Tab() {
    char pattern[] = "/tmp/fuzz_web_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    folder = made;
    session = std::make_unique<tolvane::app::WebSession>(io, tolvane::app::EngineSettings{}, folder,
                                                         [](const std::string& message) {
                                                           const nlohmann::json j = nlohmann::json::parse(message);
                                                           if (!j.is_object() || !j["t"].is_string()) __builtin_trap();
                                                         });
  }
  boost::asio::io_context io;
  std::filesystem::path folder;
  std::unique_ptr<tolvane::app::WebSession> session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string clean = SanitizeHtml(text);
  CheckSanitized(clean);
  if (SanitizeHtml(clean) != clean) __builtin_trap();

  const std::string utf8 = tolvane::app::ValidUtf8(text);
  if (!IsValidUtf8(utf8)) __builtin_trap();
  if (IsValidUtf8(text) && utf8 != text) __builtin_trap();
  CheckSanitized(SanitizeHtml(utf8));

  const std::string file = tolvane::app::SafeFileName(text);
  if (file.empty() || file.size() > 200 || file == "." || file == ".." ||
      file.find_first_of("/\\\"'") != std::string::npos)
    __builtin_trap();
  for (const char c : file)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();

  (void)tolvane::app::ReadBuddyListText(text);
  (void)tolvane::app::ReadNameLines(text);
  const std::string url = tolvane::app::ImageDataUrl(text);
  if (!url.empty() && !StartsWith(url, "data:image/")) __builtin_trap();

  // A message from the tab; a sign-on would connect out, so none is fed.
  static Tab tab;
  bool signOn = false;
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    signOn = j.is_object() && j.contains("t") && j["t"] == "signOn";
  } catch (const std::exception&) {
  }
  if (!signOn) tab.session->OnMessage(std::string(text));
  tab.io.poll();
  return 0;
}
