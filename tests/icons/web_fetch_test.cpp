// The icon web fetch on in-memory sockets: the request, and every shape of
// reply, split at every byte.
#include "icons/icon_captures.hpp"
#include "icons/icon_packets.hpp"
#include "signon/signon_flow.hpp"

#include <tolvane/event_lines.hpp>

#include <gtest/gtest.h>

namespace tolvane::icons {
namespace {

using testing::CapturedGif;
using testing::EngineHarness;
using Events = std::vector<std::string>;

constexpr int kIcon = kIconSocketIndex;

std::string Reply(const std::string& head, const std::string& body) { return head + "\r\n\r\n" + body; }
// The Content-Length matches the body, so the reply is complete without the connection closing.
std::string Ok(const std::string& body) {
  return Reply("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(body.size()), body);
}

class WebFetch : public ::testing::Test {
 protected:
  // Starts a fetch of bob's icon through icons.test:8080 and takes the request.
  std::string Start(const std::string& name = "bob") {
    // The request can leave only once the connection is up, so the connect is completed before the
    // sent bytes are taken. Tests call this repeatedly, each time starting a new fetch on the same
    // socket.
    h.engine().GetBuddyIcon(name, "icons.test", 8080);
    EXPECT_EQ(h.net().ConnectedHost(kIcon), "icons.test");
    EXPECT_EQ(h.net().ConnectedPort(kIcon), 8080);
    h.net().CompleteConnect(kIcon);
    return h.net().TakeSent(kIcon);
  }
  EngineHarness h;
};

TEST_F(WebFetch, RequestNamesTheUserEscapedWithoutEncodings) {
  // A raw space or line break would end the request line early, and a raw & would start another
  // query parameter.
  EXPECT_EQ(Start("Al Ice\r\n&x"), BuildWebRequest("icons.test", "", "Al Ice\r\n&x"));
  // With the icon web host set and no host passed, that host on port 80.
  h.engine().Settings().iconWebHost = "icons.test";
  // The first fetch is still unanswered. This call connects anew on the same socket, on port 80
  // instead of 8080.
  h.engine().GetBuddyIcon("bob");
  EXPECT_EQ(h.net().ConnectedHost(kIcon), "icons.test");
  EXPECT_EQ(h.net().ConnectedPort(kIcon), 80);
  h.net().CompleteConnect(kIcon);
  // The 44 characters end just before the HTTP version. Unlike the check against BuildWebRequest,
  // this one pins the literal path and query.
  EXPECT_EQ(h.net().TakeSent(kIcon).substr(0, 44), "GET /BartSNQuery?type=1&screenname=bob HTTP/");
}

TEST_F(WebFetch, AReplySplitAtEveryByteGivesOneIconWithExactlyTheBody) {
  // The chunked reply carries the same body in two parts: 5 bytes, then hex 1e = 30, 35 in all,
  // closed by the zero chunk.
  const std::string replies[] = {
      Ok(CapturedGif()),
      Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "5\r\n" + CapturedGif().substr(0, 5) + "\r\n1e\r\n" +
                                                               CapturedGif().substr(5) + "\r\n0\r\n\r\n"),
  };
  for (const std::string& reply : replies) {
    // Cut 0 and cut reply.size() both deliver the reply in one piece. The two conditions below
    // keep an empty delivery out of these cases.
    for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
      Start();
      if (cut > 0) h.Deliver(kIcon, reply.substr(0, cut));
      if (cut < reply.size()) h.Deliver(kIcon, reply.substr(cut));
      ASSERT_EQ(h.TakeEvents(), Events{"IncomingBuddyIcon\tbob\t" + EscapeBytes(CapturedGif())}) << "cut at " << cut;
    }
  }
}

TEST_F(WebFetch, EveryReplyShapeGivesOneOutcome) {
  // closeAfter makes the server close once the reply is delivered. socketClosed says whether the
  // engine itself must close the socket, which it does for errors but not for an icon or a missing
  // one.
  struct Case {
    const char* what;
    std::string reply;
    bool closeAfter;
    std::string event;  // the one event line, or its start for errors
    bool socketClosed;
  } cases[] = {
      {"404", Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 9", "not found"), false, "IncomingNoIcon\tbob", false},
      {"200 without a body", Reply("HTTP/1.1 200 OK\r\nContent-Length: 0", ""), false, "IncomingNoIcon\tbob", false},
      {"body up to the close", Reply("HTTP/1.1 200 OK", CapturedGif()), true, "IncomingBuddyIcon\tbob\t" + EscapeBytes(CapturedGif()),
       false},
      {"oversized", Ok(std::string(2000, 'x')), false, "Error\tBART ERROR:", true},
      {"oversized, chunked", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "7d0\r\n" + std::string(2000, 'x')),
       false, "Error\tBART ERROR:", true},
      {"truncated", Reply("HTTP/1.1 200 OK\r\nContent-Length: 100", CapturedGif()), true, "Error\tBART ERROR:", true},
      {"closed without a reply", "", true, "Error\tBART ERROR:", true},
      {"not HTTP", "GIF89a this is no reply\r\n\r\n", false, "Error\tBART ERROR:", true},
  };
  // Both oversized bodies are 2000 bytes (hex 7d0), twice this limit. The chunked one never sends
  // its final chunk, so it must be refused before the body ends.
  h.engine().Settings().iconReplyLimit = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    // The count runs on across the cases, so it is read after Start and only closes caused by this
    // reply are compared.
    const int closes = h.net().CloseCount(kIcon);
    if (!c.reply.empty()) h.Deliver(kIcon, c.reply);
    if (c.closeAfter) h.net().RemoteClose(kIcon);
    const Events events = h.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    // Only the expected length is compared, since for errors the table gives just the start of the
    // line.
    EXPECT_EQ(events[0].substr(0, c.event.size()), c.event);
    EXPECT_EQ(h.net().CloseCount(kIcon) > closes, c.socketClosed);
    // Whatever follows the reply raises nothing more.
    if (!c.closeAfter && !c.socketClosed) h.Deliver(kIcon, Ok("more"));
    EXPECT_TRUE(h.TakeEvents().empty());
  }
}

