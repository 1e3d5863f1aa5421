/*
 * Gives tests a blocking FLAP client, over plain TCP or TLS, built on asynchronous Asio calls.
 * Handlers run on the caller's thread and only inside RunUntil, so frames are read only while some
 * method waits. A successful Connect starts a chain of reads that appends each whole frame to
 * frames_ and sets closed_ when a read fails. The receiving methods take frames from that queue;
 * WaitSnac and WaitClosed move what they pass over to skipped_, where a test can still look at it.
 */
#include "raw_client.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>

namespace tolvane::testserver::testing {

// HasSnac() comes first, so that Snac() is never called on a frame without one.
bool Frame::IsSnac(codec::SnacId id) const { return HasSnac() && Snac().Id() == id; }

namespace {
// The CA file of TlsForNewClients while one lives; empty: plain TCP.
std::string& TlsCaFile() {
  // One path for the whole process, read by Connect and not by the constructor: a client built
  // earlier but connected while it is set uses TLS too.
  static std::string file;
  return file;
}
}  // namespace

RawClient::TlsForNewClients::TlsForNewClients(std::string caFile) { TlsCaFile() = std::move(caFile); }
RawClient::TlsForNewClients::~TlsForNewClients() { TlsCaFile().clear(); }

RawClient::RawClient() : socket_(io_) {}

// Completes only when the buffers are full or the stream fails, so a short read arrives as an
// error with the count of bytes got.
template <class Buffers, class Done>
void RawClient::Read(const Buffers& buffers, Done&& done) {
  if (tls_) {
    boost::asio::async_read(*tls_, buffers, std::forward<Done>(done));
  } else {
    boost::asio::async_read(socket_, buffers, std::forward<Done>(done));
  }
}

RawClient::~RawClient() { Close(); }

// done is tested before the deadline, so a condition already met succeeds even with no time left.
// At most one handler runs per turn, and done is asked again after it.
template <class Pred>
bool RawClient::RunUntil(Pred done, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // An io_context that ran out of work stays stopped and would run nothing more until restarted.
    if (io_.stopped()) io_.restart();
    io_.run_one_until(deadline);
  }
  return true;
}

bool RawClient::Connect(const std::string& host, std::uint16_t port) {
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
  // would_block stands for "not finished yet"; the handler overwrites it with the outcome.
  boost::system::error_code result = boost::asio::error::would_block;
  socket_.async_connect(endpoint, [&](const boost::system::error_code& ec) { result = ec; });
  if (!RunUntil([&] { return result != boost::asio::error::would_block; }) || result) {
    Close();
    closed_ = true;
    return false;
  }
  boost::system::error_code ignored;
  socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  if (!TlsCaFile().empty()) {
    tlsContext_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    tlsContext_->load_verify_file(TlsCaFile());
    tlsContext_->set_verify_mode(boost::asio::ssl::verify_peer);
    tls_ = std::make_unique<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>>(socket_, *tlsContext_);
    tls_->set_verify_callback(boost::asio::ssl::host_name_verification(host));
    // The connect left success here; without this reset the wait below would end before the
    // handshake.
    result = boost::asio::error::would_block;
    tls_->async_handshake(boost::asio::ssl::stream_base::client, [&](const boost::system::error_code& ec) { result = ec; });
    if (!RunUntil([&] { return result != boost::asio::error::would_block; }) || result) {
      Close();
      closed_ = true;
      return false;
    }
  }
  // Only now, since with TLS the first FLAP header can be read only after the handshake.
  ReadHeader();
  return true;
}

bool RawClient::Connect(const std::string& hostPort) {
  const auto colon = hostPort.rfind(':');
  if (colon == std::string::npos) return false;
  const int port = std::stoi(hostPort.substr(colon + 1));
  // The last colon splits off the port, so IPv6 works: "[::1]:80" gives port 80 and "[::1]", which
  // becomes "::1" below.
  std::string host = hostPort.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return Connect(host, static_cast<std::uint16_t>(port));
}

void RawClient::ReadHeader() {
  header_.assign(codec::kFlapHeaderSize, '\0');
  Read(
      boost::asio::buffer(header_.data(), header_.size()),
      [this](const boost::system::error_code& ec, std::size_t got) {
        if (ec) {
          // The first 4 bytes of a frame and then the close: the newest
          // servers' sign-off of a session that did not ask why it ends.
          if (got == 4 && header_[0] == '*')
            frames_.push_back(Frame{static_cast<std::uint8_t>(header_[1]),
                                    static_cast<std::uint16_t>(codec::WordToInt(std::string_view(header_).substr(2, 2))),
                                    {}, true});
          closed_ = true;
          return;
        }
        // Bytes 4 and 5 of the header hold the payload length, high byte first: 01 02 means 258
        // bytes.
        const auto length = static_cast<std::size_t>(codec::WordToInt(std::string_view(header_).substr(4, 2)));
        body_.assign(length, '\0');
        Read(boost::asio::buffer(body_.data(), body_.size()),
                                [this](const boost::system::error_code& ec2, std::size_t) {
                                  // A frame cut off within its payload is not queued.
                                  if (ec2) {
                                    closed_ = true;
                                    return;
                                  }
                                  frames_.push_back(Frame{
                                      static_cast<std::uint8_t>(header_[1]),
                                      static_cast<std::uint16_t>(codec::WordToInt(std::string_view(header_).substr(2, 2))),
                                      body_});
                                  // Must come after the push: it overwrites header_, and the next
                                  // frame reuses body_.
                                  ReadHeader();
                                });
      });
}

