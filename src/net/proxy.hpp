// The handshakes that open a tunnel through a proxy, as pure parts: builders
// of the bytes a client sends, parsers of what the proxy answers, and a
// small state machine that strings them together.  Nothing here touches a
// socket; the Asio socket drives a Handshake with the bytes it reads.
//
// SOCKS5: RFC 1928 (greeting, method choice, CONNECT with the target as a
// domain name, an IPv4 or an IPv6 address) and RFC 1929 (user/password).
// HTTP: a CONNECT request, with Proxy-Authorization: Basic when a user is
// given, and its reply read up to the end of the headers (at most
// kMaxHttpReplyBytes).
//
// No text produced here (reasons, errors) contains the credentials.
#pragma once

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::net::proxy {

inline constexpr std::size_t kMaxHttpReplyBytes = std::size_t{16} << 10;

// What a parser made of the bytes received so far (always from the first
// byte of the reply).
struct Parsed {
  enum class Status { NeedMore, Done, Refused };
  Status status = Status::NeedMore;
  // NeedMore: the least total number of reply bytes that can decide (0 when
  // it cannot tell: read what comes).  Done: the number of bytes the reply
  // took (bytes after them belong to the tunnel).
  std::size_t size = 0;
  // Refused: the proxy's answer in words (its reply code or status line).
  std::string reason;
  // Done, for the method choice: the method the proxy chose.
  std::uint8_t method = 0;

  static Parsed More(std::size_t need) { return {Status::NeedMore, need, {}, 0}; }
  static Parsed Ok(std::size_t size, std::uint8_t method = 0) { return {Status::Done, size, {}, method}; }
  static Parsed Refuse(std::string reason) { return {Status::Refused, 0, std::move(reason), 0}; }
};

// --- SOCKS5 ---------------------------------------------------------------
inline constexpr std::uint8_t kSocks5NoAuth = 0x00;
inline constexpr std::uint8_t kSocks5Password = 0x02;

// 05 01 00, or 05 02 00 02 when a password may be given.
std::string Socks5Greeting(bool offerPassword);
// The 2-byte method choice; Refused for 0xFF ("no acceptable method") or
// for a method that was not offered.
Parsed ParseSocks5Choice(std::string_view in, bool offeredPassword);
// RFC 1929: 01 ULEN USER PLEN PASS.  Throws std::invalid_argument when user
// or password is empty or longer than 255 bytes.
std::string Socks5Login(std::string_view user, std::string_view password);
// 01 STATUS; status 0 is success.
Parsed ParseSocks5LoginReply(std::string_view in);
// 05 01 00 ATYP ADDR PORT: an IPv4 address as 01, an IPv6 address (with or
// without brackets) as 04, anything else as a domain name 03 (at most 255
// bytes; longer throws std::invalid_argument).
std::string Socks5Connect(std::string_view host, std::uint16_t port);
// 05 REP 00 ATYP BND.ADDR BND.PORT; REP 0 is success, the others are named
// after RFC 1928.
Parsed ParseSocks5ConnectReply(std::string_view in);

// --- HTTP CONNECT ----------------------------------------------------------
// "CONNECT host:port HTTP/1.1", Host, and Proxy-Authorization: Basic when
// user is not empty.  An IPv6 host goes in brackets.
std::string HttpConnect(std::string_view host, std::uint16_t port, std::string_view user,
                        std::string_view password);
// Done once the headers end (a blank line) with a 2xx status; Refused for
// any other status (the status line is the reason), for bytes that are not
// an HTTP reply, and for headers longer than kMaxHttpReplyBytes.
Parsed ParseHttpConnectReply(std::string_view in);

// --- the whole exchange ------------------------------------------------------
class Handshake {
 public:
  // proxy.kind must not be None.
  Handshake(const ProxyConfig& proxy, std::string host, std::uint16_t port);

  // The first bytes to send.
  std::string Start();

  struct Step {
    Parsed::Status status = Parsed::Status::NeedMore;
    std::string send;          // bytes to send now (may be empty)
    std::size_t consumed = 0;  // bytes of the input the finished reply took
    std::size_t need = 0;      // NeedMore: least total bytes of the current reply (0 = unknown)
    std::string reason;        // Refused
  };
  // in: every byte of the current reply received so far.  NeedMore: call
  // again with more.  A reply that completes with a next request to send
  // (SOCKS5 login, CONNECT) gives NeedMore with send set and consumed the
  // reply's length: the caller drops those bytes and sends.  Done: the
  // tunnel is open; bytes after consumed belong to it.
  Step Feed(std::string_view in);

 private:
  enum class Phase { Choice, Login, Connect, Http, Open };
  ProxyConfig proxy_;
  std::string host_;
  std::uint16_t port_;
  Phase phase_;
};

}  // namespace tolvane::net::proxy
