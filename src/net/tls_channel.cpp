#include "net/tls_channel.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tolvane::net {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// The socket reads start at one whole record's worth and double each time
// one fills the room, up to the read size: a connection that carries
// little keeps a small room, a busy one takes in many records a read.
constexpr std::size_t kFirstReadRoom = (std::size_t{16} << 10) + 512;
constexpr std::size_t kReadSize = std::size_t{64} << 10;

// OpenSSL reads records from the bytes the socket read and writes them
// straight onto the outgoing bytes: two BIOs over the channel's own
// buffers, each byte copied once on its way (a memory BIO would copy it
// once more, and clear its room on every reset).
int ReadBytes(BIO* bio, char* data, int size) {
  auto* channel = static_cast<TlsChannel*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const int n = channel->TakeInput(data, size);
  if (n == 0) {
    BIO_set_retry_read(bio);
    return -1;
  }
  return n;
}

int WriteBytes(BIO* bio, const char* data, int size) {
  static_cast<TlsChannel*>(BIO_get_data(bio))->PutOutput(data, size);
  return size;
}

long Control(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_PENDING:
      return static_cast<long>(static_cast<TlsChannel*>(BIO_get_data(bio))->InputAtHand());
    default:
      return 0;
  }
}

int Create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* Method(bool input) {
  static const struct Methods {
    BIO_METHOD* in = nullptr;
    BIO_METHOD* out = nullptr;
    Methods() {
      in = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tolvane TLS input");
      out = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tolvane TLS output");
      for (BIO_METHOD* m : {in, out}) {
        if (m == nullptr) continue;
        BIO_meth_set_ctrl(m, Control);
        BIO_meth_set_create(m, Create);
      }
      if (in != nullptr) BIO_meth_set_read(in, ReadBytes);
      if (out != nullptr) BIO_meth_set_write(out, WriteBytes);
    }
  } methods;
  return input ? methods.in : methods.out;
}

}  // namespace

TlsChannel::TlsChannel(asio::ip::tcp::socket& socket, SSL_CTX* context, bool server)
    : socket_(socket), server_(server), readSize_(kReadSize), readRoom_(kFirstReadRoom) {
  ssl_ = SSL_new(context);
  in_ = Method(true) != nullptr ? BIO_new(Method(true)) : nullptr;
  out_ = Method(false) != nullptr ? BIO_new(Method(false)) : nullptr;
  if (ssl_ == nullptr || in_ == nullptr || out_ == nullptr) {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (in_ != nullptr) BIO_free(in_);
    if (out_ != nullptr) BIO_free(out_);
    throw std::bad_alloc();
  }
  BIO_set_data(in_, this);
  BIO_set_data(out_, this);
  SSL_set_bio(ssl_, in_, out_);  // the connection owns both from here
  if (server) {
    SSL_set_accept_state(ssl_);
  } else {
    SSL_set_connect_state(ssl_);
  }
}

int TlsChannel::TakeInput(char* data, int size) {
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(size, 0)), inputEnd_ - inputAt_);
  std::memcpy(data, readRoom_.data() + inputAt_, n);
  inputAt_ += n;
  return static_cast<int>(n);
}

void TlsChannel::PutOutput(const char* data, int size) { outgoing_.append(data, static_cast<std::size_t>(size)); }

TlsChannel::~TlsChannel() { SSL_free(ssl_); }

void TlsChannel::Drop() {
  dropped_ = true;
  handshakeDone_ = nullptr;
  readDone_ = nullptr;
  waitingForSend_.clear();
}

void TlsChannel::SetReadSize(std::size_t bytes) {
  readSize_ = std::max<std::size_t>(bytes, 1);
  if (inputAt_ == inputEnd_) readRoom_.resize(std::min(readSize_, kFirstReadRoom));
}

