#include "testserver/connection.hpp"

#include "codec/bytes.hpp"
#include "codec/random.hpp"
#include "codec/snac.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <exception>

namespace tolvane::testserver {

namespace {

// Each connection numbers its frames from a random start of its own.  Both
// bytes of the start stay away from 00 so that the first frames of a
// connection never carry a 00 byte in their sequence word.
std::uint16_t FirstSequence() {
  const auto high = static_cast<unsigned>(codec::RandomInRange(0x10, 0x7F));
  const auto low = static_cast<unsigned>(codec::RandomInRange(0x10, 0xE0));
  return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace

Connection::Connection(boost::asio::ip::tcp::socket socket, std::unique_ptr<Handler> handler)
    : socket_(std::move(socket)), handler_(std::move(handler)), sequence_(FirstSequence()) {}

Connection::~Connection() = default;

void Connection::Start() {
  open_ = true;
  handler_->OnStart(*this);
  ReadHeader();
}

void Connection::ReadHeader() {
  header_.assign(codec::kFlapHeaderSize, '\0');
  auto self = shared_from_this();
  boost::asio::async_read(socket_, boost::asio::buffer(header_.data(), header_.size()),
                          [self](const boost::system::error_code& ec, std::size_t) {
                            if (ec) {
                              self->Shutdown();
                              return;
                            }
                            if (self->header_[0] != '*') {
                              // Not FLAP: the stream cannot be resynchronised.
                              self->Shutdown();
                              return;
                            }
                            const auto length = static_cast<std::size_t>(
                                codec::WordToInt(std::string_view(self->header_).substr(4, 2)));
                            self->ReadBody(length);
                          });
}

void Connection::ReadBody(std::size_t length) {
  body_.assign(length, '\0');
  if (length == 0) {
    Deliver();
    return;
  }
  auto self = shared_from_this();
  boost::asio::async_read(socket_, boost::asio::buffer(body_.data(), body_.size()),
                          [self](const boost::system::error_code& ec, std::size_t) {
                            if (ec) {
                              self->Shutdown();
                              return;
                            }
                            self->Deliver();
                          });
}

void Connection::Deliver() {
  if (!open_) return;
  const std::string frame = header_ + body_;
  try {
    handler_->OnFrame(*this, codec::ParseFlap(frame));
  } catch (const std::exception&) {
    // A malformed frame is dropped; the connection goes on.
  }
  if (open_ && !closing_) ReadHeader();
}

void Connection::SendFrame(std::uint8_t channel, std::string_view data) {
  if (!open_ || closing_) return;
  outbox_.push_back(codec::BuildFlap(channel, sequence_, data));
  sequence_ = static_cast<std::uint16_t>(sequence_ + 1);
  if (!writing_) WriteNext();
}

void Connection::SendSnac(codec::SnacId id, std::string_view body, std::uint32_t requestId,
                          std::uint16_t flags) {
  std::string data = codec::SnacHeader(id, flags, requestId);
  data.append(body);
  SendFrame(2, data);
}

void Connection::WriteNext() {
  if (outbox_.empty()) {
    writing_ = false;
    if (closing_) Shutdown();
    return;
  }
  writing_ = true;
  auto self = shared_from_this();
  boost::asio::async_write(socket_, boost::asio::buffer(outbox_.front()),
                           [self](const boost::system::error_code& ec, std::size_t) {
                             if (!self->outbox_.empty()) self->outbox_.pop_front();
                             if (ec) {
                               self->outbox_.clear();
                               self->writing_ = false;
                               self->Shutdown();
                               return;
                             }
                             self->WriteNext();
                           });
}

void Connection::Close() {
  if (!open_ || closing_) return;
  closing_ = true;
  if (!writing_) Shutdown();
}

void Connection::Abort() {
  if (!open_) return;
  closing_ = true;
  // A write still under way completes with an error and finds the
  // connection shut down; its buffer stays queued until then.
  Shutdown();
}

void Connection::Shutdown() {
  if (!open_ && closedReported_) return;
  auto self = shared_from_this();  // the close listener may drop the last other owner
  open_ = false;
  boost::system::error_code ignored;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  if (!closedReported_) {
    closedReported_ = true;
    // What a close handler fails at is lost; the server goes on.
    try {
      handler_->OnClosed(*this);
    } catch (const std::exception&) {
    }
    try {
      if (closeListener_) closeListener_(*this);
    } catch (const std::exception&) {
    }
  }
}

std::string Connection::RemoteAddress() const {
  boost::system::error_code ec;
  auto endpoint = socket_.remote_endpoint(ec);
  if (ec) return "0.0.0.0";
  return endpoint.address().to_string();
}

std::string Connection::RemoteAddressBytes() const {
  boost::system::error_code ec;
  auto endpoint = socket_.remote_endpoint(ec);
  if (ec || !endpoint.address().is_v4()) return std::string(4, '\0');
  auto bytes = endpoint.address().to_v4().to_bytes();
  return std::string(bytes.begin(), bytes.end());
}

void Connection::Bind(std::string accountKey, std::uint16_t family, std::string cookieData) {
  accountKey_ = std::move(accountKey);
  family_ = family;
  cookieData_ = std::move(cookieData);
}

}  // namespace tolvane::testserver
