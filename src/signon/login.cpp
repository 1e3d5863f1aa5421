/*
 * Drives a sign-on from the first connect to the hand-off to the main server. Login stores the
 * credentials in ctx.signon and connects index 0; the frames that arrive there then choose each
 * step. The greeting is answered with the roasted login or a key request, a key with the digest
 * login, and the final reply ends in a refusal event or in a connect on the main index. Addresses
 * and connect options are worked out before ctx.signon changes, so a bad port or proxy throws with
 * the state untouched.
 */
#include "signon/login.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/snac_ids.hpp"
#include "codec/tlv.hpp"
#include "net/connection_table.hpp"
#include "signon/connect_options.hpp"
#include "signon/host_port.hpp"
#include "signon/login_packets.hpp"

#include <stdexcept>

namespace tolvane::signon {
namespace {

constexpr std::uint16_t kDefaultServicePort = 5190;

// Takes an int so that the range is tested before the callers narrow to 16 bits: 65536 would
// otherwise turn into port 0.
void CheckPort(int port) {
  if (port < 0 || port > 65535) throw std::out_of_range("port outside 0..65535");
}

void AnswerGreeting(const SignonContext& ctx) {
  const SignonState& st = ctx.signon;
  if (!ctx.props.md5Login) {
    ctx.net.SendPacket(net::kAuthorizationIndex, 1,
                       BuildPlainLoginFrame(st.LoginName(), st.Password(), ctx.settings.roastingTable, ctx.settings.tls,
                                            ctx.settings.multiConnection));
    return;
  }
  // The MD5 login needs two frames, the bare version on channel 1 and then the key request as a
  // SNAC on channel 2. The roasted login above carries its version inside its single frame.
  ctx.net.SendPacket(net::kAuthorizationIndex, 1, BuildFlapVersion());
  ctx.net.SendPacket(net::kAuthorizationIndex, 2, BuildKeyRequest(st.LoginName()));
}

void AnswerKey(const SignonContext& ctx, std::string_view body) {
  codec::ByteReader r(body);
  r.U16();  // the key's length word; the key is the rest of the SNAC
  // The digest is computed over exactly these bytes, so the length word must have been consumed
  // first.
  const std::string_view key = r.Rest();
  const SignonState& st = ctx.signon;
  ctx.net.SendPacket(net::kAuthorizationIndex, 2,
                     BuildLoginRequest(st.LoginName(), LoginDigest(key, st.Password(), ctx.props.hashedPass),
                                       ctx.settings.tls, ctx.settings.multiConnection));
}

// The reply's TLVs, read from where they start: the channel-4 data or the
// body of the 17,03 SNAC.
void HandleAuthorizationReply(const SignonContext& ctx, const codec::TlvChain& reply) {
  const std::string address = reply.Value(kTlvServerAddress);
  if (address.find(':') == std::string::npos) {
    const int code = codec::WordToInt(reply.Value(kTlvErrorCode));
    ctx.signon.NoteRefusal(code);
    ctx.events->LoginError(code);
    return;
  }
  const HostPort where = ParseHostPort(address);
  // An address such as "[2001:db8::1]" names no port and gets 5190.
  const int port = where.port.value_or(kDefaultServicePort);
  // With TLS the main connection is verified against the certificate name
  // the reply gives its SSL endpoint, if it names one.
  const ConnectOptions options = ServerConnectOptions(ctx.settings, SslCertificateName(reply));
  ctx.signon.HandOff(reply.Value(kTlvScreenName), where.host, port, reply.Value(kTlvCookie));

  ctx.net.Close(net::kAuthorizationIndex);
  ctx.signon.ConnectionOpened(net::kMainIndex);
  ctx.net.Connect(net::kMainIndex, where.host, static_cast<std::uint16_t>(port), options);
}

}  // namespace

void OnServerConnectionError(const SignonContext& ctx, int index, int number, const std::string& description) {
  // The main index counts as signing on only until OnLocationRights sets loggedIn; a later failure
  // there, or one on a service connection, raises Error alone.
  const bool signingOn = index == net::kAuthorizationIndex || (index == net::kMainIndex && !ctx.props.loggedIn);
  if (signingOn) {
    const bool known = number >= kSocketErrorRefused && number <= kSocketErrorProxy;
    ctx.events->LoginError(known ? number : kLoginErrorConnectionFailed);
  }
  ctx.events->Error(description);
}

void CheckLogin(const TolvaneSettings& settings, int port) {
  CheckPort(port);
  if (settings.multiConnection < 0 || settings.multiConnection > 255)
    throw std::out_of_range("multiConnection outside 0..255");
  // Called only for the exception it throws on a bad proxy setting; the options themselves are
  // dropped.
  ServerConnectOptions(settings);
}

void Login(const SignonContext& ctx, const std::string& userName, const std::string& password,
           const std::string& server, int port) {
  CheckPort(port);
  const ConnectOptions options = ServerConnectOptions(ctx.settings);
  ctx.signon.Begin(userName, password, server, port);
  ctx.signon.ConnectionOpened(net::kAuthorizationIndex);
  ctx.net.Connect(net::kAuthorizationIndex, server, static_cast<std::uint16_t>(port), options);
}

void OnAuthorizationFrame(const SignonContext& ctx, const std::string& frame) {
  const codec::FlapView flap = codec::ParseFlap(frame);
  if (flap.channel == 1) {
    // A channel-1 frame for which TakeGreeting returns false is dropped, so the login is not sent
    // again for it.
    if (ctx.signon.TakeGreeting(net::kAuthorizationIndex)) AnswerGreeting(ctx);
    return;
  }
  if (flap.channel == 4) {
    HandleAuthorizationReply(ctx, codec::TlvChain::Read(flap.data, codec::TlvRule::kLenient));
    return;
  }
  // Whatever is on neither channel 1 nor 4 is read as a SNAC, and only for the MD5 login. The size
  // test guarantees ParseSnac a whole header.
  if (!ctx.props.md5Login || flap.data.size() < codec::kSnacHeaderSize) return;
  const codec::SnacView snac = codec::ParseSnac(flap.data);
  if (snac.Id() == codec::snac::kLoginReply)
    HandleAuthorizationReply(ctx, codec::TlvChain::Read(snac.body, codec::TlvRule::kLenient));
  else if (snac.Id() == codec::snac::kKeyReply)
    AnswerKey(ctx, snac.body);
}

}  // namespace tolvane::signon
