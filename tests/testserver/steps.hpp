// Sign-on steps of a client, written out with the codec for the server
// tests: the two authorization exchanges, opening BOS or a service with a
// cookie, and a whole sign-on to a ready BOS connection.
#pragma once

#include "raw_client.hpp"
#include "testserver/server.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::testserver::testing {

// TLVs that own their bytes, in the order they came.
struct TlvList {
  std::vector<std::pair<std::uint16_t, std::string>> items;

  static TlvList Parse(std::string_view bytes);
  std::optional<std::string> Get(std::uint16_t type) const;
  std::vector<std::uint16_t> Types() const;
};

struct AuthOutcome {
  bool greeted = false;   // the first frame was channel 1, 00 00 00 01
  std::uint8_t channel = 0;  // of the reply
  TlvList reply;          // TLVs of the reply (after the SNAC header for 17,03)
  bool answered = false;
};

AuthOutcome RoastedLogin(const std::string& host, std::uint16_t port, const std::string& name,
                         const std::string& password);
AuthOutcome Md5Login(const std::string& host, std::uint16_t port, const std::string& name,
                     const std::string& password);

// Connects to hostPort, waits for the greeting, presents the cookie and
// waits for 01,03.  nullptr when any step fails; families gets 01,03's list.
std::unique_ptr<RawClient> OpenWithCookie(const std::string& hostPort, const std::string& cookie,
                                          std::vector<std::uint16_t>* families = nullptr);

// A user signed on to BOS: versions, rates, and (unless stopBeforeReady)
// client ready, confirmed by a round trip.
struct SignedOn {
  std::unique_ptr<RawClient> bos;
  std::string name;  // as the server wrote it
};
SignedOn SignOn(const std::string& host, std::uint16_t port, const std::string& name,
                const std::string& password, bool stopBeforeReady = false);
// The same after an authorization of the caller's (Md5Login sends TLV
// 0x004A = 01; RoastedLogin does not).
SignedOn SignOnAfter(const AuthOutcome& auth, bool stopBeforeReady = false);

// Sends 01,0E and waits for 01,0F: everything the server did for earlier
// SNACs of this connection has been sent by then.
bool RoundTrip(RawClient& client);

// SNAC builders of the test client.
std::string MessageBlock(const std::string& text);
std::string ChannelOneIcbm(const std::string& cookie, const std::string& to, const std::string& text,
                           bool ackRequested);
std::string SsiItemBytes(const std::string& name, std::uint16_t group, std::uint16_t item,
                         std::uint16_t type, const std::string& tlvs = {});

// A user info block read from a SNAC body.
struct ParsedUser {
  std::string name;
  std::uint16_t warning = 0;
  TlvList tlvs;
  std::size_t end = 0;  // offset just behind the block
};
ParsedUser ParseUser(std::string_view bytes, std::size_t offset = 0);

// A server with alice ("Al Ice" / secret1) and bob (bob / secret2).
class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture();
  explicit ServerFixture(ServerOptions options);
  static ServerOptions DefaultOptions();

  SignedOn Alice(bool stopBeforeReady = false) {
    return SignOn(server_.Address(), server_.AuthPort(), "alice", "secret1", stopBeforeReady);
  }
  SignedOn Bob(bool stopBeforeReady = false) {
    return SignOn(server_.Address(), server_.AuthPort(), "bob", "secret2", stopBeforeReady);
  }
  bool Online(const std::string& name);

  ServerThread server_;
};

}  // namespace tolvane::testserver::testing
