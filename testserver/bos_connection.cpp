// The BOS connection: the cookie greeting that binds it to a user, then
// every SNAC handed to the handler registered for it.
#include "codec/bytes.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "testserver/bos.hpp"
#include "testserver/negotiation.hpp"
#include "testserver/rate_meter.hpp"
#include "testserver/world.hpp"

namespace tolvane::testserver {

namespace {

const std::string kFlapVersion("\x00\x00\x00\x01", 4);
constexpr std::uint32_t kServerRequest = 0x80000000u;
constexpr std::uint8_t kSignedOnElsewhere = 0x01;  // TLV 0x0009 of the sign-off

class BosHandler : public Connection::Handler {
 public:
  BosHandler(World& world, bool sendMotd) : world_(world), sendMotd_(sendMotd) {}

  void OnStart(Connection& c) override { c.SendFrame(1, kFlapVersion); }

  void OnFrame(Connection& c, const codec::FlapView& frame) override {
    switch (frame.channel) {
      case 1:
        // Once a session is bound, further channel 1 frames are ignored, so a connection never
        // changes its user.
        if (!session_) Greeting(c, frame.data);
        break;
      case 2:
        // SNACs that arrive before the greeting are dropped; BOS handlers called from here may
        // therefore use c.session without a null test.
        if (session_) Snac(c, frame.data);
        break;
      case 4:
        c.Close();
        break;
      default:  // keep-alives and the like
        break;
    }
  }

  // Also reached when a newer sign-on has replaced this connection. SignOff then finds another
  // session, or none, under the key and does nothing, so the newcomer stays online.
  void OnClosed(Connection&) override {
    if (session_) SignOff(world_, *session_);
  }

 private:
  void Greeting(Connection& c, std::string_view data) {
    if (data.size() < 4) return;
    const codec::TlvChain tlvs = codec::TlvChain::Read(data.substr(4), codec::TlvRule::kLenient);
    auto grant = world_.RedeemCookie(tlvs.Value(0x0006));
    AccountRecord* account = grant && grant->family == 0 ? world_.FindAccount(grant->accountKey) : nullptr;
    if (account == nullptr) {
      c.Close();
      return;
    }
    if (Session* old = world_.FindSession(account->key)) {
      // Signed on elsewhere: the old connection is ended.  One that asked at
      // sign-on (TLV 0x004A) gets a whole channel-4 frame saying why (TLV
      // 0x0009 = 1, one byte) with a page about it (TLV 0x000B); any other
      // only the first 4 bytes of a channel-4 frame.  Then it is closed.
      std::shared_ptr<Connection> oldBos = old->BosShared();
      const bool tellWhy = old->multiConnection != 0;
      SignOff(world_, *old);
      if (oldBos) {
        if (tellWhy) {
          oldBos->SendFrame(4, codec::MakeTLV(0x0009, codec::Byte(kSignedOnElsewhere)) +
                                   codec::MakeTLV(0x000B, "http://" + world_.HostText() + "/account/sessions"));
        } else {
          oldBos->SendFrameStart(4);
        }
        oldBos->Close();
      }
    }
    session_ = std::make_shared<Session>(*account, c.shared_from_this(), world_.Now());
    session_->multiConnection = grant->data.empty() ? 0 : static_cast<std::uint8_t>(grant->data[0]);
    world_.AddSession(session_);
    c.Bind(account->key, 0, {});
    c.SendSnac(snac::kServerReady, FamilyListBody(BosFamilies()), kServerRequest);
    if (sendMotd_) {
      c.SendSnac(snac::kMessageOfTheDay,
                 codec::IntToWord(0x0004) + codec::MakeTLV(0x000B, "Welcome to the loopback service."),
                 kServerRequest);
    }
  }

  void Snac(Connection& c, std::string_view data) {
    const codec::SnacView snac = codec::ParseSnac(data);
    // A SNAC that is not admitted goes no further: no handler runs. The meter belongs to this
    // connection.
    if (!AdmitSnac(rates_, world_, c, snac.Id())) return;
    // A client sends the same command many times over: the last one's
    // handler is kept while the registry stays the same.
    const Registry& registry = world_.Handlers();
    const std::uint32_t key = snac.Id().Key();
    // A null result is kept too, so repeated unknown commands cost no lookup. Comparing the change
    // count keeps a handler pointer from being used after the registry has changed.
    if (!lastHandler_.valid || lastHandler_.key != key || lastHandler_.changes != registry.BosChanges())
      lastHandler_ = {true, key, registry.BosChanges(), registry.FindBos(snac.Id())};
    const SnacHandler* handler = lastHandler_.handler;
    if (handler == nullptr) return;  // not carried here: ignored
    SnacContext context{world_, c, snac, session_.get()};
    (*handler)(context);
  }

  World& world_;
  bool sendMotd_;
  std::shared_ptr<Session> session_;
  RateMeter rates_;
  struct FoundHandler {
    bool valid = false;
    std::uint32_t key = 0;
    std::uint64_t changes = 0;
    const SnacHandler* handler = nullptr;
  };
  FoundHandler lastHandler_;
};

}  // namespace

const std::vector<std::uint16_t>& BosFamilies() {
  // In the order of the real server's 01,03 (which also names 0x0018, 0x0010
  // and 0x0015, not carried here).
  namespace family = codec::family;
  static const std::vector<std::uint16_t> families{
      family::kBuddy,   family::kStoredList, family::kIcbm,       family::kLocation, family::kGeneric,
      family::kPrivacy, family::kUserLookup, family::kInvitation, family::kPopup,    family::kStats};
  return families;
}

std::unique_ptr<Connection::Handler> MakeBosHandler(World& world, bool sendMotd) {
  return std::make_unique<BosHandler>(world, sendMotd);
}

void SignOn(World& world, Session& session) {
  // A repeated client-ready, or a session the world has since replaced, ends here, so the hooks
  // run once per session.
  if (session.ready || world.FindSession(session.Key()) != &session) return;
  // Taken before ready changes, since ApplyPresence needs the earlier state to compare with.
  const World::PresenceSnapshot before = world.Snapshot(session);
  session.ready = true;
  world.ApplyPresence(session, before);
  for (const auto& hook : world.Handlers().SignOnHooks()) hook(world, session);
}

void SignOff(World& world, Session& session) {
  if (world.FindSession(session.Key()) != &session) return;
  const World::PresenceSnapshot before = world.Snapshot(session);
  const bool wasReady = session.ready;
  session.ready = false;
  world.ApplyPresence(session, before);
  // A client that left before it was ready never had its sign-on hooks run, so the sign-off hooks
  // are skipped as well.
  if (wasReady) {
    for (const auto& hook : world.Handlers().SignOffHooks()) hook(world, session);
  }
  // Last, so that the presence update and the hooks still find the session in the world.
  world.RemoveSession(session);
}

}  // namespace tolvane::testserver