error_code TlsChannel::ErrorOf(int result) {
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_ZERO_RETURN:
      return asio::error::eof;
    case SSL_ERROR_SSL: {
      const unsigned long e = ERR_get_error();
      ERR_clear_error();
      if (e != 0) return error_code(static_cast<int>(e), asio::error::get_ssl_category());
      return asio::ssl::error::unspecified_system_error;
    }
    default:
      ERR_clear_error();
      return asio::ssl::error::unspecified_system_error;
  }
}

// --- the outgoing records ----------------------------------------------------------

void TlsChannel::Flush(Done sent) {
  if (dropped_) return;
  const auto self = shared_from_this();
  if (writeError_ || (!writing_ && outgoing_.empty())) {
    if (sent) asio::post(socket_.get_executor(), [sent = std::move(sent), ec = writeError_] { sent(ec); });
    return;
  }
  if (sent) waitingForSend_.push_back(std::move(sent));
  if (writing_) return;
  writing_ = true;
  sending_.swap(outgoing_);
  asio::async_write(socket_, asio::buffer(sending_),
                    [self](const error_code& ec, std::size_t n) { self->OnWritten(ec, n); });
}

void TlsChannel::OnWritten(const error_code& ec, std::size_t) {
  writing_ = false;
  if (dropped_) return;  // the socket may be gone
  sending_.clear();
  if (ec) writeError_ = ec;
  if (!ec && !outgoing_.empty()) {
    writing_ = true;
    sending_.swap(outgoing_);
    const auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(sending_),
                      [self](const error_code& e, std::size_t n) { self->OnWritten(e, n); });
    return;
  }
  std::vector<Done> waiting = std::move(waitingForSend_);
  waitingForSend_.clear();
  for (Done& d : waiting) d(ec);
}

// --- reading the socket ------------------------------------------------------------

void TlsChannel::ReadSocket(Done next) {
  // What is left of a record moves to the front; the read goes after it.
  if (inputAt_ > 0) {
    std::memmove(readRoom_.data(), readRoom_.data() + inputAt_, inputEnd_ - inputAt_);
    inputEnd_ -= inputAt_;
    inputAt_ = 0;
  }
  const auto self = shared_from_this();
  if (inputEnd_ == readRoom_.size()) {
    // OpenSSL takes every byte it is offered; a full room it did not take
    // means the stream cannot go on.
    asio::post(socket_.get_executor(), [next = std::move(next)] { next(asio::ssl::error::unspecified_system_error); });
    return;
  }
  socket_.async_read_some(asio::buffer(readRoom_.data() + inputEnd_, readRoom_.size() - inputEnd_),
                          [self, next = std::move(next)](const error_code& ec, std::size_t n) {
                            if (self->dropped_) return;  // the socket and the reader's buffer may be gone
                            if (!ec) self->inputEnd_ += n;
                            // A read that filled the room: the next gets twice as much.
                            if (!ec && self->inputEnd_ == self->readRoom_.size() && self->readRoom_.size() < self->readSize_)
                              self->readRoom_.resize(std::min(self->readRoom_.size() * 2, self->readSize_));
                            // The peer closed the TCP connection while the TLS
                            // stream goes on: cut short.
                            next(ec == asio::error::eof ? error_code(asio::ssl::error::stream_truncated) : ec);
                          });
}

// --- the handshake -----------------------------------------------------------------

void TlsChannel::AsyncHandshake(Done done) {
  if (dropped_) return;
  handshakeDone_ = std::move(done);
  StepHandshake();
}

