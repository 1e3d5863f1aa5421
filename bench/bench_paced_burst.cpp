// A burst of IMs sent at once, paced by the server's rate classes, against
// the loopback server with its rate limits on and the newest real release's
// classes a hundred times faster (IM class 3: window 20, clear 51, alert 50,
// limit 40, disconnect 30, max 60 ms), over loopback TCP: how many arrive,
// whether the session is limited or cut, and the wall time beside the least
// time the class allows without a drop (every IM keeping the average at or
// above the limit level) and the least time under the pacer's own rule
// (at or above the alert level, so the server never even warns).
//
// The sender is the connection layer itself (net::Connections on the Asio
// sockets, signed on by hand with the roasted sign-on; the engine does not
// hand its connections the classes yet); the receiver is a whole engine.
//
//   bench_paced_burst [IMS]
#include <tolvane/tolvane.hpp>

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "net/connections.hpp"
#include "net/pacer.hpp"
#include "signon/rate_classes.hpp"
#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace snac = tolvane::codec::snac;
using tolvane::codec::MakeTLV;

struct Receiver : tolvane::TolvaneEvents {
  bool in = false;
  long long messages = 0;
  std::vector<int> order;  // the number each IM carried
  void LoggedIn(const std::string&) override { in = true; }
  void IncomingIM(const std::string&, const std::string& text) override {
    ++messages;
    const auto at = text.rfind('#');
    if (at != std::string::npos) order.push_back(std::atoi(text.c_str() + at + 1));
  }
};

struct Sender : tolvane::net::Upstream {
  std::deque<std::string> frames;  // FLAP data, channel in front
  bool connected = false;
  bool closed = false;
  int limited = 0;  // 01,0A code 3
  int warned = 0;   // 01,0A code 2
  tolvane::net::Traffic TrafficOf(int) override { return tolvane::net::Traffic::Frames; }
  void OnFrame(int, std::string& frame) override {
    std::string data = frame.substr(1, 1) + frame.substr(6);
    if (data[0] == 2 && data.size() >= 13 && tolvane::codec::ParseSnac(std::string_view(data).substr(1)).Id() == snac::kRateChange) {
      const int code = static_cast<unsigned char>(data[12]);
      if (code == 3) ++limited;
      if (code == 2) ++warned;
    }
    frames.push_back(std::move(data));
  }
  void OnChunk(int, tolvane::net::Traffic, std::string_view) override {}
  void OnConnected(int) override { connected = true; }
  void OnConnectionRequest(int, tolvane::RequestId) override {}
  void OnRemoteClose(int) override { closed = true; }
  void OnSendProgress(int, std::size_t, std::size_t) override {}
  void OnSocketError(int, int, const std::string&) override { closed = true; }
  void OnDataDropped(int, const std::string&) override {}
  void OnDiagnostic(const tolvane::Diagnostic&) override {}

  // Takes frames until one of that channel (and SNAC, for channel 2).
  std::optional<std::string> Take(int channel, std::optional<tolvane::codec::SnacId> id = std::nullopt) {
    while (!frames.empty()) {
      std::string f = std::move(frames.front());
      frames.pop_front();
      if (f[0] != channel) continue;
      if (!id || (f.size() >= 11 && tolvane::codec::ParseSnac(std::string_view(f).substr(1)).Id() == *id))
        return f.substr(1);
    }
    return std::nullopt;
  }
};

