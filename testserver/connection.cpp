#include "testserver/connection.hpp"

#include "codec/bytes.hpp"
#include "codec/random.hpp"
#include "codec/snac.hpp"
#include "net/tls_channel.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <stdexcept>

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

namespace {

constexpr std::size_t kFirstReadSize = 1024;
constexpr std::size_t kLargestFrame = codec::kFlapHeaderSize + 0xFFFF;
// A client that keeps the buffer full gets reads this large: many frames
// handled, and their output written, per turn.
constexpr std::size_t kMostRead = 256u << 10;

}  // namespace

Connection::Connection(boost::asio::ip::tcp::socket socket, std::unique_ptr<Handler> handler,
                       boost::asio::ssl::context* tls)
    : socket_(std::move(socket)),
      handler_(std::move(handler)),
      signOnTimer_(socket_.get_executor()),
      sequence_(FirstSequence()) {
  if (tls != nullptr) {
    tls_ = std::make_shared<net::TlsChannel>(socket_, tls->native_handle(), /*server=*/true);
    // As much ciphertext a socket read as the plain reads take.
    tls_->SetReadSize(kMostRead);
  }
}

template <class Done>
void Connection::ReadSome(boost::asio::mutable_buffer buffer, Done&& done) {
  if (tls_) {
    tls_->AsyncReadSome(buffer, std::forward<Done>(done));
  } else {
    socket_.async_read_some(buffer, std::forward<Done>(done));
  }
}

namespace {

// Writes the whole of buffer through TLS, one channel write after the
// other; done(ec, bytes) once all is out or one failed.
void WriteAllTls(const std::shared_ptr<net::TlsChannel>& tls, boost::asio::const_buffer buffer, std::size_t written,
                 std::function<void(const boost::system::error_code&, std::size_t)> done) {
  const boost::asio::const_buffer rest = buffer + written;
  tls->AsyncWriteSome(std::span<const boost::asio::const_buffer>(&rest, 1),
                      [tls, buffer, written, done = std::move(done)](const boost::system::error_code& ec,
                                                                     std::size_t n) mutable {
                        if (ec || written + n >= buffer.size()) {
                          done(ec, written + n);
                          return;
                        }
                        WriteAllTls(tls, buffer, written + n, std::move(done));
                      });
}

}  // namespace

template <class Done>
void Connection::WriteAll(boost::asio::const_buffer buffer, Done&& done) {
  if (tls_) {
    WriteAllTls(tls_, buffer, 0, std::forward<Done>(done));
  } else {
    boost::asio::async_write(socket_, buffer, std::forward<Done>(done));
  }
}

Connection::~Connection() = default;

TlsSummary Connection::Tls() const {
  if (!tls_ || !handshakeDone_) return {};
  SSL* ssl = tls_->native_handle();
  TlsSummary summary;
  if (const char* cipher = SSL_get_cipher_name(ssl)) summary.cipher = cipher;
  if (const char* group = SSL_group_to_name(ssl, SSL_get_negotiated_group(ssl))) summary.group = group;
  if (EVP_PKEY* key = SSL_get_privatekey(ssl)) {
    char curve[64] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
        EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, curve, sizeof curve, &length) == 1) {
      const char* nist = EC_curve_nid2nist(OBJ_sn2nid(curve));
      summary.keyType = std::string("ECDSA ") + (nist != nullptr ? nist : curve);
    } else {
      summary.keyType = std::string(EVP_PKEY_get0_type_name(key) != nullptr ? EVP_PKEY_get0_type_name(key) : "?") +
                        "-" + std::to_string(EVP_PKEY_get_bits(key));
    }
  }
  summary.resumed = SSL_session_reused(ssl) == 1;
  return summary;
}

void Connection::Start() {
  open_ = true;
  if (limits_.signOnTime.count() > 0) {
    signOnTimer_.expires_after(limits_.signOnTime);
    std::weak_ptr<Connection> weak = shared_from_this();
    signOnTimer_.async_wait([weak](const boost::system::error_code& ec) {
      auto self = weak.lock();
      if (ec || !self || self->signedOn_) return;
      self->Abort();
    });
  }
  if (!tls_) {
    Begin();
    return;
  }
  // The sign-on time limit covers the handshake too.
  tls_->AsyncHandshake([self = shared_from_this()](const boost::system::error_code& ec) {
                          if (!self->open_) return;
                          if (ec) {
                            self->Shutdown();
                            return;
                          }
                          self->handshakeDone_ = true;
                          self->Begin();
                        });
}

