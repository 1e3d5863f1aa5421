#include "icons/icon_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "signon/host_port.hpp"

#include <algorithm>
#include <cctype>

#include <stdexcept>

namespace tolvane::icons {
namespace {

namespace snac = codec::snac;
using codec::SnacHeader;

constexpr std::uint32_t kItemUpdateRequestId = 0x00040008;
constexpr std::uint32_t kUploadRequestId = 0x00010002;
constexpr std::uint32_t kDownloadRequestId = 0x00010004;
constexpr std::uint16_t kBuddyIconType = 0x0001;

BartId ReadId(codec::ByteReader& r) {
  BartId id;
  id.type = r.U16();
  id.flags = r.U8();
  id.hash = std::string(r.ByteLenString());
  return id;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

// Decoded on the first call and kept until the program ends, so the returned view stays valid.
std::string_view DefaultItemDigest() {
  static const std::string digest = codec::HexToBin("B2 61 D6 D4 4A E6 9C D0 30 67 44 4D FA EC B0 A0");
  return digest;
}

std::string BuildIconItemUpdate(std::string_view digest) {
  // The digest's length goes into one byte, so 255 is the most it can state.
  if (digest.size() > 0xFF) throw std::length_error("icon digest longer than 255 bytes");
  // A 16-byte digest makes an 18-byte value (00, length 10 hex, digest), so a 22-byte TLV; with
  // the empty 4-byte TLV 0x0131 the block length written below is 26.
  const std::string tlvs = codec::MakeTLV(0x00D5, codec::Byte(0x00) + codec::PrefixByteLen(digest)) +
                           codec::MakeTLV(0x0131, {});
  return SnacHeader(snac::kStoredListUpdate, 0, kItemUpdateRequestId) + codec::PrefixWordLen("1") +
         codec::HexToBin("00 00 22 BE 00 14") + codec::PrefixWordLen(tlvs);
}

std::string BuildIconUpload(std::string_view icon) {
  if (icon.size() > kMaxIconBytes) throw std::length_error("icon larger than 65521 bytes");
  return SnacHeader(snac::kBartUpload, 0, kUploadRequestId) + codec::IntToWord(kBuddyIconType) +
         codec::PrefixWordLen(icon);
}

std::string BuildCustomUpload(long long type, std::string_view value) {
  // The icon limit fits here too: a TLV's type and length words take the same 4 bytes as the icon
  // type and length words.
  if (value.size() > kMaxIconBytes) throw std::length_error("custom item larger than one upload can carry");
  return SnacHeader(snac::kBartUpload, 0, kUploadRequestId) + codec::MakeTLV(type, value);
}

std::string BuildIconDownload(std::string_view userName, std::string_view hash) {
  return SnacHeader(snac::kBartDownload, 0, kDownloadRequestId) + codec::PrefixByteLen(userName) +
         codec::Byte(0x01) + codec::IntToWord(kBuddyIconType) + codec::Byte(0x01) + codec::PrefixByteLen(hash);
}

std::string PercentEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    // Where char is signed, a byte such as 0xE9 would be negative and index outside kHex; as
    // unsigned it gives 14 and 9, so "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string BuildWebRequest(std::string_view connectedHost, std::string_view iconWebHost,
                            std::string_view userName) {
  const std::string path = "/BartSNQuery?type=1&screenname=" + PercentEncode(userName);
  const bool throughProxy = !iconWebHost.empty() && connectedHost != iconWebHost;
  const std::string target = throughProxy ? "http://" + std::string(iconWebHost) + path : path;
  const std::string crlf = "\r\n";
  return "GET " + target + " HTTP/1.1" + crlf +                                                  //
         "Host: " + std::string(connectedHost) + crlf +                                          //
         "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.7.12) Gecko/20050915 "
         "Firefox/1.0.7" + crlf +                                                                //
         "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
         "image/png,*/*;q=0.5" + crlf +                                                          //
         "Accept-Language: en-us,en;q=0.5" + crlf +                                              //
         "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7" + crlf +                               //
         "Connection: Keep-Alive" + crlf +                                                       //
         crlf;
}

WebHost ParseWebHost(std::string_view text, std::uint16_t port) {
  const auto startsWith = [&](std::string_view scheme) {
    return text.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  WebHost out;
  if (startsWith("https://")) {
    out.tls = true;
    out.port = 443;
    text.remove_prefix(8);
  } else if (startsWith("http://")) {
    out.port = 80;
    text.remove_prefix(7);
  } else {
    out.host = std::string(text);
    out.port = port;
    return out;
  }
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.find('/') != std::string_view::npos) throw std::invalid_argument("an icon web host names no path");
  signon::HostPort where;
  try {
    where = signon::ParseHostPort(text);
  } catch (const std::exception&) {
    throw std::invalid_argument("the icon web host's port is no number from 1 to 65535");
  }
  if (where.host.empty()) throw std::invalid_argument("the icon web host's URL names no host");
  if (where.port && *where.port == 0) throw std::invalid_argument("the icon web host's port is no number from 1 to 65535");
  out.host = std::move(where.host);
  if (where.port) out.port = *where.port;
  return out;
}

// The ids follow each other with no count, so the walk runs to the end of the data. The first icon
// id with a hash wins, and what follows it is not read; an icon id with an empty hash is passed
// over.
std::optional<std::string> IconHashOf(std::string_view bartIds) {
  codec::ByteReader r(bartIds);
  while (!r.AtEnd()) {
    BartId id = ReadId(r);
    if (id.type == kBuddyIconType && !id.hash.empty()) return std::move(id.hash);
  }
  return std::nullopt;
}

BartId ParseExtendedStatus(std::string_view body) {
  codec::ByteReader r(body);
  return ReadId(r);
}

UploadReply ParseUploadReply(std::string_view body) {
  codec::ByteReader r(body);
  UploadReply reply;
  reply.code = r.U8();
  // A body of the code alone is accepted and leaves the id at its defaults.
  if (!r.AtEnd()) reply.id = ReadId(r);
  return reply;
}

DownloadReply ParseDownloadReply(std::string_view body) {
  codec::ByteReader r(body);
  DownloadReply reply;
  reply.userName = std::string(r.ByteLenString());
  reply.id = ReadId(r);
  reply.icon = std::string(r.WordLenString());
  return reply;
}

}  // namespace tolvane::icons
