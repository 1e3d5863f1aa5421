// Sign-on fields of one instance: who signs on, where the main service is,
// the redirect waiting for the next service connection, and on which
// connections the rate request has gone out.
#pragma once

#include <tolvane/sockets.hpp>

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tolvane::signon {

class SignonState {
 public:
  // Login: the name and password as the host gave them, and the
  // authorization server.
  void Begin(std::string loginName, std::string password, std::string server, int port);
  const std::string& LoginName() const { return loginName_; }
  const std::string& Password() const { return password_; }
  const std::string& AuthServer() const { return authServer_; }
  int AuthPort() const { return authPort_; }

  // The authorization server refused the login with this code (kept until
  // taken).
  void NoteRefusal(int code) { refusal_ = code; }
  std::optional<int> TakeRefusal() { return std::exchange(refusal_, std::nullopt); }

  // The authorization reply accepted the login: the name as the server
  // formats it and where the main service is.
  void HandOff(std::string ownScreenName, std::string host, int port, std::string cookie);
  const std::string& OwnScreenName() const { return ownScreenName_; }
  const std::string& MainHost() const { return mainHost_; }
  int MainPort() const { return mainPort_; }
  const std::string& MainCookie() const { return mainCookie_; }

  // The last service redirect: host, port and cookie for the next service
  // connection's greeting.
  void ExpectService(std::string host, int port, std::string cookie);
  const std::string& PendingServiceHost() const { return pendingServiceHost_; }
  int PendingServicePort() const { return pendingServicePort_; }
  const std::string& PendingServiceCookie() const { return pendingServiceCookie_; }

  // A connection opened at index asks for its rates afresh.
  void ConnectionOpened(int index);
  // True the first time for a connection, false after that until it is
  // opened again.
  bool TakeRateRequest(int index);
  // True for the first greeting (FLAP channel 1) of a connection, false for
  // every later one until it is opened again: only the first is answered.
  bool TakeGreeting(int index);

  void Reset() noexcept;

 private:
  std::string loginName_;      // as given to Login, sent unchanged
  std::string password_;       // as given to Login; in memory only, never logged
  std::string authServer_;
  int authPort_ = 0;
  std::optional<int> refusal_;
  std::string ownScreenName_;  // as the server formats it
  std::string mainHost_;
  int mainPort_ = 0;
  std::string mainCookie_;
  std::string pendingServiceHost_;
  int pendingServicePort_ = 0;
  std::string pendingServiceCookie_;
  std::bitset<kSocketSlots> rateRequested_;
  std::bitset<kSocketSlots> greeted_;
};

}  // namespace tolvane::signon
