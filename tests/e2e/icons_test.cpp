// Buddy icons over real TCP: published and fetched through the loopback
// server's buddy-art service, and fetched over the web from a small Beast
// responder.
#include "support/e2e_session.hpp"
#include "support/http_responder.hpp"
#include "testserver/server.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/tolvane.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

using User = testing::E2eUser;

// A 1x1 GIF, and a second image with another digest.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00"
                       "\x00\x02\x02\x44\x01\x00\x3b",
                       35);
const std::string kOtherGif = kGif.substr(0, 34) + "\x3b\x3b";

class IconsEndToEnd : public ::testing::Test, protected testing::E2eSession {
 protected:
  IconsEndToEnd()
      : E2eSession(testserver::ServerOptions{"127.0.0.1",
                                             0,
                                             {{"alice", "secret1", "alice@example.com"},
                                              {"bob", "secret2", "bob@example.com"},
                                              {"carol", "secret3", "carol@example.com"}}},
                   [](testserver::Server& s) {
                     s.AddStoredBuddy("bob", "Buddies", "alice");
                     s.AddStoredBuddy("bob", "Buddies", "carol");
                   }) {}

  void SignOnAll() {
    SignOn(alice, "alice", "secret1", "alice");
    SignOn(carol, "carol", "secret3", "carol");
    SignOn(bob, "bob", "secret2", "bob");
  }

  std::string IconLine(const std::string& name, const std::string& icon) {
    return "IncomingBuddyIcon\t" + name + "\t" + EscapeBytes(icon);
  }

  User alice{io};
  User bob{io};
  User carol{io};
};

TEST_F(IconsEndToEnd, PublishedIconReachesABuddyThroughTheBuddyArtService) {
  SignOnAll();
  // alice's arrival at bob's sign-on (no icon yet) may come after LoggedIn:
  // the update that names her hash is the one after it.
  ASSERT_TRUE(RunUntilSeen(bob, 0, "BuddyUpdate\talice\t1")) << bob.Dump();
  std::size_t bobMark = bob.Mark();
  alice.engine.UpdateBuddyIcon(kGif, false);
  ASSERT_TRUE(RunUntilSeen(alice, 0, "AdminResult\t5\ttrue")) << alice.Dump();
  // The upload tells bob her hash (03,0B, TLV 0x001D).
  ASSERT_TRUE(RunUntilSeen(bob, bobMark, "BuddyUpdate\talice\t1")) << bob.Dump();
  bobMark = bob.Mark();
  bob.engine.GetBuddyIcon("alice");
  ASSERT_TRUE(RunUntilSeen(bob, bobMark, IconLine("alice", kGif))) << bob.Dump();
  // carol has no icon: no hash, no request.
  bobMark = bob.Mark();
  bob.engine.GetBuddyIcon("carol");
  EXPECT_TRUE(bob.SawSince(bobMark, "IncomingNoIcon\tcarol")) << bob.Dump();

  // A second icon: bob fetches the new one.
  std::size_t aliceMark = alice.Mark();
  bobMark = bob.Mark();
  alice.engine.UpdateBuddyIcon(kOtherGif, false);
  ASSERT_TRUE(RunUntilSeen(alice, aliceMark, "AdminResult\t5\ttrue")) << alice.Dump();
  ASSERT_TRUE(RunUntilSeen(bob, bobMark, "BuddyUpdate\talice\t1")) << bob.Dump();
  bobMark = bob.Mark();
  bob.engine.GetBuddyIcon("alice");
  ASSERT_TRUE(RunUntilSeen(bob, bobMark, IconLine("alice", kOtherGif))) << bob.Dump();

  // Publishing the first icon again: the server holds it, nothing is uploaded.
  aliceMark = alice.Mark();
  alice.engine.UpdateBuddyIcon(kGif, false);
  ASSERT_TRUE(RunUntilSeen(alice, aliceMark, "AdminResult\t5\ttrue")) << alice.Dump();
}

TEST_F(IconsEndToEnd, WebFetchAgainstAnHttpResponder) {
  testing::HttpResponder web(kGif, 2 * 1024 * 1024);
  SignOn(bob, "bob", "secret2", "bob");
  struct Case {
    const char* name;
    std::string line;  // the one event, or its start
  } cases[] = {
      {"gif", IconLine("gif", kGif)},
      {"chunked", IconLine("chunked", kGif)},
      {"missing", "IncomingNoIcon\tmissing"},
      {"truncated", "Error\tBART ERROR:"},
      {"huge", "Error\tBART ERROR:"},
  };
  // The icon events raised from mark on (the sign-on's own replies may
  // still be arriving).
  const auto iconEvents = [&](std::size_t mark) {
    std::vector<std::string> out;
    for (std::size_t i = mark; i < bob.events.size(); ++i) {
      const std::string& e = bob.events[i];
      if (e.rfind("IncomingBuddyIcon\t", 0) == 0 || e.rfind("IncomingNoIcon\t", 0) == 0 || e.rfind("Error\t", 0) == 0)
        out.push_back(e);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = bob.Mark();
    bob.engine.GetBuddyIcon(c.name, "127.0.0.1", web.Port());
    ASSERT_TRUE(RunUntil([&] { return !iconEvents(mark).empty(); })) << bob.Dump();
    const std::vector<std::string> got = iconEvents(mark);
    ASSERT_EQ(got.size(), 1u) << bob.Dump();
    EXPECT_EQ(got[0].substr(0, c.line.size()), c.line);
  }
  // A name with CR LF, blanks and & stays one request line.
  const std::size_t mark = bob.Mark();
  bob.engine.GetBuddyIcon("a b\r\nHost: evil&type=9", "127.0.0.1", web.Port());
  ASSERT_TRUE(RunUntil([&] { return !iconEvents(mark).empty(); })) << bob.Dump();
  EXPECT_EQ(iconEvents(mark), std::vector<std::string>{"IncomingNoIcon\ta b\\x0D\\x0AHost: evil&type=9"});
  const std::vector<std::string> requests = web.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().substr(0, requests.back().find("\r\n")),
            "GET /BartSNQuery?type=1&screenname=a%20b%0D%0AHost%3A%20evil%26type%3D9 HTTP/1.1");
  for (const std::string& r : requests) EXPECT_EQ(r.find("Accept-Encoding"), std::string::npos) << r;
}

}  // namespace
}  // namespace tolvane