TEST_F(WebFetch, ASocketFailureIsReported) {
  h.engine().GetBuddyIcon("bob", "icons.test", 8080);
  h.net().FailConnect(kIcon, 111, "Connection refused");
  // The event carries the error text but not the number 111.
  EXPECT_EQ(h.TakeEvents(), Events{"Error\tBART ERROR:Connection refused"});
  // A port of 0 is refused by the call itself with an exception, not later through an event.
  EXPECT_THROW(h.engine().GetBuddyIcon("bob", "icons.test", 0), std::out_of_range);
}

TEST(WebHostText, NamesTheSchemeHostAndPort) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"icons.test", false, "icons.test", 8080},  // a bare host takes the port given
      {"https://icons.test", true, "icons.test", 443},
      {"HTTPS://icons.test/", true, "icons.test", 443},
      {"https://icons.test:8443", true, "icons.test", 8443},
      {"https://[::1]:4443", true, "::1", 4443},
      {"https://127.0.0.1", true, "127.0.0.1", 443},
      {"http://icons.test", false, "icons.test", 80},
      {"Http://icons.test:81/", false, "icons.test", 81},
  };
  for (const Case& c : cases) {
    const WebHost web = ParseWebHost(c.text, 8080);
    EXPECT_EQ(web.tls, c.tls) << c.text;
    EXPECT_EQ(web.host, c.host) << c.text;
    EXPECT_EQ(web.port, c.port) << c.text;
  }
  for (const char* bad : {"https://", "https://:443", "https://icons.test/path", "https://icons.test:0",
                          "https://icons.test:x", "https://icons.test:70000", "http://h//"}) {
    EXPECT_THROW(ParseWebHost(bad, 80), std::invalid_argument) << bad;
  }
}

