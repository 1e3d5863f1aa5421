// HOST[:PORT] endpoints and NAME:PASSWORD accounts of the command line.
#include "apps/cli_values.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

// A text, whether port 0 is allowed for it, and the result. For refused texts expected stays empty
// and is not compared.
struct EndpointCase {
  std::string text;
  bool allowZero;
  bool ok;
  Endpoint expected;  // when ok
};

class EndpointText : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointText, Parses) {
  const auto& c = GetParam();
  // 5190 is the port for texts that name none: "[::1]" gives host "::1" with port 5190.
  const auto parsed = ParseEndpoint(c.text, 5190, c.allowZero);
  ASSERT_EQ(bool(parsed), c.ok) << c.text << ": " << parsed.error;
  if (c.ok) {
    EXPECT_EQ(*parsed.value, c.expected);
  }
}

// Without brackets, "::1" is all host, so an IPv6 address needs them to carry a port. Port 0
// depends on the flag, 65535 is the last accepted port, and "host:" is refused rather than given
// the default.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, EndpointText,
    ::testing::Values(EndpointCase{"login.example.net", false, true, {"login.example.net", 5190}},
                      EndpointCase{"127.0.0.1:1234", false, true, {"127.0.0.1", 1234}},
                      EndpointCase{"[::1]:5191", false, true, {"::1", 5191}},
                      EndpointCase{"[::1]", false, true, {"::1", 5190}},
                      EndpointCase{"::1", false, true, {"::1", 5190}},
                      EndpointCase{"127.0.0.1:0", true, true, {"127.0.0.1", 0}},
                      EndpointCase{"127.0.0.1:0", false, false, {}},
                      EndpointCase{"host:65535", false, true, {"host", 65535}},
                      EndpointCase{"host:65536", false, false, {}}, EndpointCase{"host:", false, false, {}},
                      EndpointCase{"host:51x", false, false, {}}, EndpointCase{":5190", false, false, {}},
                      EndpointCase{"", false, false, {}}, EndpointCase{"[::1", false, false, {}},
                      EndpointCase{"[::1]5190", false, false, {}}, EndpointCase{"[]:5190", false, false, {}}));

// The brackets keep the port apart from the colons of the address, in the form ParseEndpoint reads
// back.
TEST(EndpointText, FormatsIPv6InBrackets) {
  EXPECT_EQ(FormatEndpoint("127.0.0.1", 5190), "127.0.0.1:5190");
  EXPECT_EQ(FormatEndpoint("::1", 40000), "[::1]:40000");
}

TEST(HostText, IsAHostWithoutAPort) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
  };
  for (const Case& c : {Case{"127.0.0.2", "127.0.0.2"}, Case{"tls.example.net", "tls.example.net"}, Case{"::1", "::1"},
                        Case{"[::1]", "::1"}, Case{"127.0.0.2:5190", nullptr}, Case{"[::1]:5190", nullptr},
                        Case{"", nullptr}, Case{"[]", nullptr}, Case{"a b", nullptr}, Case{"host/x", nullptr}}) {
    const auto parsed = ParseHost(c.text);
    ASSERT_EQ(bool(parsed), c.host != nullptr) << c.text << ": " << parsed.error;
    if (c.host != nullptr) {
      EXPECT_EQ(*parsed.value, c.host) << c.text;
    }
  }
}

// A password may contain colons, also at its end: "bob:pa:ss:" gives the name "bob" and the
// password "pa:ss:". A name therefore cannot contain one.
TEST(AccountText, SplitsAtTheFirstColon) {
  auto plain = ParseAccountSpec("alice:secret1");
  ASSERT_TRUE(plain) << plain.error;
  EXPECT_EQ(*plain.value, (AccountSpec{"alice", "secret1"}));
  auto colons = ParseAccountSpec("bob:pa:ss:");
  ASSERT_TRUE(colons) << colons.error;
  EXPECT_EQ(*colons.value, (AccountSpec{"bob", "pa:ss:"}));
}

// ":Sekrit9" has a password but no name. Its error must not show the password, which is what the
// search checks; the other texts do not contain that word.
TEST(AccountText, IsRefusedWithoutNameOrPassword) {
  for (const char* text : {"alice", ":Sekrit9", "alice:", ""}) {
    const auto parsed = ParseAccountSpec(text);
    EXPECT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error.find("Sekrit9"), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace tolvane::app
