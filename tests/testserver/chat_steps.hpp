// The steps of a client of the chat service tests, on the raw client: the
// roasted sign-on to a ready BOS connection, the 01,04 service request and
// the set-up of the connection it redirects to -- in the layouts our client
// uses.  A step that fails or runs out of time gives nothing and the test
// fails on that.
#pragma once

#include "testserver/raw_client.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver::chattest {

using testing::RawClient;
using testing::ReceivedSnac;

// Where a 01,05 redirect sends the client.
struct Redirect {
  std::string address;
  std::string cookie;
  std::uint16_t family = 0;
  std::vector<std::uint16_t> tlvTypes;  // in the order the server wrote them
};

// A user signed on to BOS through the roasted sign-on, past his 01,02.
class TestUser {
 public:
  // nullptr when any step fails.
  static std::unique_ptr<TestUser> SignOn(const std::string& host, std::uint16_t authPort,
                                          const std::string& name, const std::string& password);

  RawClient& Bos() { return bos_; }
  const std::string& Name() const { return name_; }

  // 01,04 for the family (tlvs after the family word): the redirect, or
  // the error code of the 01,01 refusing it.
  struct ServiceReply {
    std::optional<Redirect> redirect;
    std::uint16_t error = 0;
  };
  ServiceReply RequestService(std::uint16_t family, std::string_view tlvs = {});

  // Opens the redirect's connection and runs the set-up up to the rate
  // acknowledgement; with clientReady also sends the 01,02.  nullptr when
  // a step fails.  familyList receives the body of the server's 01,03.
  static std::unique_ptr<RawClient> OpenService(const Redirect& redirect, bool clientReady,
                                                std::string* familyList = nullptr);

 private:
  std::string name_;
  RawClient bos_;
};

// The types of the TLVs of a chain, in order.
std::vector<std::uint16_t> TlvTypes(std::string_view chain);

// The screen names of consecutive user info blocks (0E,03 / 0E,04 bodies).
std::vector<std::string> ScreenNames(std::string_view blocks);

}  // namespace tolvane::testserver::chattest