TEST_F(WebFetch, AnHttpsHostIsFetchedOverVerifiedTlsThroughTheProxy) {
  h.engine().Settings().tlsCaFile = "/trust/ca.pem";
  h.engine().Settings().tlsServerName = "login.test";  // the OSCAR servers' name, not the web host's
  h.engine().Settings().proxy = "http://proxy.test:3128";
  h.engine().GetBuddyIcon("bob", "https://icons.test:8443");
  EXPECT_EQ(h.net().ConnectedHost(kIcon), "icons.test");
  EXPECT_EQ(h.net().ConnectedPort(kIcon), 8443);
  const ConnectOptions options = h.net().ConnectedOptions(kIcon);
  EXPECT_TRUE(options.tls);
  EXPECT_EQ(options.caFile, "/trust/ca.pem");
  EXPECT_EQ(options.serverName, "");  // checked against icons.test
  EXPECT_EQ(options.proxy, ParseProxyUrl("http://proxy.test:3128"));
  h.net().CompleteConnect(kIcon);
  // The request goes to the host itself, even when the icon web host set is
  // another.
  h.engine().Settings().iconWebHost = "elsewhere.test";
  EXPECT_EQ(h.net().TakeSent(kIcon), BuildWebRequest("icons.test", "", "bob"));
  h.Deliver(kIcon, Ok(CapturedGif()));
  EXPECT_EQ(h.TakeEvents(), Events{"IncomingBuddyIcon\tbob\t" + EscapeBytes(CapturedGif())});

  // The setting as a URL: TLS on 443; a plain host keeps plain HTTP (through
  // the proxy all the same).
  h.engine().Settings().iconWebHost = "https://icons.test";
  h.engine().GetBuddyIcon("bob");
  EXPECT_EQ(h.net().ConnectedPort(kIcon), 443);
  EXPECT_TRUE(h.net().ConnectedOptions(kIcon).tls);
  h.net().CompleteConnect(kIcon);
  EXPECT_EQ(h.net().TakeSent(kIcon), BuildWebRequest("icons.test", "icons.test", "bob"));
  h.engine().Settings().tls = true;
  h.engine().GetBuddyIcon("bob", "icons.test", 80);
  EXPECT_FALSE(h.net().ConnectedOptions(kIcon).tls);
  EXPECT_EQ(h.net().ConnectedOptions(kIcon).proxy.kind, ProxyConfig::Kind::Http);
  // The URL form of a plain host: the request through another host (a plain
  // HTTP proxy) names it in the absolute form.
  h.engine().Settings().iconWebHost = "http://icons.test";
  h.engine().GetBuddyIcon("bob", "cache.test", 3128);
  h.net().CompleteConnect(kIcon);
  EXPECT_EQ(h.net().TakeSent(kIcon), BuildWebRequest("cache.test", "icons.test", "bob"));
  // A URL that is none throws, and nothing connects.
  const int connects = h.net().CloseCount(kIcon);
  EXPECT_THROW(h.engine().GetBuddyIcon("bob", "https://icons.test/x"), std::invalid_argument);
  EXPECT_EQ(h.net().CloseCount(kIcon), connects);
}

}  // namespace
}  // namespace tolvane::icons

namespace tolvane::icons {
namespace {
// Today's servers have no icon web host: none is set unless the host sets one.
TEST(IconSettings, NoWebHostAndOneMebibyteBodiesByDefault) {
  const TolvaneSettings settings;
  EXPECT_EQ(settings.iconWebHost, "");
  // This is 1048576 bytes, the limit that the reply shape test lowers to 1000.
  EXPECT_EQ(settings.iconReplyLimit, 1024u * 1024u);
}
}  // namespace
}  // namespace tolvane::icons
