#include "net/proxy.hpp"

#include <boost/asio/ip/address.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace tolvane {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %-decoding of a user or password; the error never shows the text.
std::string Unescape(std::string_view text, const char* what) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) {
      throw std::invalid_argument(std::string("proxy URL: a bad %-escape in the ") + what);
    }
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) throw std::invalid_argument(std::string("proxy URL: a bad %-escape in the ") + what);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

ProxyConfig ParseProxyUrl(std::string_view url) {
  ProxyConfig config;
  if (url.empty()) return config;
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    throw std::invalid_argument("proxy URL: expected socks5://host:port or http://host:port");
  }
  std::string scheme(url.substr(0, scheme_end));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "socks5" || scheme == "socks5h") {
    config.kind = ProxyConfig::Kind::Socks5;
  } else if (scheme == "http") {
    config.kind = ProxyConfig::Kind::Http;
  } else {
    throw std::invalid_argument("proxy URL: unknown scheme \"" + scheme + "\" (socks5 or http)");
  }
  std::string_view rest = url.substr(scheme_end + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const std::size_t colon = userinfo.find(':');
    if (colon == std::string_view::npos) {
      throw std::invalid_argument("proxy URL: credentials must be user:password");
    }
    config.user = Unescape(userinfo.substr(0, colon), "user");
    config.password = Unescape(userinfo.substr(colon + 1), "password");
    if (config.user.empty()) throw std::invalid_argument("proxy URL: an empty user");
  }
  if (rest.find('/') != std::string_view::npos) {
    throw std::invalid_argument("proxy URL: nothing may follow host:port");
  }
  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      throw std::invalid_argument("proxy URL: expected [address]:port");
    }
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) throw std::invalid_argument("proxy URL: the port is missing");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) {
      throw std::invalid_argument("proxy URL: an IPv6 address goes in brackets");
    }
  }
  if (host.empty()) throw std::invalid_argument("proxy URL: the host is missing");
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
    throw std::invalid_argument("proxy URL: the port must be a number from 1 to 65535");
  }
  config.host = std::string(host);
  config.port = static_cast<std::uint16_t>(value);
  return config;
}

