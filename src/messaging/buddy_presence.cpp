// 03,0B and 03,0C: one or more user info blocks, each reported in order.
#include "codec/reader.hpp"
#include "codec/userinfo.hpp"
#include "messaging/handlers.hpp"

namespace tolvane::messaging {
namespace {

constexpr int kOnline = 1;
constexpr int kDeparted = 2;
constexpr int kAway = 3;
constexpr int kOtherClass = 4;

// By the low byte of the user class (TLV 0x0001, wherever it stands).
int ArrivalType(const codec::UserInfo& user) {
  const auto userClass = user.UserClass();
  if (!userClass) return kOnline;
  switch (*userClass & 0xFF) {
    case 0x30:
    case 0x31:
      return kAway;
    case 0x10:
      return kOtherClass;
    default:
      return kOnline;
  }
}

// Each block is read whole before anything of it is reported, so a block
// cut short reports nothing.
template <typename Report>
void ReportEachBlock(const codec::SnacView& snac, Report report) {
  codec::ByteReader r(snac.body);
  do {
    report(codec::ReadUserInfo(r));
  } while (!r.AtEnd());
}

}  // namespace

// BuddyUpdate, then BuddyPresence with the block's details.
void OnBuddyArrived(const PresenceContext& ctx, int, const codec::SnacView& snac) {
  ReportEachBlock(snac, [&](const codec::UserInfo& user) {
    std::string iconHash;
    if (ctx.observer.arrived) iconHash = ctx.observer.arrived(ctx.observer.owner, user);
    const int type = ArrivalType(user);
    ctx.events->BuddyUpdate(user.screenName, type);
    ctx.events->BuddyPresence(user.screenName, type, user.IdleMinutes().value_or(0), iconHash);
  });
}

void OnBuddyDeparted(const PresenceContext& ctx, int, const codec::SnacView& snac) {
  ReportEachBlock(snac, [&](const codec::UserInfo& user) {
    if (ctx.observer.departed) ctx.observer.departed(ctx.observer.owner, user.screenName);
    ctx.events->BuddyUpdate(user.screenName, kDeparted);
  });
}

}  // namespace tolvane::messaging
