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
