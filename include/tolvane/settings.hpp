// Values the engine needs that belong to the service rather than to the
// protocol.  Each has a sensible default; a host may change them.
#pragma once

#include <string>

namespace tolvane {

struct TolvaneSettings {
  // The service's web host name.  An administration error reply that names it
  // marks a refused e-mail change.
  std::string serviceWebHost = "aim.aol.com";
  // The buddy-icon web server that GetBuddyIcon asks by default (port 80).
  std::string iconWebHost = "o.aimcdn.net";
  // The IPv4 address written into talk proposals.
  std::string talkAddress = "127.0.0.1";
  // The table the roasted sign-on XORs the password with (16 bytes); the
  // service prescribes this value.
  std::string roastingTable = std::string("\xF3\x26\x81\xC4\x39\x86\xDB\x92\x71\xA3\xB9\xE6\x53\x7A\x95\x7C", 16);
  // The profile published at sign-on.
  std::string defaultProfile = "<center><font face=verdana color=#004080>Tolvane</font></center>";
};

}  // namespace tolvane
