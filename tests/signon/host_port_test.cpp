/*
 * Checks how ParseHostPort splits an address text into host and optional port, by a table of
 * accepted forms and a list of port texts that must throw.
 */
#include "signon/host_port.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::signon {
namespace {

// A bare text with several colons is all host, so ::1 has no port; only brackets let an IPv6
// address carry one.
TEST(SplitHostPort, Forms) {
  struct Case {
    const char* text;
    const char* host;
    int port;  // -1: none given
  } cases[] = {
      {"127.0.0.1:15191", "127.0.0.1", 15191},
      {"10.0.0.1", "10.0.0.1", -1},
      {"bos.example.net:5190", "bos.example.net", 5190},
      {"[::1]:6000", "::1", 6000},
      {"[fe80::1%eth0]:0", "fe80::1%eth0", 0},
      {"[::1]", "::1", -1},
      {"::1", "::1", -1},
      {"2001:db8::7", "2001:db8::7", -1},
      {"host:65535", "host", 65535},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    const HostPort hp = ParseHostPort(c.text);
    EXPECT_EQ(hp.host, c.host) << c.text;
    EXPECT_EQ(hp.port ? *hp.port : -1, c.port) << c.text;
  }
}

// Text that is empty or not all digits is invalid_argument; digits above 65535 are out_of_range,
// even when too many for 64 bits.
TEST(SplitHostPort, PortThatIsNoNumberThrows) {
  EXPECT_THROW(ParseHostPort("host:"), std::invalid_argument);
  EXPECT_THROW(ParseHostPort("host:51x0"), std::invalid_argument);
  EXPECT_THROW(ParseHostPort("host:-1"), std::invalid_argument);
  EXPECT_THROW(ParseHostPort("[::1]:http"), std::invalid_argument);
  EXPECT_THROW(ParseHostPort("host:65536"), std::out_of_range);
  EXPECT_THROW(ParseHostPort("host:99999999999999999999"), std::out_of_range);
}

}  // namespace
}  // namespace tolvane::signon
