#include "signon/login.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "control/instance.hpp"
#include "net/connection_table.hpp"
#include "net/connections.hpp"
#include "peer/direct_im.hpp"
#include "signon/host_port.hpp"
#include "signon/login_packets.hpp"

#include <stdexcept>

namespace tolvane::signon {
namespace {

constexpr std::uint16_t kDefaultServicePort = 5190;
constexpr std::uint16_t kAuthFamily = 0x0017;
constexpr std::uint16_t kLoginReply = 0x0003;
constexpr std::uint16_t kKeyReply = 0x0007;

Socket& SocketOrThrow(detail::Instance& inst, int index) {
  Socket* s = net::SocketAt(inst, index);
  if (s == nullptr) throw std::logic_error("no socket at index " + std::to_string(index));
  return *s;
}

void AnswerGreeting(detail::Instance& inst) {
  const SignonState& st = inst.signon;
  if (!inst.props.md5Login) {
    net::SendPacket(inst, net::kAuthorizationIndex, 1, PlainLoginFrame(st.loginName, st.password, inst.settings.roastingTable));
    return;
  }
  net::SendPacket(inst, net::kAuthorizationIndex, 1, FlapVersion());
  net::SendPacket(inst, net::kAuthorizationIndex, 2, KeyRequest(st.loginName));
}

void AnswerKey(detail::Instance& inst, std::string_view body) {
  codec::ByteReader r(body);
  r.U16();  // the key's length word; the key is the rest of the SNAC
  const std::string_view key = r.Rest();
  const SignonState& st = inst.signon;
  net::SendPacket(inst, net::kAuthorizationIndex, 2,
                  LoginRequest(st.loginName, LoginDigest(key, st.password, inst.props.hashedPass)));
}

// The reply's TLVs, read from where they start: the channel-4 data or the
// body of the 17,03 SNAC.
void HandleAuthorizationReply(detail::Instance& inst, const codec::TlvChain& reply) {
  const std::string address = reply.Value(0x0005);
  if (address.find(':') == std::string::npos) {
    inst.Events().LoginError(codec::WordToInt(reply.Value(0x0008)));
    return;
  }
  const HostPort where = SplitHostPort(address);
  SignonState& st = inst.signon;
  st.mainHost = where.host;
  st.mainPort = where.port.value_or(kDefaultServicePort);
  st.ownScreenName = reply.Value(0x0001);
  st.mainCookie = reply.Value(0x0006);

  SocketOrThrow(inst, net::kAuthorizationIndex).Close();
  Socket& main = SocketOrThrow(inst, net::kMainIndex);
  main.Close();
  st.rateRequested.reset(net::kMainIndex);
  main.Connect(st.mainHost, static_cast<std::uint16_t>(st.mainPort));
}

template <typename F>
void Attempt(F&& step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void Login(detail::Instance& inst, const std::string& userName, const std::string& password,
           const std::string& server, int port) {
  if (port < 0 || port > 65535) throw std::out_of_range("port outside 0..65535");
  SignonState& st = inst.signon;
  st.loginName = userName;
  st.password = password;
  st.listActivated = 0;
  // The stored list is gathered afresh for every login.
  inst.buddies.reset();
  Socket& auth = SocketOrThrow(inst, net::kAuthorizationIndex);
  auth.Close();
  auth.Connect(server, static_cast<std::uint16_t>(port));
}

void HandleAuthorizationFrame(detail::Instance& inst, const std::string& frame) {
  const codec::FlapView flap = codec::ParseFlap(frame);
  if (flap.channel == 1) {
    AnswerGreeting(inst);
    return;
  }
  if (flap.channel == 4) {
    HandleAuthorizationReply(inst, codec::TlvChain::Read(flap.data, codec::TlvRule::kLenient));
    return;
  }
  if (!inst.props.md5Login || flap.data.size() < codec::kSnacHeaderSize) return;
  const codec::SnacView snac = codec::ParseSnac(flap.data);
  if (snac.family != kAuthFamily) return;
  if (snac.subtype == kLoginReply)
    HandleAuthorizationReply(inst, codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient));
  else if (snac.subtype == kKeyReply)
    AnswerKey(inst, snac.body);
}

void LogOff(detail::Instance& inst) {
  Attempt([&] {
    const std::string name = inst.signon.loginName;
    inst.Events().LoggedOff(name);
  });
  inst.props.loggedIn = false;

  Attempt([&] { inst.connections.reset(); });
  Attempt([&] { inst.chat.reset(); });
  Attempt([&] { inst.requests.reset(); });
  Attempt([&] { inst.buddies.reset(); });
  for (int i = 0; i < peer::PeerTable::kEntries; ++i) {
    Attempt([&] {
      const peer::PeerEntry entry = inst.peers.At(i);
      if (entry.socketIndex >= 2) peer::CloseDCConnection(inst, entry.screenName);
    });
  }
  Attempt([&] { inst.peers.reset(); });

  int highest = net::kMainIndex;
  Attempt([&] { highest = inst.sockets->HighestIndex(); });
  for (int i = 0; i <= highest; ++i) net::KillConnection(inst, i);

  Attempt([&] { inst.admin.reset(); });
  Attempt([&] { inst.signon.reset(); });
  Attempt([&] { inst.icons.reset(); });
  Attempt([&] { inst.transfer.reset(); });
  Attempt([&] { inst.sockets->IconSocket().Close(); });
}

}  // namespace tolvane::signon
