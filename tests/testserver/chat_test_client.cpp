/*
 * Drives a chat client over Boost.Asio and offers it to tests as blocking calls with a time limit.
 * A read chain started by Connect turns incoming bytes into frames and queues them in frames_;
 * NextFrame, WaitSnac and Sync take them from there. Handlers run only inside RunUntil, on the
 * caller's thread, so the queue grows only while some call is waiting. On top of this, TestUser
 * signs on, asks for a service and opens the connection it is redirected to, in that order.
 */
#include "testserver/chat_test_client.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/flap.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>


namespace tolvane::testserver::chattest {

namespace {
const std::string kFlapVersion("\x00\x00\x00\x01", 4);
}

RawConnection::RawConnection() : socket_(io_) {}

RawConnection::~RawConnection() {
  boost::system::error_code ignored;
  // The overload with an error code is used so that closing cannot throw out of the destructor.
  socket_.close(ignored);
}

// Runs handlers one at a time and tests done after each, until it holds or kWait has passed. The
// test comes before the look at the clock, so a condition that is already met succeeds without any
// I/O. done may change state, as the ones in WaitSnac and Sync do, since it is not called again
// after returning true.
template <class Pred>
bool RawConnection::RunUntil(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // An io_context that ran out of work stays stopped, and running it would return at once
    // without doing anything until it is restarted.
    if (io_.stopped()) io_.restart();
    io_.run_one_until(deadline);
  }
  return true;
}

bool RawConnection::Connect(const std::string& host, std::uint16_t port) {
  // would_block stands for "no result yet"; the handler overwrites it with success or the real
  // error, and the wait ends on that change. The host has to be a numeric address, as make_address
  // throws on a name.
  boost::system::error_code result = boost::asio::error::would_block;
  boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(host), port);
  socket_.async_connect(endpoint, [&](const boost::system::error_code& ec) { result = ec; });
  if (!RunUntil([&] { return result != boost::asio::error::would_block; }) || result) {
    closed_ = true;
    return false;
  }
  ReadHeader();
  return true;
}

bool RawConnection::Connect(const std::string& address) {
  // The last colon separates the port, so colons within the host part do no harm. Text without a
  // colon fails here, while a port that is not a number makes stoi throw.
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  return Connect(address.substr(0, colon),
                 static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
}

void RawConnection::ReadHeader() {
  // Both buffers are members because the reads finish after this function has returned. One read
  // is outstanding at a time, so the two can be used again for each frame.
  header_.assign(codec::kFlapHeaderSize, '\0');
  boost::asio::async_read(
      socket_, boost::asio::buffer(header_.data(), header_.size()),
      [this](const boost::system::error_code& ec, std::size_t) {
        if (ec) {
          closed_ = true;
          return;
        }
        // Bytes 4 and 5 of the header give the length of the data, high byte first: 00 0A means
        // that ten bytes follow.
        const auto length =
            static_cast<std::size_t>(codec::WordToInt(std::string_view(header_).substr(4, 2)));
        body_.assign(length, '\0');
        boost::asio::async_read(socket_, boost::asio::buffer(body_.data(), body_.size()),
                                [this](const boost::system::error_code& ec2, std::size_t) {
                                  if (ec2) {
                                    closed_ = true;
                                    return;
                                  }
                                  // Byte 1 of the header is the channel. The data is copied into
                                  // the queue before ReadHeader starts again, because the next
                                  // frame overwrites both buffers.
                                  frames_.push_back(Frame{static_cast<std::uint8_t>(header_[1]), body_});
                                  ReadHeader();
                                });
      });
}

bool RawConnection::SendFrame(std::uint8_t channel, std::string_view data) {
  // The server does not check the client's sequence numbers.
  const std::string frame = codec::BuildFlap(channel, 0, data);
  bool written = false;
  boost::system::error_code result;
  boost::asio::async_write(socket_, boost::asio::buffer(frame),
                           [&](const boost::system::error_code& ec, std::size_t) {
                             result = ec;
                             written = true;
                           });
  // The wait also runs the read handlers, so frames from the server may be queued during a send.
  // Success needs both the finished write and no error.
  return RunUntil([&] { return written; }) && !result;
}

bool RawConnection::SendSnac(std::uint16_t family, std::uint16_t subtype, std::string_view body,
                             std::uint32_t requestId) {
  return SendFrame(2, codec::SnacHeader(family, subtype, 0, requestId) + std::string(body));
}

std::optional<Frame> RawConnection::NextFrame() {
  // Frames that arrived before the connection closed are still handed out one by one; nullopt
  // comes only when the queue is empty after a close or a timeout.
  if (!RunUntil([&] { return !frames_.empty() || closed_; }) || frames_.empty()) return std::nullopt;
  Frame f = std::move(frames_.front());
  frames_.pop_front();
  return f;
}

namespace {
std::optional<Snac> AsSnac(const Frame& f) {
  // Other channels and data too short for a SNAC header are turned away before parsing. The body
  // is copied below, since the view points into the frame.
  if (f.channel != 2 || f.data.size() < codec::kSnacHeaderSize) return std::nullopt;
  const codec::SnacView v = codec::ParseSnac(f.data);
  return Snac{v.family, v.subtype, v.requestId, std::string(v.body)};
}
}  // namespace

std::optional<Snac> RawConnection::WaitSnac(std::uint16_t family, std::uint16_t subtype) {
  std::optional<Snac> found;
  // Searches the whole queue from the front and removes the first match alone, so frames passed
  // over keep their order for later calls. A closed connection ends the wait as well, but only
  // after the search, and found then stays empty.
  auto take = [&] {
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
      auto s = AsSnac(*it);
      if (s && s->family == family && s->subtype == subtype) {
        found = std::move(s);
        frames_.erase(it);
        return true;
      }
    }
    return closed_;
  };
  RunUntil(take);
  return found;
}

