// BOS family 0x0001: negotiation, own information, client ready, status,
// idle time and service requests.
#include "codec/bytes.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "testserver/bos.hpp"
#include "testserver/negotiation.hpp"
#include "testserver/services.hpp"
#include "testserver/world.hpp"

#include <stdexcept>

namespace tolvane::testserver {

namespace {

// Answers the family 0x0001 requests of a signed-on user. Each handler works on the session in its
// context and leaves it to the world to tell others: idle time through AnnounceChange, status
// through a snapshot and ApplyPresence, readiness through SignOn. Service requests end in a
// redirect with an address and a cookie for the other connection.
constexpr std::uint16_t kErrorServiceUnavailable = 0x0005;

// Serves the version, rate request and rate acknowledgement SNACs alike.
void Negotiate(SnacContext& c) { HandleNegotiation(c, BosFamilies()); }

void OwnInfo(SnacContext& c) { c.Reply(snac::kOwnInfo, c.world.OwnInfoBlock(*c.session)); }

void ClientReady(SnacContext& c) { SignOn(c.world, *c.session); }

void Idle(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::uint32_t seconds = r.U32();
  Session& s = *c.session;
  const std::uint32_t now = c.world.Now();
  // Stored as a start time, with 0 meaning not idle. At now = 1000, 300 seconds gives 700; 1000 or
  // more gives 1, which avoids unsigned wraparound and still counts as idle.
  s.idleSince = seconds == 0 ? 0 : (seconds < now ? now - seconds : 1);
  if (s.ready) c.world.AnnounceChange(s);
}

void Status(SnacContext& c) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(c.snac.body, codec::TlvRule::kLenient);
  auto status = tlvs.Find(0x0006);
  // Without a status TLV nothing changes and no reply is sent.
  if (!status) return;
  if (status->size() < 4) throw std::out_of_range("status TLV too short");
  Session& s = *c.session;
  // The snapshot has to precede the new status, or ApplyPresence would see no difference.
  const World::PresenceSnapshot before = c.world.Snapshot(s);
  s.status = codec::DWordToNum(*status);
  c.world.ApplyPresence(s, before);
  c.Reply(snac::kOwnInfo, c.world.OwnInfoBlock(s));
}

void ServiceRequestHandler(SnacContext& c) {
  codec::ByteReader r(c.snac.body);
  const std::uint16_t family = r.U16();
  const ServiceFamily* service = c.world.Handlers().FindService(family);
  if (service == nullptr || c.world.ListenerPort(family) == 0) {
    c.ReplyError(kErrorServiceUnavailable);
    return;
  }
  const std::string_view rest = r.Rest();
  // TLV 0x008C (empty) asks for an SSL endpoint.  Without a TLS listener
  // the newest server refuses such a request; with one it names the
  // endpoint as SSL (0x008E = 1) and its certificate name (0x008D).  A
  // request without it gets the plain redirect, whatever the listeners
  // speak.
  const bool sslAsked = codec::TlvChain::Read(rest, codec::TlvRule::kLenient).Has(0x008C);
  if (sslAsked && !c.world.Tls()) {
    c.ReplyError(kErrorServiceUnavailable);
    return;
  }
  ServiceRequest request{c.world, *c.session, family, rest, {}, {}, 0};
  if (service->onRequest) service->onRequest(request);
  if (request.error != 0) {
    c.ReplyError(request.error);
    return;
  }
  std::string body = codec::MakeTLV(0x0005, c.world.ListenerAddress(family));
  body += codec::MakeTLV(0x0006, c.world.IssueCookie(c.session->Key(), family, request.cookieData));
  body += codec::MakeTLV(0x000D, codec::IntToWord(family));
  if (sslAsked) {
    body += c.world.SslTlvs(true);
  } else {
    body += codec::MakeTLV(0x008D, "");
    body += codec::MakeTLV(0x008E, std::string(1, '\0'));
  }
  body += request.extraTlvs;
  c.Reply(snac::kServiceRedirect, body);
}

}  // namespace

void RegisterGenericHandlers(Registry& registry) {
  registry.OnBos(snac::kVersions, Negotiate);
  registry.OnBos(snac::kRateRequest, Negotiate);
  registry.OnBos(snac::kRateAck, Negotiate);
  registry.OnBos(snac::kOwnInfoRequest, OwnInfo);
  registry.OnBos(snac::kClientReady, ClientReady);
  registry.OnBos(snac::kSetIdle, Idle);
  registry.OnBos(snac::kSetStatus, Status);
  registry.OnBos(snac::kServiceRequest, ServiceRequestHandler);
}

}  // namespace tolvane::testserver