void TlsChannel::StepHandshake() {
  ERR_clear_error();
  const int result = SSL_do_handshake(ssl_);
  const auto self = shared_from_this();
  const auto finish = [self](const error_code& ec) {
    Done done = std::move(self->handshakeDone_);
    self->handshakeDone_ = nullptr;
    if (done) done(ec);
  };
  if (result == 1) {
    // A client's Finished goes out at once (the server waits for it); a
    // server's session tickets wait for what the handler writes first (a
    // greeting) and leave with it in one system call, or alone after it.
    if (!server_) Flush();
    asio::post(socket_.get_executor(), [self, finish] {
      if (self->dropped_) return;
      finish(error_code());
      asio::post(self->socket_.get_executor(), [self] { self->Flush(); });
    });
    return;
  }
  if (SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ) {
    Flush();
    ReadSocket([self, finish](const error_code& ec) {
      if (ec) {
        finish(ec);
      } else {
        self->StepHandshake();
      }
    });
    return;
  }
  // The alert OpenSSL made goes out before the failure is told.
  const error_code failure = ErrorOf(result);
  Flush([finish, failure](const error_code&) { finish(failure); });
}

// --- reading -----------------------------------------------------------------------

void TlsChannel::AsyncReadSome(asio::mutable_buffer buffer, Moved done) {
  if (dropped_) return;
  readBuffer_ = buffer;
  readDone_ = std::move(done);
  StepRead();
}

void TlsChannel::StepRead() {
  char* room = static_cast<char*>(readBuffer_.data());
  const std::size_t size = readBuffer_.size();
  std::size_t got = 0;
  int result = 1;
  ERR_clear_error();
  while (got < size) {
    result = SSL_read(ssl_, room + got, static_cast<int>(std::min<std::size_t>(size - got, 1u << 30)));
    if (result <= 0) break;
    got += static_cast<std::size_t>(result);
  }
  const auto self = shared_from_this();
  const auto finish = [self](const error_code& ec, std::size_t n) {
    Moved done = std::move(self->readDone_);
    self->readDone_ = nullptr;
    if (done) done(ec, n);
  };
  // Whatever reading made OpenSSL write (a server's session tickets after
  // the handshake, an answer to a key update, an alert) goes out after the
  // handlers already queued, so that a write they start takes it along.
  if (!outgoing_.empty()) asio::post(socket_.get_executor(), [self = shared_from_this()] { self->Flush(); });
  if (got > 0 || size == 0) {
    asio::post(socket_.get_executor(), [finish, got] { finish(error_code(), got); });
    return;
  }
  if (SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ) {
    ReadSocket([self, finish](const error_code& ec) {
      if (ec) {
        finish(ec, 0);
      } else {
        self->StepRead();
      }
    });
    return;
  }
  const error_code failure = ErrorOf(result);
  asio::post(socket_.get_executor(), [finish, failure] { finish(failure, 0); });
}

// --- writing -----------------------------------------------------------------------

void TlsChannel::AsyncWriteSome(std::span<const asio::const_buffer> buffers, Moved done) {
  if (dropped_) return;
  std::size_t taken = 0;
  error_code failure;
  ERR_clear_error();
  for (const asio::const_buffer& b : buffers) {
    if (taken >= kMostPerWrite) break;
    const std::size_t n = std::min(b.size(), kMostPerWrite - taken);
    if (n == 0) continue;
    const int result = SSL_write(ssl_, b.data(), static_cast<int>(n));
    if (result <= 0) {
      failure = ErrorOf(result);
      break;
    }
    taken += static_cast<std::size_t>(result);
  }
  Flush([done = std::move(done), taken, failure](const error_code& ec) {
    const error_code e = failure ? failure : ec;
    done(e, e ? 0 : taken);
  });
}

std::size_t TlsChannel::WriteNow(asio::const_buffer buffer, error_code& ec) {
  if (writing_ || dropped_) {
    ec = asio::error::would_block;
    return 0;
  }
  ERR_clear_error();
  const int result = buffer.size() == 0 ? 0 : SSL_write(ssl_, buffer.data(), static_cast<int>(buffer.size()));
  if (buffer.size() > 0 && result <= 0) {
    ec = ErrorOf(result);
    return 0;
  }
  const std::size_t sent = socket_.write_some(asio::buffer(outgoing_), ec);
  outgoing_.erase(0, sent);
  return buffer.size();
}

}  // namespace tolvane::net
