#include "raw_client.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>

#include <array>

namespace tolvane::testserver::testing {

bool Frame::IsSnac(std::uint16_t family, std::uint16_t subtype) const {
  if (channel != 2 || data.size() < codec::kSnacHeaderSize) return false;
  const codec::SnacView v = Snac();
  return v.family == family && v.subtype == subtype;
}

RawClient::RawClient() : socket_(io_) {}

RawClient::~RawClient() { Close(); }

bool RawClient::Connect(const std::string& host, std::uint16_t port) {
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
  bool done = false;
  boost::system::error_code result;
  socket_.async_connect(endpoint, [&](const boost::system::error_code& ec) {
    result = ec;
    done = true;
  });
  io_.restart();
  io_.run_for(kWait);
  if (!done) {
    Close();
    return false;
  }
  if (result) return false;
  boost::system::error_code ignored;
  socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  return true;
}

bool RawClient::Connect(const std::string& hostPort) {
  const auto colon = hostPort.rfind(':');
  if (colon == std::string::npos) return false;
  const int port = std::stoi(hostPort.substr(colon + 1));
  return Connect(hostPort.substr(0, colon), static_cast<std::uint16_t>(port));
}

void RawClient::SendRaw(const std::string& bytes) {
  boost::system::error_code ec;
  boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
}

void RawClient::SendFrame(std::uint8_t channel, const std::string& data) {
  SendRaw(codec::BuildFlap(channel, sequence_++, data));
}

void RawClient::SendSnac(std::uint16_t family, std::uint16_t subtype, const std::string& body,
                         std::uint32_t requestId) {
  SendFrame(2, codec::SnacHeader(family, subtype, 0, requestId) + body);
}

std::optional<Frame> RawClient::TakeBuffered() {
  if (inbox_.size() < codec::kFlapHeaderSize) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(codec::WordToInt(inbox_.substr(4, 2)));
  if (inbox_.size() < codec::kFlapHeaderSize + length) return std::nullopt;
  Frame f;
  f.channel = static_cast<std::uint8_t>(inbox_[1]);
  f.sequence = static_cast<std::uint16_t>(codec::WordToInt(inbox_.substr(2, 2)));
  f.data = inbox_.substr(codec::kFlapHeaderSize, length);
  inbox_.erase(0, codec::kFlapHeaderSize + length);
  return f;
}

bool RawClient::ReadMore(std::chrono::steady_clock::time_point deadline) {
  if (closed_) return false;
  std::array<char, 4096> buffer{};
  bool done = false;
  boost::system::error_code result;
  std::size_t got = 0;
  socket_.async_read_some(boost::asio::buffer(buffer),
                          [&](const boost::system::error_code& ec, std::size_t n) {
                            result = ec;
                            got = n;
                            done = true;
                          });
  io_.restart();
  io_.run_until(deadline);
  if (!done) {
    boost::system::error_code ignored;
    socket_.cancel(ignored);
    io_.restart();
    io_.run_for(std::chrono::milliseconds(500));  // lets the cancelled read complete
    if (done && !result) inbox_.append(buffer.data(), got);
    return false;
  }
  if (result) {
    closed_ = true;
    return false;
  }
  inbox_.append(buffer.data(), got);
  return true;
}

std::optional<Frame> RawClient::Next(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto f = TakeBuffered()) return f;
    if (std::chrono::steady_clock::now() >= deadline || !ReadMore(deadline)) {
      return TakeBuffered();
    }
  }
}

std::optional<Frame> RawClient::WaitSnac(std::uint16_t family, std::uint16_t subtype,
                                         std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int frames = 0; frames < 1000; ++frames) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto f = Next(left);
    if (!f) return std::nullopt;
    if (f->IsSnac(family, subtype)) return f;
    skipped_.push_back(std::move(*f));
  }
  return std::nullopt;
}

std::vector<Frame> RawClient::Drain(std::chrono::milliseconds quiet) {
  std::vector<Frame> frames;
  for (int n = 0; n < 1000; ++n) {
    auto f = Next(quiet);
    if (!f) break;
    frames.push_back(std::move(*f));
  }
  return frames;
}

bool RawClient::WaitClosed(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!closed_ && std::chrono::steady_clock::now() < deadline) {
    ReadMore(deadline);
    while (auto f = TakeBuffered()) skipped_.push_back(std::move(*f));
  }
  return closed_;
}

void RawClient::Close() {
  boost::system::error_code ignored;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace tolvane::testserver::testing