namespace net::proxy {

namespace {

std::uint8_t Byte(std::string_view in, std::size_t i) { return static_cast<std::uint8_t>(in[i]); }

void PutPort(std::string& out, std::uint16_t port) {
  out += static_cast<char>(port >> 8);
  out += static_cast<char>(port & 0xFF);
}

std::string Hex(std::uint8_t b) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

std::string Base64(std::string_view text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A line of a reply as it may appear in an error text: printable ASCII
// only, at most 200 characters.
std::string Printable(std::string_view line) {
  std::string out;
  for (char c : line.substr(0, 200)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 0x20 && u < 0x7F) ? c : '?';
  }
  return out;
}

std::string Socks5ReplyText(std::uint8_t code) {
  switch (code) {
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unassigned reply code";
  }
}

}  // namespace

std::string Socks5Greeting(bool offerPassword) {
  return offerPassword ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
}

Parsed ParseSocks5Choice(std::string_view in, bool offeredPassword) {
  if (in.size() < 2) return Parsed::More(2);
  if (Byte(in, 0) != 0x05) return Parsed::Refuse("not a SOCKS5 proxy (version byte " + Hex(Byte(in, 0)) + ")");
  const std::uint8_t method = Byte(in, 1);
  if (method == 0xFF) {
    return Parsed::Refuse(offeredPassword ? "SOCKS5: no acceptable authentication method"
                                          : "SOCKS5: no acceptable authentication method (the proxy may want a user and password)");
  }
  if (method != kSocks5NoAuth && !(offeredPassword && method == kSocks5Password)) {
    return Parsed::Refuse("SOCKS5: the proxy chose method " + Hex(method) + ", which was not offered");
  }
  return Parsed::Ok(2, method);
}

std::string Socks5Login(std::string_view user, std::string_view password) {
  if (user.empty() || user.size() > 255 || password.empty() || password.size() > 255) {
    throw std::invalid_argument("SOCKS5: user and password must each be 1 to 255 bytes");
  }
  std::string out;
  out += '\x01';
  out += static_cast<char>(user.size());
  out += user;
  out += static_cast<char>(password.size());
  out += password;
  return out;
}

Parsed ParseSocks5LoginReply(std::string_view in) {
  if (in.size() < 2) return Parsed::More(2);
  if (Byte(in, 0) != 0x01) return Parsed::Refuse("SOCKS5: a login reply of unknown version " + Hex(Byte(in, 0)));
  if (Byte(in, 1) != 0x00) return Parsed::Refuse("SOCKS5: user or password refused (status " + Hex(Byte(in, 1)) + ")");
  return Parsed::Ok(2);
}

std::string Socks5Connect(std::string_view host, std::uint16_t port) {
  std::string_view name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  std::string out("\x05\x01\x00", 3);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(name), ec);
  if (!ec && address.is_v4()) {
    out += '\x01';
    const auto bytes = address.to_v4().to_bytes();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else if (!ec && address.is_v6()) {
    out += '\x04';
    const auto bytes = address.to_v6().to_bytes();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else {
    if (name.empty() || name.size() > 255) {
      throw std::invalid_argument("SOCKS5: a host name must be 1 to 255 bytes");
    }
    out += '\x03';
    out += static_cast<char>(name.size());
    out += name;
  }
  PutPort(out, port);
  return out;
}

Parsed ParseSocks5ConnectReply(std::string_view in) {
  if (in.size() < 2) return Parsed::More(5);
  if (Byte(in, 0) != 0x05) return Parsed::Refuse("not a SOCKS5 reply (version byte " + Hex(Byte(in, 0)) + ")");
  if (Byte(in, 1) != 0x00) {
    return Parsed::Refuse("SOCKS5: " + Socks5ReplyText(Byte(in, 1)) + " (reply " + Hex(Byte(in, 1)) + ")");
  }
  if (in.size() < 5) return Parsed::More(5);
  std::size_t total = 0;
  switch (Byte(in, 3)) {
    case 0x01: total = 4 + 4 + 2; break;
    case 0x04: total = 4 + 16 + 2; break;
    case 0x03: total = 4 + 1 + Byte(in, 4) + 2; break;
    default: return Parsed::Refuse("SOCKS5: a reply with unknown address type " + Hex(Byte(in, 3)));
  }
  if (in.size() < total) return Parsed::More(total);
  return Parsed::Ok(total);
}

std::string HttpConnect(std::string_view host, std::uint16_t port, std::string_view user,
                        std::string_view password) {
  std::string name(host);
  if (name.find(':') != std::string::npos && name.front() != '[') name = "[" + name + "]";
  const std::string target = name + ":" + std::to_string(port);
  std::string out = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!user.empty()) {
    std::string credentials(user);
    credentials += ':';
    credentials += password;
    out += "Proxy-Authorization: Basic " + Base64(credentials) + "\r\n";
  }
  out += "\r\n";
  return out;
}

Parsed ParseHttpConnectReply(std::string_view in) {
  // The status line decides as soon as it is complete; a refusal does not
  // wait for the rest of the headers.
  const std::size_t line_end = in.find('\n');
  if (line_end == std::string_view::npos) {
    if (in.size() >= 5 && in.substr(0, 5) != "HTTP/") return Parsed::Refuse("not an HTTP proxy (reply \"" + Printable(in.substr(0, 40)) + "\")");
    if (in.size() >= kMaxHttpReplyBytes) return Parsed::Refuse("HTTP proxy: a status line longer than 16 KiB");
    return Parsed::More(0);
  }
  std::string_view status = in.substr(0, line_end);
  if (!status.empty() && status.back() == '\r') status.remove_suffix(1);
  // HTTP/1.x SP 3DIGIT [SP reason]
  if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || status[8] != ' ' ||
      !std::isdigit(static_cast<unsigned char>(status[9])) || !std::isdigit(static_cast<unsigned char>(status[10])) ||
      !std::isdigit(static_cast<unsigned char>(status[11]))) {
    return Parsed::Refuse("not an HTTP proxy (reply \"" + Printable(status) + "\")");
  }
  if (status[9] != '2') return Parsed::Refuse("HTTP proxy: " + Printable(status));
  // Headers end at the first empty line.
  std::size_t pos = line_end + 1;
  while (true) {
    const std::size_t next = in.find('\n', pos);
    if (next == std::string_view::npos) break;
    std::string_view line = in.substr(pos, next - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return Parsed::Ok(next + 1);
    pos = next + 1;
  }
  if (in.size() >= kMaxHttpReplyBytes) return Parsed::Refuse("HTTP proxy: reply headers longer than 16 KiB");
  return Parsed::More(0);
}

// --- Handshake ---------------------------------------------------------------

Handshake::Handshake(const ProxyConfig& proxy, std::string host, std::uint16_t port)
    : proxy_(proxy), host_(std::move(host)), port_(port),
      phase_(proxy.kind == ProxyConfig::Kind::Http ? Phase::Http : Phase::Choice) {
  if (proxy.kind == ProxyConfig::Kind::None) throw std::invalid_argument("no proxy to shake hands with");
}

std::string Handshake::Start() {
  if (phase_ == Phase::Http) return HttpConnect(host_, port_, proxy_.user, proxy_.password);
  return Socks5Greeting(!proxy_.user.empty());
}

Handshake::Step Handshake::Feed(std::string_view in) {
  Step step;
  Parsed parsed;
  switch (phase_) {
    case Phase::Choice: parsed = ParseSocks5Choice(in, !proxy_.user.empty()); break;
    case Phase::Login: parsed = ParseSocks5LoginReply(in); break;
    case Phase::Connect: parsed = ParseSocks5ConnectReply(in); break;
    case Phase::Http: parsed = ParseHttpConnectReply(in); break;
    case Phase::Open: step.status = Parsed::Status::Done; return step;
  }
  if (parsed.status == Parsed::Status::NeedMore) {
    step.need = parsed.size;
    return step;
  }
  if (parsed.status == Parsed::Status::Refused) {
    step.status = Parsed::Status::Refused;
    step.reason = std::move(parsed.reason);
    phase_ = Phase::Open;
    return step;
  }
  step.consumed = parsed.size;
  switch (phase_) {
    case Phase::Choice:
      try {
        if (parsed.method == kSocks5Password) {
          step.send = Socks5Login(proxy_.user, proxy_.password);
          phase_ = Phase::Login;
        } else {
          step.send = Socks5Connect(host_, port_);
          phase_ = Phase::Connect;
        }
      } catch (const std::invalid_argument& e) {
        step.status = Parsed::Status::Refused;
        step.reason = e.what();
        phase_ = Phase::Open;
        return step;
      }
      step.need = phase_ == Phase::Login ? 2 : 5;
      return step;
    case Phase::Login:
      try {
        step.send = Socks5Connect(host_, port_);
      } catch (const std::invalid_argument& e) {
        step.status = Parsed::Status::Refused;
        step.reason = e.what();
        phase_ = Phase::Open;
        return step;
      }
      phase_ = Phase::Connect;
      step.need = 5;
      return step;
    default:
      phase_ = Phase::Open;
      step.status = Parsed::Status::Done;
      return step;
  }
}

}  // namespace net::proxy

}  // namespace tolvane
