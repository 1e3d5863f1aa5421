// The proxy handshakes byte for byte, and the proxy URL.
#include "net/proxy.hpp"

#include <tolvane/sockets.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::net::proxy {
namespace {

using namespace std::string_literals;
using Status = Parsed::Status;

TEST(ProxyUrl, ParsesEachForm) {
  struct Case {
    const char* url;
    ProxyConfig::Kind kind;
    const char* host;
    std::uint16_t port;
    const char* user;
    const char* password;
  };
  const std::vector<Case> cases = {
      {"socks5://127.0.0.1:1080", ProxyConfig::Kind::Socks5, "127.0.0.1", 1080, "", ""},
      {"SOCKS5://proxy.example:9050/", ProxyConfig::Kind::Socks5, "proxy.example", 9050, "", ""},
      {"socks5://bob:s%3Acret@[::1]:1080", ProxyConfig::Kind::Socks5, "::1", 1080, "bob", "s:cret"},
      {"http://alice:p@ss@proxy:3128", ProxyConfig::Kind::Http, "proxy", 3128, "alice", "p@ss"},
      {"http://proxy:8080", ProxyConfig::Kind::Http, "proxy", 8080, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ProxyConfig p = ParseProxyUrl(c.url);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.password, c.password);
  }
  EXPECT_EQ(ParseProxyUrl("").kind, ProxyConfig::Kind::None);
}

TEST(ProxyUrl, RefusesMalformedWithoutRepeatingTheCredentials) {
  for (const char* url : {"ftp://h:1", "socks5://h", "socks5://h:0", "socks5://h:65536", "socks5://h:12x",
                          "http://:80", "socks5://::1:1080", "http://h:80/path", "socks5://secretuser@h:1",
                          "socks5://secretuser:secretpw%zz@h:1", "h:1080"}) {
    SCOPED_TRACE(url);
    try {
      ParseProxyUrl(url);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
  }
}

TEST(Socks5, RequestsByteForByte) {
  EXPECT_EQ(Socks5Greeting(false), "\x05\x01\x00"s);
  EXPECT_EQ(Socks5Greeting(true), "\x05\x02\x00\x02"s);
  EXPECT_EQ(Socks5Login("bob", "pw"), "\x01\x03" "bob" "\x02" "pw"s);
  EXPECT_EQ(Socks5Connect("10.1.2.3", 5190), "\x05\x01\x00\x01\x0a\x01\x02\x03\x14\x46"s);
  EXPECT_EQ(Socks5Connect("login.example", 443), "\x05\x01\x00\x03\x0dlogin.example\x01\xbb"s);
  EXPECT_EQ(Socks5Connect("[::1]", 1), "\x05\x01\x00\x04"s + std::string(15, '\0') + "\x01\x00\x01"s);
  EXPECT_EQ(Socks5Connect("::1", 1), Socks5Connect("[::1]", 1));
  EXPECT_THROW(Socks5Connect(std::string(256, 'a'), 1), std::invalid_argument);
  EXPECT_THROW(Socks5Login("", "pw"), std::invalid_argument);
  EXPECT_THROW(Socks5Login("u", std::string(256, 'p')), std::invalid_argument);
}

TEST(Socks5, ParsesTheMethodChoiceAndLoginReply) {
  EXPECT_EQ(ParseSocks5Choice("\x05"s, false).status, Status::NeedMore);
  EXPECT_EQ(ParseSocks5Choice("\x05"s, false).size, 2u);
  const Parsed none = ParseSocks5Choice("\x05\x00"s, true);
  EXPECT_EQ(none.status, Status::Done);
  EXPECT_EQ(none.method, kSocks5NoAuth);
  EXPECT_EQ(ParseSocks5Choice("\x05\x02"s, true).method, kSocks5Password);
  // Password chosen though not offered, no acceptable method, not SOCKS5.
  EXPECT_EQ(ParseSocks5Choice("\x05\x02"s, false).status, Status::Refused);
  const Parsed refused = ParseSocks5Choice("\x05\xff"s, false);
  EXPECT_EQ(refused.status, Status::Refused);
  EXPECT_NE(refused.reason.find("no acceptable authentication method"), std::string::npos);
  EXPECT_EQ(ParseSocks5Choice("HT"s, false).status, Status::Refused);

  EXPECT_EQ(ParseSocks5LoginReply("\x01"s).status, Status::NeedMore);
  EXPECT_EQ(ParseSocks5LoginReply("\x01\x00"s).status, Status::Done);
  const Parsed bad = ParseSocks5LoginReply("\x01\x01"s);
  EXPECT_EQ(bad.status, Status::Refused);
  EXPECT_NE(bad.reason.find("refused"), std::string::npos);
}

TEST(Socks5, ParsesConnectRepliesOfEveryAddressType) {
  struct Case {
    std::string reply;
    Status status;
    std::size_t size;
    const char* reason;
  };
  const std::string v4 = "\x05\x00\x00\x01\x7f\x00\x00\x01\x04\x38"s;
  const std::string name = "\x05\x00\x00\x03\x04host\x00\x50"s;
  const std::string v6 = "\x05\x00\x00\x04"s + std::string(16, '\x01') + "\x00\x50"s;
  const std::vector<Case> cases = {
      {"\x05"s, Status::NeedMore, 5, ""},
      {v4.substr(0, 4), Status::NeedMore, 5, ""},
      {v4.substr(0, 7), Status::NeedMore, 10, ""},
      {v4, Status::Done, 10, ""},
      {v4 + "tunnel", Status::Done, 10, ""},  // what follows is the tunnel's
      {name.substr(0, 6), Status::NeedMore, 11, ""},
      {name, Status::Done, 11, ""},
      {v6.substr(0, 10), Status::NeedMore, 22, ""},
      {v6, Status::Done, 22, ""},
      {"\x05\x05"s, Status::Refused, 0, "connection refused"},
      {"\x05\x02\x00\x01"s, Status::Refused, 0, "not allowed by ruleset"},
      {"\x05\x04"s, Status::Refused, 0, "host unreachable"},
      {"\x05\x00\x00\x07\x00"s, Status::Refused, 0, "unknown address type"},
      {"\x04\x5a"s, Status::Refused, 0, "not a SOCKS5 reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reply));
    const Parsed p = ParseSocks5ConnectReply(c.reply);
    EXPECT_EQ(p.status, c.status);
    if (c.status != Status::Refused) {
      EXPECT_EQ(p.size, c.size);
    }
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
  }
}

TEST(HttpConnect, RequestByteForByte) {
  EXPECT_EQ(HttpConnect("login.example", 5190, "", ""),
            "CONNECT login.example:5190 HTTP/1.1\r\nHost: login.example:5190\r\n\r\n");
  EXPECT_EQ(HttpConnect("::1", 443, "Aladdin", "open sesame"),
            "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
}

TEST(HttpConnect, ParsesReplies) {
  struct Case {
    std::string reply;
    Status status;
    std::size_t size;
    const char* reason;
  };
  const std::string ok = "HTTP/1.1 200 Connection established\r\nProxy-agent: x\r\n\r\n";
  const std::vector<Case> cases = {
      {"", Status::NeedMore, 0, ""},
      {"HTTP/1.1 200 Conn", Status::NeedMore, 0, ""},
      {ok.substr(0, ok.size() - 2), Status::NeedMore, 0, ""},
      {ok, Status::Done, ok.size(), ""},
      {ok + "\x2a\x01", Status::Done, ok.size(), ""},
      {"HTTP/1.0 200 OK\n\n", Status::Done, 17, ""},
      {"HTTP/1.1 403 Forbidden\r\n", Status::Refused, 0, "HTTP/1.1 403 Forbidden"},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", Status::Refused, 0,
       "407 Proxy Authentication Required"},
      {"SSH-2.0-OpenSSH\r\n", Status::Refused, 0, "not an HTTP proxy"},
      {"\x05\x00\x00\x00\x00\x00"s, Status::Refused, 0, "not an HTTP proxy"},
      {"HTTP/1.1 200 OK\r\n" + std::string(kMaxHttpReplyBytes, 'x'), Status::Refused, 0, "16 KiB"},
      {"HTTP/1.1 200 OK\r\n" + std::string(kMaxHttpReplyBytes - 100, 'x'), Status::NeedMore, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 60));
    const Parsed p = ParseHttpConnectReply(c.reply);
    EXPECT_EQ(p.status, c.status);
    if (c.status == Status::Done) {
      EXPECT_EQ(p.size, c.size);
    }
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
  }
  // A refusal's reason is printable text only.
  const Parsed odd = ParseHttpConnectReply("HTTP/1.1 502 Bad\x01\x7f gateway\r\n"s);
  EXPECT_EQ(odd.reason, "HTTP proxy: HTTP/1.1 502 Bad?? gateway");
}

TEST(ProxyHandshake, Socks5WithPasswordRunsEveryStep) {
  ProxyConfig proxy{ProxyConfig::Kind::Socks5, "p", 1, "bob", "pw"};
  Handshake h(proxy, "127.0.0.1", 80);
  EXPECT_EQ(h.Start(), Socks5Greeting(true));
  Handshake::Step s = h.Feed("\x05"s);
  EXPECT_EQ(s.status, Status::NeedMore);
  EXPECT_TRUE(s.send.empty());
  EXPECT_EQ(s.need, 2u);
  s = h.Feed("\x05\x02"s);
  EXPECT_EQ(s.status, Status::NeedMore);
  EXPECT_EQ(s.consumed, 2u);
  EXPECT_EQ(s.send, Socks5Login("bob", "pw"));
  s = h.Feed("\x01\x00"s);
  EXPECT_EQ(s.send, Socks5Connect("127.0.0.1", 80));
  EXPECT_EQ(s.need, 5u);
  s = h.Feed("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50" "FLAP"s);
  EXPECT_EQ(s.status, Status::Done);
  EXPECT_EQ(s.consumed, 10u);
}

TEST(ProxyHandshake, RefusalsCarryTheProxysAnswer) {
  ProxyConfig socks{ProxyConfig::Kind::Socks5, "p", 1, "", ""};
  Handshake a(socks, "host", 80);
  a.Start();
  EXPECT_EQ(a.Feed("\x05\x00"s).send, Socks5Connect("host", 80));
  const Handshake::Step refused = a.Feed("\x05\x05\x00\x01"s);
  EXPECT_EQ(refused.status, Status::Refused);
  EXPECT_NE(refused.reason.find("connection refused"), std::string::npos);

  ProxyConfig http{ProxyConfig::Kind::Http, "p", 1, "u", "secretpw"};
  Handshake b(http, "host", 80);
  EXPECT_EQ(b.Start(), HttpConnect("host", 80, "u", "secretpw"));
  const Handshake::Step denied = b.Feed("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
  EXPECT_EQ(denied.status, Status::Refused);
  EXPECT_EQ(denied.reason.find("secretpw"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::net::proxy
