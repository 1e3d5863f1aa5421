// Sign-on fields of one instance: who signs on, where the main service is,
// and the redirect waiting for the next service connection.
#pragma once

#include <bitset>
#include <string>

namespace tolvane::signon {

struct SignonState {
  std::string loginName;      // as given to Login, sent unchanged
  std::string password;       // as given to Login; never logged
  std::string ownScreenName;  // as the server formats it
  std::string mainHost;
  int mainPort = 0;
  std::string mainCookie;
  // The last service redirect: host, port and cookie for the next service
  // connection's greeting.
  std::string pendingServiceHost;
  int pendingServicePort = 0;
  std::string pendingServiceCookie;
  // Whether the stored list has been activated during this login.
  int listActivated = 0;
  // Connections on which the rate request has gone out.
  std::bitset<1001> rateRequested;

  void reset() { *this = SignonState{}; }
};

}  // namespace tolvane::signon
