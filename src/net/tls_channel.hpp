// TLS over a connected TCP socket, with OpenSSL working on memory buffers:
// every record a write makes leaves in one socket write, and one socket
// read brings in as many records as the kernel holds, so a stream of small
// frames costs about the system calls it costs in the clear (a TLS stream
// that moves one record per system call costs several times as many).
//
// One handshake, then any number of reads and writes, each of them one at
// a time (a read and a write may be under way together).  The handlers run
// from the socket's io_context, never inside the call that starts them.
// Errors come as Boost.Asio reports them: OpenSSL's in the SSL category,
// asio::ssl::error::stream_truncated for a peer that closed without a TLS
// close, asio::error::eof for one that closed with one.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;

namespace tolvane::net {

class TlsChannel : public std::enable_shared_from_this<TlsChannel> {
 public:
  using Done = std::function<void(const boost::system::error_code&)>;
  using Moved = std::function<void(const boost::system::error_code&, std::size_t)>;

  // The most plaintext one write takes (the rest waits for the next).
  static constexpr std::size_t kMostPerWrite = std::size_t{256} << 10;

  // A client (server false) or server end over socket, which must outlive
  // every operation of the channel.  Throws std::bad_alloc when OpenSSL
  // cannot make the connection.
  TlsChannel(boost::asio::ip::tcp::socket& socket, ssl_ctx_st* context, bool server);
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  ssl_st* native_handle() { return ssl_; }
  // The most one socket read takes (64 KiB unless set); reads start at one
  // record's worth and grow while they fill their room.
  void SetReadSize(std::size_t bytes);

  void AsyncHandshake(Done done);
  // Plaintext into buffer: what the records at hand hold, at least one byte.
  void AsyncReadSome(boost::asio::mutable_buffer buffer, Moved done);
  // Encrypts what buffers hold (at most kMostPerWrite bytes) and writes the
  // records; done tells how much plaintext that was.
  void AsyncWriteSome(std::span<const boost::asio::const_buffer> buffers, Moved done);
  // What the kernel takes at once of buffer, encrypted, on a non-blocking
  // socket (a last effort before a close); the plaintext bytes taken.
  std::size_t WriteNow(boost::asio::const_buffer buffer, boost::system::error_code& ec);
  // Forgets the handlers of the operations under way, which will not run,
  // and ends the channel: nothing touches the socket or a read's buffer
  // again, whatever completes afterwards.  For an owner that is about to
  // close the socket (its handlers often hold the owner, which holds the
  // channel).
  void Drop();

  // For OpenSSL's input and output: the received bytes not yet read (at
  // most size copied to data; the count), and records to send.
  int TakeInput(char* data, int size);
  std::size_t InputAtHand() const { return inputEnd_ - inputAt_; }
  void PutOutput(const char* data, int size);

 private:
  // A socket write started for the records OpenSSL made unless one is
  // under way; then (once the bytes are out, or at a failure) sent is
  // called, if given.
  void Flush(Done sent = nullptr);
  void OnWritten(const boost::system::error_code& ec, std::size_t n);
  // One socket read into the memory buffer, then next.
  void ReadSocket(Done next);
  void StepHandshake();
  void StepRead();
  boost::system::error_code ErrorOf(int result);

  boost::asio::ip::tcp::socket& socket_;
  bool server_ = false;
  ssl_st* ssl_ = nullptr;
  bio_st* in_ = nullptr;   // records received, for OpenSSL to read
  bio_st* out_ = nullptr;  // records OpenSSL made, to send
  // Bytes read from the socket; those from inputAt_ to inputEnd_ are not
  // read by OpenSSL yet.
  std::size_t readSize_;
  std::vector<char> readRoom_;
  std::size_t inputAt_ = 0;
  std::size_t inputEnd_ = 0;
  // Outgoing records: those of the socket write under way, and those made
  // since, for the next.
  std::string sending_;
  std::string outgoing_;
  bool writing_ = false;
  std::vector<Done> waitingForSend_;
  boost::system::error_code writeError_;
  bool dropped_ = false;  // Drop was called: nothing more touches the socket
  Done handshakeDone_;
  boost::asio::mutable_buffer readBuffer_;
  Moved readDone_;
};

}  // namespace tolvane::net
