// A tiny OSCAR client for driving the loopback server over real TCP: FLAP
// frames in and out, built and read with the codec only.  Every wait is
// bounded by a deadline, so a server that stays silent fails a test
// instead of hanging it.
#pragma once

#include "codec/snac.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::testserver::testing {

inline constexpr std::chrono::milliseconds kWait{5000};

struct Frame {
  std::uint8_t channel = 0;
  std::uint16_t sequence = 0;
  std::string data;  // after the FLAP header

  bool IsSnac(std::uint16_t family, std::uint16_t subtype) const;
  // Throws std::out_of_range when data is no SNAC.
  codec::SnacView Snac() const { return codec::ParseSnac(data); }
  std::string Body() const { return std::string(Snac().body); }
};

class RawClient {
 public:
  RawClient();
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connect(const std::string& host, std::uint16_t port);
  // "host:port" as written in authorization replies and redirects.
  bool Connect(const std::string& hostPort);

  void SendFrame(std::uint8_t channel, const std::string& data);
  void SendRaw(const std::string& bytes);
  void SendSnac(std::uint16_t family, std::uint16_t subtype, const std::string& body,
                std::uint32_t requestId = 0);

  // The next frame, or nullopt when none came in time (or the peer closed).
  std::optional<Frame> Next(std::chrono::milliseconds wait = kWait);
  // The next SNAC family/subtype; frames before it are kept in Skipped().
  std::optional<Frame> WaitSnac(std::uint16_t family, std::uint16_t subtype,
                                std::chrono::milliseconds wait = kWait);
  // Every frame that arrives until none has come for `quiet`.
  std::vector<Frame> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  // Whether the server closed the connection within the wait.
  bool WaitClosed(std::chrono::milliseconds wait = kWait);
  bool Closed() const { return closed_; }
  void Close();

  std::vector<Frame>& Skipped() { return skipped_; }

 private:
  bool ReadMore(std::chrono::steady_clock::time_point deadline);
  std::optional<Frame> TakeBuffered();

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string inbox_;
  std::vector<Frame> skipped_;
  std::uint16_t sequence_ = 0x0100;
  bool closed_ = false;
};

}  // namespace tolvane::testserver::testing
