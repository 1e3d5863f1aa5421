/*
 * Takes one service connection from greeting to dispatch. Until a channel 1 greeting has redeemed
 * a valid cookie, bound_ is false and channel 2 data is dropped; after that, further greetings are
 * ignored. Each SNAC passes the rate check, then is offered to the service's own handlers, to the
 * shared negotiation and last to the client-ready check, and the first taker ends the search.
 */
#include "testserver/service_connection.hpp"

#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "testserver/negotiation.hpp"
#include "testserver/rate_meter.hpp"
#include "testserver/world.hpp"

namespace tolvane::testserver {

namespace {

const std::string kFlapVersion("\x00\x00\x00\x01", 4);
constexpr std::uint32_t kServerRequest = 0x80000000u;

// A service that lists no families is announced as its own family plus the generic one.
std::vector<std::uint16_t> FamiliesOf(const ServiceFamily& service) {
  if (!service.families.empty()) return service.families;
  return {service.family, codec::family::kGeneric};
}

class ServiceHandler : public Connection::Handler {
 public:
  ServiceHandler(World& world, std::uint16_t family) : world_(world), family_(family) {}

  void OnStart(Connection& c) override { c.SendFrame(1, kFlapVersion); }

  void OnFrame(Connection& c, const codec::FlapView& frame) override {
    switch (frame.channel) {
      case 1:
        if (!bound_) Greeting(c, frame.data);
        break;
      case 2:
        if (bound_) Snac(c, frame.data);
        break;
      case 4:
        c.Close();
        break;
      default:
        break;
    }
  }

  void OnClosed(Connection& c) override {
    // An unbound connection was never tied to a user, so the service is not told. A bound one is
    // reported even if onReady never ran, so onClose must not rely on it.
    if (!bound_) return;
    const ServiceFamily* service = world_.Handlers().FindService(family_);
    if (service != nullptr && service->onClose) service->onClose(c);
  }

 private:
  void Greeting(Connection& c, std::string_view data) {
    const ServiceFamily* service = world_.Handlers().FindService(family_);
    if (data.size() < 4 || service == nullptr) {
      c.Close();
      return;
    }
    const codec::TlvChain tlvs = codec::TlvChain::Read(data.substr(4), codec::TlvRule::kLenient);
    // Redeeming uses the cookie up even when a check below fails, so a client that reaches the
    // wrong family's listener cannot present it again.
    auto grant = world_.RedeemCookie(tlvs.Value(0x0006));
    if (!grant || grant->family != family_ || world_.FindAccount(grant->accountKey) == nullptr) {
      c.Close();
      return;
    }
    c.Bind(grant->accountKey, family_, std::move(grant->data));
    bound_ = true;
    c.SendSnac(snac::kServerReady, FamilyListBody(FamiliesOf(*service)), kServerRequest);
  }

  void Snac(Connection& c, std::string_view data) {
    const ServiceFamily* service = world_.Handlers().FindService(family_);
    if (service == nullptr) return;
    const codec::SnacView received = codec::ParseSnac(data);
    if (!AdmitSnac(rates_, world_, c, received.Id())) return;
    // The session is looked up afresh for each SNAC and is null when the user has no BOS session,
    // so handlers must allow for that.
    SnacContext context{world_, c, received, world_.FindSession(c.AccountKey())};
    if (const SnacHandler* handler = service->Find(received.Id())) {
      (*handler)(context);
      return;
    }
    if (HandleNegotiation(context, FamiliesOf(*service))) return;
    // Reached only when neither the service nor the negotiation took the SNAC. A service with its
    // own client-ready handler therefore never gets onReady; ready_ keeps a repeated SNAC from
    // running it twice.
    if (received.Id() == snac::kClientReady && !ready_) {
      ready_ = true;
      if (service->onReady) service->onReady(context);
    }
  }

  World& world_;
  std::uint16_t family_;
  bool bound_ = false;
  bool ready_ = false;
  RateMeter rates_;
};

}  // namespace

std::unique_ptr<Connection::Handler> MakeServiceHandler(World& world, std::uint16_t family) {
  return std::make_unique<ServiceHandler>(world, family);
}

}  // namespace tolvane::testserver
