// The buddy-icon packets: the icon item of the stored list, the buddy-art
// uploads and downloads, the web query, and the parsers of what the server
// says about icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::icons {

// The largest icon one upload can carry: 65535 less the SNAC header, the
// icon type word and the length word.
inline constexpr std::size_t kMaxIconBytes = 65521;

// The digest the icon item names when no icon is waiting for upload.
std::string_view DefaultItemDigest();

// 13,09: the buddy-icon item ("1", group 0, item 0x22BE, type 0x0014) naming
// the digest (TLV 0x00D5 = 00, digest length, digest; then TLV 0x0131).
std::string BuildIconItemUpdate(std::string_view digest);
// 10,02: icon type 0001, then the icon with its length word.
std::string BuildIconUpload(std::string_view icon);
// 10,02 of a custom item: the TLV (type, value).
std::string BuildCustomUpload(long long type, std::string_view value);
// 10,04: the screen name with its length byte, one id (count 01): icon type
// 0001, flags 01, hash length, hash.
std::string BuildIconDownload(std::string_view userName, std::string_view hash);

// Percent-encoding of everything but letters, digits and "-._~".
std::string PercentEncode(std::string_view s);
// The HTTP request of the web fetch: origin-form target when the socket went
// to the icon web host (or none is set), absolute form through a proxy.
std::string BuildWebRequest(std::string_view connectedHost, std::string_view iconWebHost,
                            std::string_view userName);

// Where an icon web fetch goes, as a host or the settings name it: a bare
// host (plain HTTP on the port given with it), or "http://HOST[:PORT]"
// (port 80 when none is named) or "https://HOST[:PORT]" (TLS, port 443),
// the scheme in any case, a trailing "/" allowed, an IPv6 address in
// brackets.
struct WebHost {
  bool tls = false;
  std::string host;
  std::uint16_t port = 80;
};
// Throws std::invalid_argument for a URL without a host or with a path, and
// for a port that is no number from 1 to 65535.
WebHost ParseWebHost(std::string_view text, std::uint16_t port);

// One buddy-art id: type, flags, and its data (the hash).
struct BartId {
  std::uint16_t type = 0;
  std::uint8_t flags = 0;
  std::string hash;
};

// TLV 0x001D of a user info block: the hash of the buddy icon (type 0001),
// if the list names one with a hash.  Throws std::out_of_range when an id is
// cut short.
std::optional<std::string> IconHashOf(std::string_view bartIds);

// 01,21 body: the buddy-icon id the server reports about our item.
BartId ParseExtendedStatus(std::string_view body);
// The server lacks the icon and wants it uploaded.
inline constexpr std::uint8_t kUploadWanted = 0x40;

// 10,03 body: the result code (00 success) and the id the server stored.
struct UploadReply {
  std::uint8_t code = 0;
  BartId id;
};
UploadReply ParseUploadReply(std::string_view body);

// 10,05 body: the screen name, the id asked for, and the icon (empty when
// the server has none under that hash).
struct DownloadReply {
  std::string userName;
  BartId id;
  std::string icon;
};
DownloadReply ParseDownloadReply(std::string_view body);

}  // namespace tolvane::icons
