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

template <typename TypeOf, typename Note>
void ReportEachBlock(const PresenceContext& ctx, const codec::SnacView& snac, TypeOf typeOf, Note note) {
  codec::ByteReader r(snac.body);
  do {
    const codec::UserInfo user = codec::ReadUserInfo(r);
    note(user);
    ctx.events->BuddyUpdate(user.screenName, typeOf(user));
  } while (!r.AtEnd());
}

}  // namespace

void OnBuddyArrived(const PresenceContext& ctx, int, const codec::SnacView& snac) {
  ReportEachBlock(ctx, snac, ArrivalType, [&](const codec::UserInfo& user) {
    if (ctx.observer.arrived) ctx.observer.arrived(ctx.observer.owner, user);
  });
}

void OnBuddyDeparted(const PresenceContext& ctx, int, const codec::SnacView& snac) {
  ReportEachBlock(
      ctx, snac, [](const codec::UserInfo&) { return kDeparted; },
      [&](const codec::UserInfo& user) {
        if (ctx.observer.departed) ctx.observer.departed(ctx.observer.owner, user.screenName);
      });
}

}  // namespace tolvane::messaging