std::vector<Snac> RawConnection::QueuedSnacs() const {
  std::vector<Snac> out;
  for (const Frame& f : frames_) {
    if (auto s = AsSnac(f)) out.push_back(std::move(*s));
  }
  return out;
}

bool RawConnection::Sync() {
  // The set-up uses the same 01,06 request and 01,07 answer. An id of its own keeps an earlier
  // rate reply from being taken for the answer to this one.
  constexpr std::uint32_t kSyncId = 0x5ACC0001;
  if (!SendSnac(0x0001, 0x0006, {}, kSyncId)) return false;
  bool answered = false;
  RunUntil([&] {
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
      auto s = AsSnac(*it);
      if (s && s->family == 0x0001 && s->subtype == 0x0007 && s->requestId == kSyncId) {
        frames_.erase(it);
        answered = true;
        return true;
      }
    }
    return closed_;
  });
  return answered;
}

bool RawConnection::Leave() {
  boost::system::error_code ignored;
  // Only the sending side is shut down. The server sees the end of the stream, while frames it
  // still sends are read and queued until it closes its own side, which is what WaitClosed waits
  // for.
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  return WaitClosed();
}

bool RawConnection::WaitClosed() { return RunUntil([&] { return closed_; }); }

std::unique_ptr<TestUser> TestUser::SignOn(const std::string& host, std::uint16_t authPort,
                                           const std::string& name, const std::string& password) {
  // Authorization: the roasted sign-on, answered on channel 4.
  RawConnection auth;
  if (!auth.Connect(host, authPort)) return nullptr;
  auto hello = auth.NextFrame();
  if (!hello || hello->channel != 1) return nullptr;
  if (!auth.SendFrame(1, kFlapVersion + codec::MakeTLV(0x0001, name) +
                             codec::MakeTLV(0x0002, codec::RoastPassword(password))))
    return nullptr;
  auto reply = auth.NextFrame();
  if (!reply || reply->channel != 4) return nullptr;
  const codec::TlvChain tlvs = codec::TlvChain::Parse(reply->data);
  const std::string address = tlvs.Value(0x0005);
  const std::string cookie = tlvs.Value(0x0006);
  if (address.empty() || cookie.empty()) return nullptr;

  // BOS set-up up to the client's 01,02.
  auto user = std::unique_ptr<TestUser>(new TestUser);
  user->name_ = name;
  RawConnection& bos = user->bos_;
  if (!bos.Connect(address)) return nullptr;
  hello = bos.NextFrame();
  if (!hello || hello->channel != 1) return nullptr;
  if (!bos.SendFrame(1, kFlapVersion + codec::MakeTLV(0x0006, cookie))) return nullptr;
  if (!bos.WaitSnac(0x0001, 0x0003)) return nullptr;
  if (!bos.SendSnac(0x0001, 0x0017, codec::HexToBin("00 01 00 04 00 0D 00 01 00 0E 00 01"))) return nullptr;
  if (!bos.WaitSnac(0x0001, 0x0018)) return nullptr;
  if (!bos.SendSnac(0x0001, 0x0006, {})) return nullptr;
  if (!bos.WaitSnac(0x0001, 0x0007)) return nullptr;
  if (!bos.SendSnac(0x0001, 0x0008, codec::HexToBin("00 01 00 02 00 03 00 04 00 05"))) return nullptr;
  if (!bos.SendSnac(0x0001, 0x0002, codec::HexToBin("00 01 00 04 01 10 08 E5"))) return nullptr;
  // Nothing confirms the 01,02 by itself; the answer to this later request shows that the server
  // has read it.
  if (!bos.Sync()) return nullptr;
  return user;
}

