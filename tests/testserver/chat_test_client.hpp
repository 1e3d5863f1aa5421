// A bare OSCAR client for the chat service tests: FLAP frames over real
// loopback TCP, built and read with the codec only (not the engine), so the
// tests see exactly what the server puts on the wire.  Every wait is
// bounded by a deadline; a wait that runs out returns nothing and the test
// fails on that.
#pragma once

#include "codec/snac.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testserver::chattest {

inline constexpr std::chrono::seconds kWait{5};

struct Frame {
  std::uint8_t channel = 0;
  std::string data;  // FLAP data
};

struct Snac {
  std::uint16_t family = 0;
  std::uint16_t subtype = 0;
  std::uint32_t requestId = 0;
  std::string body;
};

class RawConnection {
 public:
  RawConnection();
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connect(const std::string& host, std::uint16_t port);
  // "host:port" as the server writes it in redirects.
  bool Connect(const std::string& address);

  bool SendFrame(std::uint8_t channel, std::string_view data);
  bool SendSnac(std::uint16_t family, std::uint16_t subtype, std::string_view body,
                std::uint32_t requestId = 0);

  // The first frame received and not taken yet.
  std::optional<Frame> NextFrame();
  // The first SNAC of that family and subtype received and not taken yet;
  // frames of other kinds stay queued, in order.
  std::optional<Snac> WaitSnac(std::uint16_t family, std::uint16_t subtype);
  // The SNACs received and not taken yet, in order, without waiting.
  std::vector<Snac> QueuedSnacs() const;
  // Forgets what was received and not taken yet.
  void DropQueued() { frames_.clear(); }

  // A round trip: 01,06 -> 01,07.  Everything the server sent on this
  // connection before answering is queued once it returns true.
  bool Sync();

  // Half-closes and waits for the server to close its side (by then it
  // has handled the close).
  bool Leave();
  // Waits until the server closes the connection.
  bool WaitClosed();
  bool Closed() const { return closed_; }

 private:
  template <class Pred>
  bool RunUntil(Pred done);
  void ReadHeader();

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string header_;
  std::string body_;
  std::deque<Frame> frames_;
  bool closed_ = false;
};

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

  RawConnection& Bos() { return bos_; }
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
  static std::unique_ptr<RawConnection> OpenService(const Redirect& redirect, bool clientReady,
                                                    std::string* familyList = nullptr);

 private:
  std::string name_;
  RawConnection bos_;
};

// The types of the TLVs of a chain, in order.
std::vector<std::uint16_t> TlvTypes(std::string_view chain);

// The screen names of consecutive user info blocks (0E,03 / 0E,04 bodies).
std::vector<std::string> ScreenNames(std::string_view blocks);

}  // namespace tolvane::testserver::chattest