void Connection::Begin() {
  handler_->OnStart(*this);
  ReadMore();
}

void Connection::ReadMore() {
  if (!open_ || closing_) return;
  // What is left of a frame moves to the front: every read gets the whole
  // room behind it, and the room is never cut short by delivered bytes.
  if (inHead_ > 0) {
    if (inHead_ < inTail_) std::memmove(in_.data(), in_.data() + inHead_, inTail_ - inHead_);
    inTail_ -= inHead_;
    inHead_ = 0;
  }
  // Room for at least one more whole frame header, and for the whole frame
  // whose header is already in.
  std::size_t want = kFirstReadSize;
  if (inTail_ >= codec::kFlapHeaderSize) {
    const auto length = static_cast<std::size_t>(codec::WordToInt(std::string_view(in_).substr(4, 2)));
    want = std::max(want, codec::kFlapHeaderSize + length);
  }
  if (in_.size() < want) in_.resize(std::min(std::max(want, in_.size() * 2), kLargestFrame));
  if (inTail_ == in_.size()) in_.resize(in_.size() + kFirstReadSize);  // never a read into no room
  auto self = shared_from_this();
  ReadSome(boost::asio::buffer(in_.data() + inTail_, in_.size() - inTail_),
                          [self](const boost::system::error_code& ec, std::size_t n) {
                            if (ec) {
                              self->Shutdown();
                              return;
                            }
                            // A read that filled the room left has the
                            // buffer doubled for the next one, up to the
                            // most one read takes.
                            if (n == self->in_.size() - self->inTail_ && self->in_.size() < kMostRead) {
                              self->in_.resize(std::min(self->in_.size() * 2, kMostRead));
                            }
                            self->inTail_ += n;
                            self->Deliver();
                          });
}

namespace {

std::atomic<std::uint64_t> turnsBegun{0};
thread_local std::uint64_t currentTurn = 0;

// One turn for the frames handled while it lives.
class Turn {
 public:
  Turn() : outer_(currentTurn) { currentTurn = turnsBegun.fetch_add(1, std::memory_order_relaxed) + 1; }
  ~Turn() { currentTurn = outer_; }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  std::uint64_t outer_;
};

}  // namespace

std::uint64_t Connection::CurrentTurn() { return currentTurn; }

void Connection::Deliver() {
  const Turn turn;
  while (open_ && !closing_ && inTail_ - inHead_ >= codec::kFlapHeaderSize) {
    if (in_[inHead_] != '*') {
      // Not FLAP: the stream cannot be resynchronised.
      Shutdown();
      return;
    }
    const std::size_t size = codec::kFlapHeaderSize +
        static_cast<std::size_t>(codec::WordToInt(std::string_view(in_).substr(inHead_ + 4, 2)));
    if (inTail_ - inHead_ < size) break;
    const std::string_view frame(in_.data() + inHead_, size);
    inHead_ += size;
    try {
      handler_->OnFrame(*this, codec::ParseFlap(frame));
    } catch (const std::exception&) {
      // A malformed frame is dropped; the connection goes on.
    }
  }
  ReadMore();
}

void Connection::AppendFlapHeader(std::uint8_t channel, std::size_t length) {
  if (length > 0xFFFF) throw std::out_of_range("FLAP data longer than 65535 bytes");
  pending_.append(codec::kFlapHeaderSize, '\0');
  WriteFlapHeader(pending_.size() - codec::kFlapHeaderSize, channel, length);
}

void Connection::WriteFlapHeader(std::size_t at, std::uint8_t channel, std::size_t length) {
  char* header = pending_.data() + at;
  header[0] = '*';
  header[1] = static_cast<char>(channel);
  header[2] = static_cast<char>(sequence_ >> 8);
  header[3] = static_cast<char>(sequence_ & 0xFF);
  header[4] = static_cast<char>(length >> 8);
  header[5] = static_cast<char>(length & 0xFF);
  sequence_ = static_cast<std::uint16_t>(sequence_ + 1);
}

// A frame that would take the queue past its cap closes the connection, as
// real servers close a session whose queue is full.
bool Connection::Admits(std::size_t dataLength) {
  if (limits_.maxQueuedBytes == 0 || QueuedBytes() + codec::kFlapHeaderSize + dataLength <= limits_.maxQueuedBytes)
    return true;
  Abort();
  return false;
}

void Connection::SendFrame(std::uint8_t channel, std::string_view data) {
  if (!open_ || closing_) return;
  if (!Admits(data.size())) return;
  AppendFlapHeader(channel, data.size());
  pending_.append(data);
  ScheduleWrite();
}