// The bytes are not copied and must stay in place until the write ends. Frames arriving meanwhile
// are queued, as the wait runs the read handlers too.
bool RawClient::SendRaw(std::string_view bytes) {
  bool written = false;
  boost::system::error_code result;
  auto done = [&](const boost::system::error_code& ec, std::size_t) {
    result = ec;
    written = true;
  };
  if (tls_) {
    boost::asio::async_write(*tls_, boost::asio::buffer(bytes.data(), bytes.size()), done);
  } else {
    boost::asio::async_write(socket_, boost::asio::buffer(bytes.data(), bytes.size()), done);
  }
  return RunUntil([&] { return written; }) && !result;
}

bool RawClient::SendFrame(std::uint8_t channel, std::string_view data) {
  return SendRaw(codec::BuildFlap(channel, sequence_++, data));
}

bool RawClient::SendSnac(codec::SnacId id, std::string_view body, std::uint32_t requestId) {
  return SendFrame(2, codec::SnacHeader(id, 0, requestId) + std::string(body));
}

std::optional<Frame> RawClient::Next(std::chrono::milliseconds wait) {
  // Frames read before the close are still handed out; nullopt means the queue is empty.
  if (!RunUntil([&] { return !frames_.empty() || closed_; }, wait) || frames_.empty()) return std::nullopt;
  Frame f = std::move(frames_.front());
  frames_.pop_front();
  return f;
}

std::optional<Frame> RawClient::WaitSnac(codec::SnacId id, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int frames = 0; frames < 1000; ++frames) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The deadline covers the whole search, so each unrelated frame leaves less time for the next.
    if (left.count() <= 0) return std::nullopt;
    auto f = Next(left);
    if (!f) return std::nullopt;
    if (f->IsSnac(id)) return f;
    skipped_.push_back(std::move(*f));
  }
  return std::nullopt;
}

// quiet limits the gap before each frame, not the total time.
std::vector<Frame> RawClient::Drain(std::chrono::milliseconds quiet) {
  std::vector<Frame> frames;
  for (int n = 0; n < 1000; ++n) {
    auto f = Next(quiet);
    if (!f) break;
    frames.push_back(std::move(*f));
  }
  return frames;
}

namespace {
// The view's body points into the frame, which TakeQueued erases, so the text is copied.
ReceivedSnac Copy(const codec::SnacView& s) { return ReceivedSnac{s.family, s.subtype, s.requestId, std::string(s.body)}; }
}  // namespace

template <class Match>
std::optional<ReceivedSnac> RawClient::TakeQueued(Match match) {
  std::optional<ReceivedSnac> found;
  RunUntil([&] {
    // Scans the whole queue again after each handler and leaves other frames in place, unlike
    // WaitSnac. closed_ is looked at only after the scan, so the last frames still count.
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
      if (!it->HasSnac()) continue;
      const codec::SnacView s = it->Snac();
      if (match(s)) {
        found = Copy(s);
        frames_.erase(it);
        return true;
      }
    }
    return closed_;
  });
  return found;
}

std::optional<ReceivedSnac> RawClient::PickSnac(codec::SnacId id) {
  return TakeQueued([&](const codec::SnacView& s) { return s.Id() == id; });
}

std::vector<ReceivedSnac> RawClient::QueuedSnacs() const {
  std::vector<ReceivedSnac> out;
  for (const Frame& f : frames_) {
    if (f.HasSnac()) out.push_back(Copy(f.Snac()));
  }
  return out;
}

bool RawClient::Sync() {
  // The fixed id tells this reply from a rate info already in the queue.
  constexpr std::uint32_t kSyncId = 0x5ACC0001;
  if (!SendSnac(codec::snac::kRateRequest, {}, kSyncId)) return false;
  return TakeQueued(
             [&](const codec::SnacView& s) { return s.Id() == codec::snac::kRateInfo && s.requestId == kSyncId; })
      .has_value();
}

bool RawClient::WaitClosed(std::chrono::milliseconds wait) {
  RunUntil([&] { return closed_; }, wait);
  // Done on a timeout as well, so the queue is empty afterwards either way.
  for (Frame& f : frames_) skipped_.push_back(std::move(f));
  frames_.clear();
  return closed_;
}

bool RawClient::Leave() {
  boost::system::error_code ignored;
  // Closes only the sending side; what the server still sends is read until it closes too.
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  return WaitClosed();
}

// May run twice, after a failed Connect and again in the destructor, so errors are ignored. It
// leaves closed_ alone, which is why Connect sets it.
void RawClient::Close() {
  boost::system::error_code ignored;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace tolvane::testserver::testing