template <class Done>
bool RunUntil(boost::asio::io_context& io, Done done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    io.restart();
    io.run_one_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::pair<std::string, std::uint16_t> HostPort(const std::string& text) {
  const auto colon = text.rfind(':');
  return {text.substr(0, colon), static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1))};
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_paced_burst: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  tolvane::testserver::ServerOptions options;
  options.accounts = {{"alice", "secret1", ""}, {"bob", "secret2", ""}};
  options.enforceRates = true;
  options.rateScale = 100;
  tolvane::testserver::ServerThread server(options);

  boost::asio::io_context io;
  Receiver aliceEvents;
  tolvane::Tolvane alice(io, &aliceEvents);
  alice.Login("alice", "secret1", server.Address(), server.AuthPort());
  if (!RunUntil(io, [&] { return aliceEvents.in; }, std::chrono::seconds(10))) return Fail("alice did not sign on");

  Sender up;
  tolvane::net::Connections net(tolvane::MakeAsioSocketArray(io), up);
  const std::string version("\x00\x00\x00\x01", 4);
  net.Connect(0, server.Address(), server.AuthPort());
  if (!RunUntil(io, [&] { return up.Take(1).has_value(); }, std::chrono::seconds(5))) return Fail("no greeting");
  net.SendPacket(0, 1, version + MakeTLV(0x0001, "bob") + MakeTLV(0x0002, tolvane::codec::RoastPassword("secret2")));
  std::optional<std::string> reply;
  if (!RunUntil(io, [&] { return (reply = up.Take(4)).has_value(); }, std::chrono::seconds(5))) return Fail("no reply");
  const auto tlvs = tolvane::codec::TlvChain::Read(*reply, tolvane::codec::TlvRule::kLenient);
  const auto [host, port] = HostPort(tlvs.Value(0x0005));
  const std::string cookie = tlvs.Value(0x0006);
  net.Close(0);
  up.frames.clear();
  up.connected = false;
  net.Connect(1, host, port);
  if (!RunUntil(io, [&] { return up.Take(1).has_value(); }, std::chrono::seconds(5))) return Fail("no BOS greeting");
  net.SendPacket(1, 1, version + MakeTLV(0x0006, cookie));
  if (!RunUntil(io, [&] { return up.Take(2, snac::kServerReady).has_value(); }, std::chrono::seconds(5)))
    return Fail("no 01,03");
  net.SendPacket(1, 2, tolvane::codec::SnacHeader(snac::kRateRequest, 0, 0));
  std::optional<std::string> rates;
  if (!RunUntil(io, [&] { return (rates = up.Take(2, snac::kRateInfo)).has_value(); }, std::chrono::seconds(5)))
    return Fail("no 01,07");
  const auto info = tolvane::signon::ParseRateInformation(std::string_view(*rates).substr(10));
  std::vector<tolvane::net::RateClassLevels> classes;
  std::vector<tolvane::net::RateClassMember> members;
  for (const auto& c : info.classes)
    classes.push_back({c.id, c.window, c.clear, c.alert, c.limit, c.disconnect, c.current, c.max});
  for (const auto& m : info.members) members.push_back({m.classId, m.command});
  net.SetRateClasses(1, classes, members);
  net.SendPacket(1, 2, tolvane::codec::SnacHeader(snac::kRateAck, 0, 0) + std::string("\x00\x01\x00\x02\x00\x03\x00\x04\x00\x05", 10));
  net.SendPacket(1, 2, tolvane::codec::SnacHeader(snac::kClientReady, 0, 0));
  RunUntil(io, [] { return false; }, std::chrono::seconds(0));

  const tolvane::net::RateClassLevels* im = nullptr;
  for (const auto& c : classes)
    if (c.id == net.PacerOf(1)->ClassOf(snac::kSendMessage)) im = &c;
  if (im == nullptr) return Fail("no class for IMs");

  const auto start = Clock::now();
  for (int i = 1; i <= count; ++i) {
    std::string body = std::string(8, 'b') + tolvane::codec::IntToWord(1) + tolvane::codec::PrefixByteLen("alice");
    const std::string text = "burst #" + std::to_string(i);
    const std::string block = std::string("\x05\x01\x00\x03\x01\x01\x02\x01\x01", 9) +
                              tolvane::codec::IntToWord(static_cast<long long>(4 + text.size())) + std::string(4, '\0') + text;
    body += MakeTLV(0x0002, block);
    net.SendPacket(1, 2, tolvane::codec::SnacHeader(snac::kSendMessage, 0, 0) + body);
  }
  const std::size_t queuedAtOnce = net.QueuedSnacs(1);
  RunUntil(io, [&] { return aliceEvents.messages >= count || up.closed; }, std::chrono::seconds(120));
  const auto end = Clock::now();
  RunUntil(io, [] { return false; }, std::chrono::seconds(1));  // late notices, a late cut

  bool inOrder = true;
  for (std::size_t i = 0; i < aliceEvents.order.size(); ++i) inOrder = inOrder && aliceEvents.order[i] == static_cast<int>(i + 1);
  const double wall = std::chrono::duration<double, std::milli>(end - start).count();
  const auto noDrop = tolvane::net::LeastBurstTime(*im, static_cast<std::size_t>(count), im->limit);
  const auto noWarning = tolvane::net::LeastBurstTime(*im, static_cast<std::size_t>(count), im->alert);
  std::printf("IM class %u: window %u, clear %u, alert %u, limit %u, disconnect %u, max %u ms (scaled 1/100)\n", im->id,
              im->window, im->clear, im->alert, im->limit, im->disconnect, im->max);
  std::printf("IMs sent at once               %d (%zu of them queued)\n", count, queuedAtOnce);
  std::printf("delivered                      %lld%s\n", aliceEvents.messages, inOrder ? ", in order" : ", OUT OF ORDER");
  std::printf("dropped                        %lld   (target 0)\n", count - aliceEvents.messages);
  std::printf("disconnects                    %d   (target 0)\n", up.closed ? 1 : 0);
  std::printf("01,0A warnings / limited       %d / %d\n", up.warned, up.limited);
  std::printf("wall time                      %.0f ms\n", wall);
  std::printf("least time without a drop      %lld ms   ratio %.3f   (target <= 1.1)\n",
              static_cast<long long>(noDrop ? noDrop->count() : 0), noDrop && noDrop->count() > 0 ? wall / noDrop->count() : 0.0);
  std::printf("least time without a warning   %lld ms   ratio %.3f   (the pacer's own rule)\n",
              static_cast<long long>(noWarning ? noWarning->count() : 0),
              noWarning && noWarning->count() > 0 ? wall / noWarning->count() : 0.0);
  return 0;
}