TestUser::ServiceReply TestUser::RequestService(std::uint16_t family, std::string_view tlvs) {
  ServiceReply out;
  if (!bos_.SendSnac(0x0001, 0x0004, codec::IntToWord(family) + std::string(tlvs), 0x00040004)) {
    return out;
  }
  // The answer is a redirect or an error, whichever comes.
  for (;;) {
    // NextFrame takes frames off the queue for good, so whatever arrives ahead of the answer is
    // dropped here and a later QueuedSnacs does not show it.
    auto f = bos_.NextFrame();
    if (!f) return out;
    if (f->channel != 2 || f->data.size() < codec::kSnacHeaderSize) continue;
    const codec::SnacView s = codec::ParseSnac(f->data);
    if (s.family != 0x0001) continue;
    if (s.subtype == 0x0001) {
      out.error = static_cast<std::uint16_t>(codec::WordToInt(s.body));
      return out;
    }
    if (s.subtype == 0x0005) {
      const codec::TlvChain t = codec::TlvChain::Parse(s.body);
      out.redirect = Redirect{t.Value(0x0005), t.Value(0x0006),
                              static_cast<std::uint16_t>(codec::WordToInt(t.Value(0x000D))), {}};
      out.redirect->tlvTypes = TlvTypes(s.body);
      return out;
    }
  }
}

std::unique_ptr<RawConnection> TestUser::OpenService(const Redirect& redirect, bool clientReady,
                                                     std::string* familyList) {
  auto c = std::make_unique<RawConnection>();
  if (!c->Connect(redirect.address)) return nullptr;
  auto hello = c->NextFrame();
  if (!hello || hello->channel != 1) return nullptr;
  if (!c->SendFrame(1, kFlapVersion + codec::MakeTLV(0x0006, redirect.cookie))) return nullptr;
  auto ready = c->WaitSnac(0x0001, 0x0003);
  if (!ready) return nullptr;
  // Handed over as soon as the 01,03 is in, so the caller has the list even if a later step fails
  // and nullptr is returned.
  if (familyList != nullptr) *familyList = ready->body;
  if (!c->SendSnac(0x0001, 0x0017, codec::HexToBin("00 01 00 03 00 07 00 01"), 0x17)) return nullptr;
  if (!c->WaitSnac(0x0001, 0x0018)) return nullptr;
  if (!c->SendSnac(0x0001, 0x0006, {}, 0x06)) return nullptr;
  if (!c->WaitSnac(0x0001, 0x0007)) return nullptr;
  if (!c->SendSnac(0x0001, 0x0008, codec::HexToBin("00 01 00 02 00 03 00 04 00 05"), 0x08)) return nullptr;
  if (clientReady &&
      !c->SendSnac(0x0001, 0x0002,
                   codec::HexToBin("00 01 00 03 00 10 07 39") +
                       codec::IntToWord(redirect.family) + codec::HexToBin("00 01 00 10 07 39"),
                   0x02))
    return nullptr;
  return c;
}

std::vector<std::uint16_t> TlvTypes(std::string_view chain) {
  std::vector<std::uint16_t> types;
  const codec::TlvChain tlvs = codec::TlvChain::Parse(chain);
  for (const codec::Tlv& t : tlvs.Items()) types.push_back(t.type);
  return types;
}

std::vector<std::string> ScreenNames(std::string_view blocks) {
  std::vector<std::string> names;
  // Reading goes on to the end of the body, one block after another, so the names keep the order
  // in which the server listed the users.
  codec::ByteReader r(blocks);
  while (!r.AtEnd()) names.push_back(codec::ReadUserInfo(r).screenName);
  return names;
}

}  // namespace tolvane::testserver::chattest