void Connection::SendFrameStart(std::uint8_t channel) {
  if (!open_ || closing_) return;
  if (!Admits(0)) return;
  AppendFlapHeader(channel, 0);
  pending_.resize(pending_.size() - 2);  // no length word
  ScheduleWrite();
}

void Connection::AppendSnacHeader(codec::SnacId id, std::uint32_t requestId, std::uint16_t flags) {
  const char snac[codec::kSnacHeaderSize] = {
      static_cast<char>(id.family >> 8),   static_cast<char>(id.family & 0xFF),
      static_cast<char>(id.subtype >> 8),  static_cast<char>(id.subtype & 0xFF),
      static_cast<char>(flags >> 8),       static_cast<char>(flags & 0xFF),
      static_cast<char>(requestId >> 24),  static_cast<char>((requestId >> 16) & 0xFF),
      static_cast<char>((requestId >> 8) & 0xFF), static_cast<char>(requestId & 0xFF)};
  pending_.append(snac, sizeof snac);
}

void Connection::SendSnac(codec::SnacId id, std::string_view body, std::uint32_t requestId,
                          std::uint16_t flags) {
  if (!open_ || closing_) return;
  if (!Admits(codec::kSnacHeaderSize + body.size())) return;
  // Straight into the queue: FLAP header, SNAC header, body.
  AppendFlapHeader(2, codec::kSnacHeaderSize + body.size());
  AppendSnacHeader(id, requestId, flags);
  pending_.append(body);
  ScheduleWrite();
}

void Connection::FinishBuiltSnac(std::size_t start) {
  const std::size_t length = pending_.size() - start - codec::kFlapHeaderSize;
  // The same checks as SendSnac makes before it queues, with the frame
  // taken back where they fail.
  if (limits_.maxQueuedBytes != 0 && QueuedBytes() > limits_.maxQueuedBytes) {
    pending_.resize(start);
    Abort();
    return;
  }
  if (length > 0xFFFF) {
    pending_.resize(start);
    throw std::out_of_range("FLAP data longer than 65535 bytes");
  }
  WriteFlapHeader(start, 2, length);
  ScheduleWrite();
}

void Connection::ScheduleWrite() {
  // The write starts once the handler that queued the frame is done, so
  // that every frame it and the handlers run with it queue goes out in that
  // one write.
  if (writing_ || writeScheduled_) return;
  writeScheduled_ = true;
  boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
    self->writeScheduled_ = false;
    if (!self->writing_) self->WriteNext();
  });
}

void Connection::WriteNext() {
  inFlight_.clear();
  if (pending_.empty() || !open_) {
    writing_ = false;
    if (closing_ && open_) {
      if (drainOnClose_)
        DrainThenClose();
      else
        Shutdown();
    }
    return;
  }
  writing_ = true;
  inFlight_.swap(pending_);
  auto self = shared_from_this();
  WriteAll(boost::asio::buffer(inFlight_),
                           [self](const boost::system::error_code& ec, std::size_t) {
                             if (ec) {
                               self->inFlight_.clear();
                               self->pending_.clear();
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
  if (!writing_) WriteNext();  // what is queued leaves first; then it closes
}

void Connection::CloseWithin(std::chrono::steady_clock::duration grace) {
  if (!open_) return;
  drainOnClose_ = true;
  Close();
  if (!open_) return;
  signOnTimer_.cancel();
  signOnTimer_.expires_after(grace);
  std::weak_ptr<Connection> weak = shared_from_this();
  signOnTimer_.async_wait([weak](const boost::system::error_code& ec) {
    auto self = weak.lock();
    if (!ec && self) self->Abort();
  });
}

// Everything queued is written.  Closing now, with the client's requests
// still unread, would make the kernel answer with a reset that can destroy
// what the client has not read yet (the notices that explain the close):
// send the end of the stream instead and read and drop what still comes
// until the client closes too or the grace timer ends the connection.
void Connection::DrainThenClose() {
  boost::system::error_code ignored;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  if (drain_.empty()) drain_.resize(4096);
  auto self = shared_from_this();
  ReadSome(boost::asio::buffer(drain_), [self](const boost::system::error_code& ec, std::size_t) {
    if (ec || !self->open_) {
      self->Shutdown();
      return;
    }
    self->DrainThenClose();
  });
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
  signOnTimer_.cancel();
  if (tls_) tls_->Drop();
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
  signedOn_ = true;
  accountKey_ = std::move(accountKey);
  family_ = family;
  cookieData_ = std::move(cookieData);
}

}  // namespace tolvane::testserver
