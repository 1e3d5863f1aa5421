// A burst of IMs sent at once by an engine, which paces them by the
// server's rate classes, against the loopback server with its rate limits
// on and the newest real release's classes a hundred times faster (IM class
// 3: window 20, clear 51, alert 50, limit 40, disconnect 30, max 60 ms),
// over loopback TCP: how many arrive, whether the session is limited or cut,
// and the wall time beside the least time the class allows without a drop
// (every IM keeping the average at or above the limit level) and the least
// time under the pacer's own rule (at or above its floor, a quarter of the
// way from the limit level to the alert level: 42 ms here).  For comparison
// it also prints the least time that never draws the server's warning (at
// or above the alert level), which is about 1.25 times the least time
// without a drop.
//
// Both ends are whole engines (bob sends, alice receives), signed on as a
// host would.
//
//   bench_paced_burst [IMS]
#include <tolvane/tolvane.hpp>

#include "codec/flap.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "net/pacer.hpp"
#include "signon/rate_classes.hpp"
#include "testserver/server.hpp"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace snac = tolvane::codec::snac;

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

struct Sender : tolvane::TolvaneEvents {
  bool in = false;
  bool closed = false;
  int warned = 0;   // 01,0A code 2
  int limited = 0;  // 01,0A code 3
  long long dropped = 0;
  std::optional<tolvane::signon::RateInformation> rates;  // the main connection's 01,07
  void LoggedIn(const std::string&) override { in = true; }
  void ConnectionClosed(int index) override { closed = closed || index == 1; }
  void RateLimitChange(int code, bool) override {
    if (code == 1) ++warned;
    if (code == 2) ++limited;
  }
  void DataDropped(int, const std::string&) override { ++dropped; }
  void IncomingPacket(int& index, std::string& data) override {
    if (index != 1 || rates || data.size() < 16) return;
    const tolvane::codec::FlapView flap = tolvane::codec::ParseFlap(data);
    if (flap.channel != 2 || tolvane::codec::ParseSnac(flap.data).Id() != snac::kRateInfo) return;
    rates = tolvane::signon::ParseRateInformation(flap.data.substr(10));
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
  Sender bobEvents;
  tolvane::Tolvane bob(io, &bobEvents);
  bob.Login("bob", "secret2", server.Address(), server.AuthPort());
  if (!RunUntil(io, [&] { return aliceEvents.in && bobEvents.in; }, std::chrono::seconds(10)))
    return Fail("alice and bob did not sign on");
  RunUntil(io, [] { return false; }, std::chrono::seconds(1));  // the set-up's own SNACs, and the server sees bob
  if (!bobEvents.rates) return Fail("no 01,07 seen");

  std::optional<tolvane::net::RateClassLevels> im;
  std::uint16_t imClass = 1;
  for (const auto& m : bobEvents.rates->members)
    if (m.command == snac::kSendMessage) imClass = m.classId;
  for (const auto& c : bobEvents.rates->classes)
    if (c.id == imClass) im = tolvane::signon::PacingLevels(c);
  if (!im) return Fail("no class for IMs");

  const auto start = Clock::now();
  for (int i = 1; i <= count; ++i) bob.SendICBMMessage("alice", "burst #" + std::to_string(i));
  const int queuedAtOnce = bob.QueuedSnacs(1);
  RunUntil(io, [&] { return aliceEvents.messages >= count || bobEvents.closed; }, std::chrono::seconds(120));
  const auto end = Clock::now();
  RunUntil(io, [] { return false; }, std::chrono::seconds(1));  // late notices, a late cut

  bool inOrder = true;
  for (std::size_t i = 0; i < aliceEvents.order.size(); ++i)
    inOrder = inOrder && aliceEvents.order[i] == static_cast<int>(i + 1);
  const double wall = std::chrono::duration<double, std::milli>(end - start).count();
  const auto noDrop = tolvane::net::LeastBurstTime(*im, static_cast<std::size_t>(count), im->limit);
  const auto floor = tolvane::net::LeastBurstTime(*im, static_cast<std::size_t>(count), tolvane::net::PacingFloor(*im));
  const auto noWarning = tolvane::net::LeastBurstTime(*im, static_cast<std::size_t>(count), im->alert);
  std::printf("IM class %u: window %u, clear %u, alert %u, limit %u, disconnect %u, max %u ms (scaled 1/100)\n", im->id,
              im->window, im->clear, im->alert, im->limit, im->disconnect, im->max);
  std::printf("IMs sent at once               %d (%d of them queued)\n", count, queuedAtOnce);
  std::printf("delivered                      %lld%s\n", aliceEvents.messages, inOrder ? ", in order" : ", OUT OF ORDER");
  std::printf("dropped                        %lld   (target 0)\n", count - aliceEvents.messages);
  std::printf("reported unsent (DataDropped)  %lld\n", bobEvents.dropped);
  std::printf("disconnects                    %d   (target 0)\n", bobEvents.closed ? 1 : 0);
  std::printf("01,0A warnings / limited       %d / %d\n", bobEvents.warned, bobEvents.limited);
  std::printf("wall time                      %.0f ms\n", wall);
  const auto row = [&](const char* what, const std::optional<std::chrono::milliseconds>& least, const char* note) {
    const long long ms = least ? least->count() : 0;
    std::printf("%-30s %lld ms   ratio %.3f   %s\n", what, ms, ms > 0 ? wall / static_cast<double>(ms) : 0.0, note);
  };
  row("least time without a drop", noDrop, "(target <= 1.1)");
  row("least time at the pacer floor", floor, "(the pacer's own rule)");
  row("least time without a warning", noWarning, "(at the alert level)");
  return 0;
}
