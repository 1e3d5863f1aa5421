#include "testserver/world.hpp"

#include "codec/names.hpp"
#include "codec/random.hpp"
#include "codec/tlv.hpp"
#include "testserver/connection.hpp"

#include <chrono>

namespace tolvane::testserver {

Session::Session(AccountRecord& account, std::shared_ptr<Connection> bos, std::uint32_t signonTime)
    : signonTime(signonTime), account_(&account), bos_(bos) {
  if (bos) remoteAddress = bos->RemoteAddressBytes();
}

std::uint16_t Session::UserClass() const {
  std::uint16_t c = userclass::kFree;
  if (!account_->confirmed) c |= userclass::kUnconfirmed;
  if (Away()) c |= userclass::kAway;
  return c;
}

std::uint16_t Session::IdleMinutes(std::uint32_t now) const {
  // An idleSince of 0 means not idle, and a clock set back behind it also gives 0 instead of
  // wrapping around. Otherwise whole minutes count: 150 seconds give 2, and the result stops at
  // 65535.
  if (idleSince == 0 || now < idleSince) return 0;
  const std::uint32_t minutes = (now - idleSince) / 60;
  return static_cast<std::uint16_t>(minutes > 0xFFFF ? 0xFFFF : minutes);
}

std::uint32_t World::Now() const {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// All calls within one turn see the same second, read on first use. Turn 0 bypasses the cache and
// reads the clock each time.
std::uint32_t World::TurnNow() const {
  const std::uint64_t turn = Connection::CurrentTurn();
  if (turn == 0) return Now();
  if (turn != nowTurn_) {
    turnNow_ = Now();
    nowTurn_ = turn;
  }
  return turnNow_;
}

std::chrono::steady_clock::time_point World::TurnSteadyNow() const {
  const std::uint64_t turn = Connection::CurrentTurn();
  if (turn == 0) return SteadyNow();
  // This clock has its own turn marker, since a turn may read one clock and not the other.
  if (turn != steadyTurn_) {
    turnSteadyNow_ = SteadyNow();
    steadyTurn_ = turn;
  }
  return turnSteadyNow_;
}

bool World::AdmitLogin(const std::string& address) {
  if (loginLimit_ == 0) return true;
  const auto now = SteadyNow();
  const auto minuteAgo = now - std::chrono::minutes(1);
  for (auto it = logins_.begin(); it != logins_.end();) {
    while (!it->second.empty() && it->second.front() <= minuteAgo) it->second.pop_front();
    it = it->second.empty() ? logins_.erase(it) : std::next(it);
  }
  auto it = logins_.find(address);
  if (it == logins_.end()) {
    if (logins_.size() >= kMaxLoginAddresses) {
      auto oldest = logins_.begin();
      for (auto i = logins_.begin(); i != logins_.end(); ++i)
        if (i->second.back() < oldest->second.back()) oldest = i;
      logins_.erase(oldest);
    }
    it = logins_.emplace(address, std::deque<std::chrono::steady_clock::time_point>{}).first;
  }
  std::deque<std::chrono::steady_clock::time_point>& times = it->second;
  const bool admitted = times.size() < loginLimit_;
  // The queue holds at most one more than the limit: what counts is only
  // whether the limit is reached.
  if (times.size() > loginLimit_) times.pop_front();
  times.push_back(now);
  return admitted;
}

std::string World::HostText() const {
  // A colon means an IPv6 address, which needs brackets so that a port can follow it.
  return address_.find(':') == std::string::npos ? address_ : "[" + address_ + "]";
}

std::string World::SslTlvs(bool asked) const {
  if (!asked || !tls_) return {};
  return codec::MakeTLV(0x008E, std::string(1, '\x01')) + codec::MakeTLV(0x008D, tlsName_);
}

std::string World::ListenerAddress(std::uint16_t family) const {
  return HostText() + ":" + std::to_string(ListenerPort(family));
}

std::uint16_t World::ListenerPort(std::uint16_t family) const {
  auto it = ports_.find(family);
  return it == ports_.end() ? 0 : it->second;
}

AccountRecord& World::AddAccount(Account account) {
  std::string key = codec::NormalizeName(account.name);
  // Adding a name that normalizes to an existing key replaces the account data but keeps the
  // record object, so its stored list and any pointers to it survive.
  auto& slot = accounts_[key];
  if (!slot) slot = std::make_unique<AccountRecord>();
  slot->account = std::move(account);
  slot->key = key;
  return *slot;
}

AccountRecord* World::FindAccount(std::string_view name) {
  auto it = accounts_.find(codec::NormalizeName(name));
  return it == accounts_.end() ? nullptr : it->second.get();
}

std::vector<AccountRecord*> World::Accounts() {
  std::vector<AccountRecord*> out;
  for (auto& [key, record] : accounts_) out.push_back(record.get());
  return out;
}

Session* World::FindSession(std::string_view name) {
  SessionLookup& last = lastLookup_;
  // A repeat of the last question, asked with the same spelling, skips normalizing and the map
  // search. Misses are remembered too, until a session is added or removed.
  if (last.sessionChanges == sessionChanges_ && std::string_view(last.asked) == name) return last.found;
  auto it = sessions_.find(codec::NormalizeName(name));
  last.asked.assign(name);
  last.sessionChanges = sessionChanges_;
  last.found = it == sessions_.end() ? nullptr : it->second.get();
  return last.found;
}

Session* World::FindOnline(std::string_view name) {
  Session* s = FindSession(name);
  return s != nullptr && s->ready ? s : nullptr;
}

std::vector<Session*> World::Sessions() {
  std::vector<Session*> out;
  for (auto& [key, session] : sessions_) out.push_back(session.get());
  return out;
}

void World::AddSession(std::shared_ptr<Session> session) {
  std::string key = session->Key();
  // A current index only needs the new session's buddies. A stale one is left alone, because
  // PossibleWatchers will rebuild it from all sessions.
  if (indexBuilt_ && indexedChanges_ == StoredList::Changes()) IndexBuddies(*session);
  sessions_[key] = std::move(session);
  ++sessionChanges_;
}

// Indexes in reverse, from buddy to owner: if A lists B and C, A's key is entered under both B and
// C.
void World::IndexBuddies(const Session& session) {
  for (const std::string& buddy : session.Record().list.Buddies())
    watcherIndex_[codec::NormalizeName(buddy)].insert(session.Key());
}

// The result may name too many: RemoveSession does not prune the index, so a caller must check
// that each key still has a session.
const std::set<std::string>& World::PossibleWatchers(const std::string& key) {
  if (!indexBuilt_ || indexedChanges_ != StoredList::Changes()) {
    watcherIndex_.clear();
    indexedChanges_ = StoredList::Changes();
    indexBuilt_ = true;
    for (const auto& [k, s] : sessions_) IndexBuddies(*s);
  }
  static const std::set<std::string> kNobody;
  const auto found = watcherIndex_.find(key);
  return found == watcherIndex_.end() ? kNobody : found->second;
}

void World::RemoveSession(const Session& session) {
  auto it = sessions_.find(session.Key());
  // Comparing the object as well as the key keeps a late sign-off of a replaced session from
  // removing the newer one under the same name. The erase may destroy session, so it is not used
  // afterwards.
  if (it != sessions_.end() && it->second.get() == &session) {
    sessions_.erase(it);
    ++sessionChanges_;
  }
}

std::string World::IssueCookie(std::string accountKey, std::uint16_t family, std::string data) {
  std::string cookie;
  do {
    cookie = codec::RandomBytes(256);
  } while (cookies_.count(cookie) != 0);
  ForgetExpiredCookies();
  const auto expires = SteadyNow() + cookieLifetime_;
  cookies_[cookie] = CookieGrant{std::move(accountKey), family, std::move(data), expires};
  // Entries are queued in order of issue; with an unchanging lifetime that is also the order of
  // expiry, which lets ForgetExpiredCookies stop at the first one still valid.
  cookieExpiry_.emplace_back(expires, cookie);
  return cookie;
}

void World::ForgetExpiredCookies() {
  const auto now = SteadyNow();
  while (!cookieExpiry_.empty() && cookieExpiry_.front().first <= now) {
    auto it = cookies_.find(cookieExpiry_.front().second);
    if (it != cookies_.end() && it->second.expires <= now) cookies_.erase(it);
    cookieExpiry_.pop_front();
  }
  // A redeemed cookie leaves its entry here until its time comes; the list
  // never holds more than the cookies of one lifetime.
}

std::optional<CookieGrant> World::RedeemCookie(std::string_view cookie) {
  // Expired cookies go first, so one past its time is not found. A cookie that is found is erased
  // before its grant is returned, so it works only once.
  ForgetExpiredCookies();
  auto it = cookies_.find(std::string(cookie));
  if (it == cookies_.end()) return std::nullopt;
  CookieGrant grant = std::move(it->second);
  cookies_.erase(it);
  return grant;
}

bool World::SendToUser(std::string_view name, codec::SnacId id, std::string_view body,
                       std::uint32_t requestId, std::uint16_t flags) {
  // FindSession rather than FindOnline: a user who is not yet ready is reached too. A true result
  // means the SNAC was handed to an open connection, not that it arrived.
  Session* s = FindSession(name);
  if (s == nullptr) return false;
  Connection* bos = s->Bos();
  if (bos == nullptr || !bos->IsOpen()) return false;
  bos->SendSnac(id, body, requestId, flags);
  return true;
}

}  // namespace tolvane::testserver
