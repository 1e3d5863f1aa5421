// User info blocks and the presence reports built from them.
#include "codec/bytes.hpp"
#include "codec/names.hpp"
#include "codec/tlv.hpp"
#include "testserver/connection.hpp"
#include "testserver/bart.hpp"
#include "testserver/world.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tolvane::testserver {

namespace {

// Every report sent from this file carries this number, since none of them answers a client's
// request.
constexpr std::uint32_t kServerRequest = 0x80000000u;

// The word before the TLVs is their number, not their length in bytes, so each string in tlvs must
// be exactly one encoded TLV.
std::string Block(const Session& user, const std::vector<std::string>& tlvs) {
  std::string out = codec::PrefixByteLen(user.Name());
  out += codec::IntToWord(user.warningLevel);
  out += codec::IntToWord(static_cast<long long>(tlvs.size()));
  for (const std::string& t : tlvs) out += t;
  return out;
}

// The TLVs that open every user info block: sign-on time, class, online
// time and (when idle) the idle minutes.
std::vector<std::string> TimesAndClass(const Session& user, std::uint32_t now) {
  std::vector<std::string> tlvs;
  tlvs.push_back(codec::MakeTLV(0x0003, codec::NumToDWord(user.signonTime)));
  tlvs.push_back(codec::MakeTLV(0x0001, codec::IntToWord(user.UserClass())));
  // The times are unsigned: with a sign-on at 100 and a clock at 99, a plain subtraction would
  // give 4294967295 instead of 0.
  tlvs.push_back(codec::MakeTLV(
      0x000F, codec::NumToDWord(now > user.signonTime ? now - user.signonTime : 0)));
  if (user.idleSince != 0) tlvs.push_back(codec::MakeTLV(0x0004, codec::IntToWord(user.IdleMinutes(now))));
  return tlvs;
}

// A departure report carries the name, the warning level and the class only.
std::string DepartureBlock(const Session& user) { return Block(user, {codec::MakeTLV(0x0001, codec::IntToWord(0))}); }

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// The block other users get. Unlike OwnInfoBlock it hides the invisible flag and adds the
// capabilities and the icon. A TLV added here must also be added to the count and, if it rests on
// new data, to the comparison in CachedUserInfoBlock.
std::string World::UserInfoBlock(const Session& user) const {
  // Built in one string (it goes ahead of every relayed message): the same
  // TLVs, in the same order, as TimesAndClass and the status give.
  const std::uint32_t now = TurnNow();
  std::string out;
  // Everything but the icon: 1 for the name's length, 4 for warning level and count, 36 for three
  // 8-byte and two 6-byte TLVs, and 4 ahead of the capabilities. With an icon the string may have
  // to grow.
  out.reserve(1 + user.Name().size() + 4 + 4 * 8 + 4 + 4 + user.capabilities.size());
  auto word = [&out](std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  auto dword = [&word](std::uint32_t v) {
    word(v >> 16);
    word(v & 0xFFFF);
  };
  auto tlvWord = [&word](std::uint16_t type, std::uint32_t v) {
    word(type);
    word(2);
    word(v);
  };
  auto tlvDword = [&word, &dword](std::uint16_t type, std::uint32_t v) {
    word(type);
    word(4);
    dword(v);
  };
  // The name's length is written in one byte and that of the capabilities in a word. A longer
  // value would be cut there, and the client would misread all that follows.
  if (user.Name().size() > 255 || user.capabilities.size() > 0xFFFF) {
    throw std::out_of_range("user info block: name or capabilities too long");
  }
  const bool idle = user.idleSince != 0;
  const bool caps = !user.capabilities.empty();
  const std::string icon = IconTlv(user.Record());
  out += static_cast<char>(user.Name().size());
  out += user.Name();
  word(user.warningLevel);
  // Must match the TLVs written below. Four are always there: 0x0003, 0x0001, 0x000F and 0x0006.
  // An idle user with capabilities and no icon has 4 + 1 + 1 = 6.
  word(4u + (idle ? 1u : 0u) + (caps ? 1u : 0u) + (icon.empty() ? 0u : 1u));
  tlvDword(0x0003, user.signonTime);
  tlvWord(0x0001, user.UserClass());
  tlvDword(0x000F, now > user.signonTime ? now - user.signonTime : 0);
  if (idle) tlvWord(0x0004, user.IdleMinutes(now));
  // The flag is masked out so that a block never tells others that its user is invisible.
  tlvDword(0x0006, user.status & ~kStatusInvisible);
  if (caps) {
    word(0x000D);
    word(static_cast<std::uint32_t>(user.capabilities.size()));
    out += user.capabilities;
  }
  out += icon;
  return out;
}

// Gives the same bytes as UserInfoBlock but rebuilds them only when an input has changed. The
// reference is to the user's own cache, so the next call for that user may overwrite the text:
// copy it to keep it longer.
const std::string& World::CachedUserInfoBlock(const Session& user) const {
  Session::InfoBlockCache& c = user.infoCache;
  const std::uint32_t now = TurnNow();
  const std::uint16_t userClass = user.UserClass();
  const std::string* icon = IconHash(user.Record());
  // Every input of the block is compared, the clock included because the online and idle times
  // depend on it. The stored icon hash counts only when there is an icon now, as it is left
  // unchanged when the icon goes away.
  const bool fresh = c.valid && c.now == now && c.signonTime == user.signonTime && c.idleSince == user.idleSince &&
                     c.status == user.status && c.warningLevel == user.warningLevel && c.userClass == userClass &&
                     c.hasIcon == (icon != nullptr) && (icon == nullptr || c.iconHash == *icon) &&
                     c.name == user.Name() && c.capabilities == user.capabilities;
  if (fresh) return c.block;
  // Cleared before the build: if UserInfoBlock throws, the old entry can't be taken for a fresh
  // one.
  c.valid = false;
  c.block = UserInfoBlock(user);
  // The block read the clock itself: keep it only when that was the same second.
  if (TurnNow() != now) return c.block;
  c.now = now;
  c.signonTime = user.signonTime;
  c.idleSince = user.idleSince;
  c.status = user.status;
  c.warningLevel = user.warningLevel;
  c.userClass = userClass;
  c.hasIcon = icon != nullptr;
  if (icon != nullptr) c.iconHash = *icon;
  c.name = user.Name();
  c.capabilities = user.capabilities;
  c.valid = true;
  return c.block;
}

// What a user is told about himself: the status keeps its invisible flag, and the remote address
// is added.
std::string World::OwnInfoBlock(const Session& user) const {
  const std::uint32_t now = Now();
  std::vector<std::string> tlvs = TimesAndClass(user, now);
  tlvs.push_back(codec::MakeTLV(0x0006, codec::NumToDWord(user.status)));
  tlvs.push_back(codec::MakeTLV(0x000A, user.remoteAddress));
  return Block(user, tlvs);
}

// Invisibility hides the target from everyone but doesn't stop contact, which MayContact decides
// by the block lists alone.
bool World::CanSee(const Session& viewer, const Session& target) const {
  if (target.Invisible()) return false;
  return MayContact(viewer, target);
}

// Works both ways: a block on either side is enough to refuse, whoever is sending.
bool World::MayContact(const Session& from, const Session& to) const {
  // Asked for every message: the last answer holds while neither name nor
  // any list changed.
  Session::ContactCache& c = from.contactCache;
  const std::uint64_t changes = StoredList::Changes();
  // The change counter is shared by all lists, so an edit to anyone's list makes the answer stale.
  // Each sender remembers a single partner; one who writes to two users in turn has the answer
  // worked out each time.
  if (c.to == &to.Record() && c.listChanges == changes && c.fromName == from.Name() && c.toName == to.Name())
    return c.may;
  const bool may = !to.Record().list.Blocks(from.Name()) && !from.Record().list.Blocks(to.Name());
  c.to = &to.Record();
  c.listChanges = changes;
  c.fromName = from.Name();
  c.toName = to.Name();
  c.may = may;
  return may;
}

// One direction only: the viewer must list the target, not the other way round. Both must be
// ready, and nobody watches himself even if he is on his own list.
bool World::Watches(const Session& viewer, const Session& target) const {
  if (!viewer.ready || !target.ready || viewer.Key() == target.Key()) return false;
  return viewer.Record().list.HasBuddy(target.Name()) && CanSee(viewer, target);
}

// Both lists in the order of the session keys.  The watchers come from the
// index of who lists whom, the watched from the user's own list: no walk
// over every session.
World::PresenceSnapshot World::Snapshot(const Session& user) {
  PresenceSnapshot snap;
  // The index only names candidates. Watches still has to rule out those who are not ready,
  // blocked or unable to see the user.
  for (const std::string& key : PossibleWatchers(user.Key())) {
    Session* other = FindSession(key);
    if (other != nullptr && Watches(*other, user)) snap.watchers.push_back(other->Key());
  }
  // The set sorts by normalized name and drops repeats, so a buddy listed twice under different
  // spellings is reported once.
  std::set<std::string> listed;
  for (const std::string& buddy : user.Record().list.Buddies()) listed.insert(codec::NormalizeName(buddy));
  for (const std::string& key : listed) {
    Session* other = FindSession(key);
    if (other != nullptr && Watches(user, *other)) snap.watched.push_back(other->Key());
  }
  return snap;
}

// Take a Snapshot first, make the change, then call this with that snapshot: only the differences
// are sent. If the watchers were {a, b} and are now {b, c}, c gets an arrival, a gets a departure
// and b hears nothing.
void World::ApplyPresence(const Session& user, const PresenceSnapshot& before) {
  const PresenceSnapshot after = Snapshot(user);
  const std::string arrival = UserInfoBlock(user);
  const std::string departure = DepartureBlock(user);
  for (const std::string& key : after.watchers) {
    if (!Contains(before.watchers, key)) SendToUser(key, snac::kBuddyArrived, arrival, kServerRequest);
  }
  for (const std::string& key : before.watchers) {
    if (!Contains(after.watchers, key)) SendToUser(key, snac::kBuddyDeparted, departure, kServerRequest);
  }
  for (const std::string& key : after.watched) {
    if (Contains(before.watched, key)) continue;
    // Snapshots hold keys rather than pointers, so the session is looked up again before its block
    // is built.
    if (Session* other = FindSession(key)) {
      SendToUser(user.Key(), snac::kBuddyArrived, UserInfoBlock(*other), kServerRequest);
    }
  }
  // A user who is leaving is not told of his buddies leaving him.
  for (const std::string& key : user.ready ? before.watched : std::vector<std::string>{}) {
    if (Contains(after.watched, key)) continue;
    // A buddy without a session is skipped, as there is nothing to build a departure block from.
    if (Session* other = FindSession(key)) {
      SendToUser(user.Key(), snac::kBuddyDeparted, DepartureBlock(*other), kServerRequest);
    }
  }
}

// For changes that leave the set of watchers as it was, such as a new warning level: all of them
// get a fresh arrival, with no comparison. Store the new value in the session first, because the
// block is built from it.
void World::AnnounceChange(const Session& user) {
  const std::string arrival = UserInfoBlock(user);
  for (const std::string& key : PossibleWatchers(user.Key())) {
    Session* other = FindSession(key);
    if (other != nullptr && Watches(*other, user)) SendToUser(other->Key(), snac::kBuddyArrived, arrival, kServerRequest);
  }
}

}  // namespace tolvane::testserver
