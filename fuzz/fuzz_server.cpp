// The loopback server's parsers on arbitrary bytes, over TCP on 127.0.0.1.
//
// Input: byte 0 holds flags (bit 0: sign alice on first with the engine, so
// that bytes reach the main service and the service families with a session
// behind them).  Then instructions of one opcode byte and its operands:
//   0-3  raw bytes from a client of its own to the authorization port, the
//        main service port or a service family's port
//   4-7  a FLAP frame sent by the signed-on engine on one of its
//        connections (main, or a service connection it opened)
//   8-11 a host call that opens a service connection or uses one
// After each instruction the server runs until it has nothing more to do.
#include "testserver/server.hpp"

#include <tolvane/tolvane.hpp>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

class Events : public tolvane::TolvaneEvents {
 public:
  void LoggedIn(const std::string&) override { loggedIn = true; }
  bool loggedIn = false;
};

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Bytes(std::size_t n) {
    const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
    std::string out(reinterpret_cast<const char*>(data_ + pos_), take);
    pos_ += take;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr std::uint16_t kFamilies[] = {0x0007, 0x000D, 0x000E, 0x000F, 0x0010};

// Runs the io_context until it has been idle a few rounds (bounded).
void Settle(asio::io_context& io, int rounds = 400) {
  int idle = 0;
  for (int i = 0; i < rounds && idle < 4; ++i) {
    if (io.poll() == 0) {
      ++idle;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    } else {
      idle = 0;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  asio::io_context io;
  tolvane::testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", "alice@example.com"}, {"bob", "secret2", ""}};
  auto server = std::make_unique<tolvane::testserver::Server>(io, options);
  server->Start();
  Events events;
  auto engine = std::make_unique<tolvane::Tolvane>(io, &events);
  std::vector<std::unique_ptr<tcp::socket>> clients;

  if ((data[0] & 1) != 0) {
    engine->MD5Login(true);
    engine->Login("alice", "secret1", server->Address(), server->AuthPort());
    for (int i = 0; i < 40 && !events.loggedIn; ++i) Settle(io, 100);
  }

  Script s(data + 1, size - 1);
  for (int steps = 0; !s.AtEnd() && steps < 64; ++steps) {
    const std::uint8_t op = s.U8() % 12;
    try {
      if (op < 4) {
        const std::uint16_t port = op == 0   ? server->AuthPort()
                                   : op == 1 ? server->BosPort()
                                             : server->ServicePort(kFamilies[s.U8() % 5]);
        const std::string bytes = s.Bytes(s.U8() * 4u);
        if (port == 0) continue;
        auto c = std::make_unique<tcp::socket>(io);
        c->connect(tcp::endpoint(asio::ip::make_address(server->Address()), port));
        asio::write(*c, asio::buffer(bytes));
        if (clients.size() < 8) clients.push_back(std::move(c));
      } else if (op < 8) {
        const int index = 1 + s.U8() % 4;
        const int channel = s.U8() % 6;
        engine->SendPacket(index, channel, s.Bytes(s.U8() * 2u));
      } else {
        switch (s.U8() % 6) {
          case 0: engine->GetAccountInfo(1 + s.U8() % 3); break;
          case 1: engine->JoinChat(s.Bytes(s.U8() % 16), 4); break;
          case 2: engine->FindByInterest(s.Bytes(s.U8() % 16)); break;
          case 3: engine->UpdateEmail(s.Bytes(s.U8() % 16)); break;
          case 4: engine->SendChatMessage(2 + s.U8() % 3, s.Bytes(s.U8() % 32)); break;
          default: engine->FindByInformation(s.Bytes(s.U8() % 8), "", "", "", "", "", "", "", "", ""); break;
        }
      }
    } catch (const std::exception&) {
      // a host call refused (by contract), or a client socket failed
    }
    Settle(io);
  }

  clients.clear();
  engine->LogOff();
  Settle(io);
  engine.reset();
  server->Stop();
  Settle(io);
  server.reset();
  return 0;
}
