// The server's shared state: accounts, the users signed on to BOS, the
// cookies handed out, and what every user publishes (profile, away
// message, capabilities, idle time, status, warning level).  Handlers of
// every family reach it through SnacContext::world.
#pragma once

#include "testserver/connection.hpp"
#include "testserver/registry.hpp"
#include "testserver/server.hpp"
#include "testserver/stored_list.hpp"

#include <any>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::testserver {

class Connection;

// A registered account and what the server keeps for it between logins.
struct AccountRecord {
  Account account;  // account.name is the formatted screen name
  std::string key;  // normalized name
  bool confirmed = false;
  StoredList list;
  // Free-form account data of other services (directory information...).
  std::map<std::string, std::string> data;
};

namespace userclass {
inline constexpr std::uint16_t kUnconfirmed = 0x0001;
inline constexpr std::uint16_t kFree = 0x0010;
inline constexpr std::uint16_t kAway = 0x0020;
}  // namespace userclass

inline constexpr std::uint32_t kStatusInvisible = 0x00000100;

// One user signed on to BOS.
class Session {
 public:
  Session(AccountRecord& account, std::shared_ptr<Connection> bos, std::uint32_t signonTime);

  AccountRecord& Record() const { return *account_; }
  const std::string& Name() const { return account_->account.name; }
  const std::string& Key() const { return account_->key; }
  Connection* Bos() const { return bos_.lock().get(); }
  std::shared_ptr<Connection> BosShared() const { return bos_.lock(); }

  // Past the client's 01,02: visible to the others (unless invisible).
  bool ready = false;
  std::uint32_t signonTime = 0;
  std::uint32_t idleSince = 0;  // 0 = not idle; else the time idling began
  std::uint32_t status = 0;     // value of 01,1E TLV 0x0006
  std::uint16_t warningLevel = 0;  // tenths of a percent, 0..999
  std::string profileMime;
  std::string profile;
  std::string awayMime;
  std::string away;
  std::string capabilities;  // 16-byte GUIDs, concatenated
  std::string remoteAddress;  // 4 bytes, as the server saw the BOS peer
  // TLV 0x004A of the sign-on request (0 when absent): a session that asked
  // for it is told why it ends when the account signs on elsewhere.
  std::uint8_t multiConnection = 0;
  // Free-form session data of other services.
  std::map<std::string, std::string> data;

  bool Invisible() const { return (status & kStatusInvisible) != 0; }
  bool Away() const { return !away.empty(); }
  std::uint16_t UserClass() const;
  // Idle minutes now (0 when not idle).
  std::uint16_t IdleMinutes(std::uint32_t now) const;

  // The user info block others see, as World::CachedUserInfoBlock last built
  // it, and everything it was built from; rebuilt when any of these differ.
  struct InfoBlockCache {
    bool valid = false;
    std::uint32_t now = 0;
    std::uint32_t signonTime = 0;
    std::uint32_t idleSince = 0;
    std::uint32_t status = 0;
    std::uint16_t warningLevel = 0;
    std::uint16_t userClass = 0;
    bool hasIcon = false;
    std::string name;
    std::string capabilities;
    std::string iconHash;
    std::string block;
  };
  mutable InfoBlockCache infoCache;

  // World::MayContact's last answer for this user writing to another, and
  // what it depends on: the other's record, both names and the lists
  // (StoredList::Changes()).
  struct ContactCache {
    const AccountRecord* to = nullptr;
    std::uint64_t listChanges = 0;
    std::string fromName;
    std::string toName;
    bool may = false;
  };
  mutable ContactCache contactCache;

 private:
  AccountRecord* account_;
  std::weak_ptr<Connection> bos_;
};

// What a cookie was issued for.
struct CookieGrant {
  std::string accountKey;
  std::uint16_t family = 0;  // 0 = BOS
  std::string data;
  std::chrono::steady_clock::time_point expires{};
};

class World {
 public:
  explicit World(Registry& registry) : registry_(registry) {}

  Registry& Handlers() { return registry_; }

  // Seconds since the epoch (the clock of sign-on times and list changes).
  std::uint32_t Now() const;
  // Now() read once per read turn (Connection::CurrentTurn): the frames of
  // one read all see the same second.  Outside a turn, Now().
  std::uint32_t TurnNow() const;
  const std::string& Address() const { return address_; }
  void SetAddress(std::string address) { address_ = std::move(address); }
  RendezvousRelay RelayStyle() const { return relayStyle_; }
  void SetRelayStyle(RendezvousRelay style) { relayStyle_ = style; }
  // The address as written before ":port" and in URLs: an IPv6 address in
  // brackets ("[::1]"), anything else as it is.
  std::string HostText() const;
  // "host:port" of the BOS listener or of a service family's listener.
  std::string ListenerAddress(std::uint16_t family) const;
  void SetListenerPort(std::uint16_t family, std::uint16_t port) { ports_[family] = port; }
  std::uint16_t ListenerPort(std::uint16_t family) const;
  // Every listener serves TLS; tlsName is the name its certificate carries
  // (what redirects name in TLV 0x008D for a client that asked for SSL).
  bool Tls() const { return tls_; }
  const std::string& TlsName() const { return tlsName_; }
  void SetTls(bool on, std::string name) {
    tls_ = on;
    tlsName_ = std::move(name);
  }
  // TLVs 0x008E (SSL state 1) and 0x008D (the certificate name) that
  // answer a request carrying TLV 0x008C when TLS is served; empty
  // otherwise.
  std::string SslTlvs(bool asked) const;

  // Accounts.
  AccountRecord& AddAccount(Account account);
  AccountRecord* FindAccount(std::string_view name);
  std::vector<AccountRecord*> Accounts();

  // Sessions: every user signed on to BOS, ready or not.
  Session* FindSession(std::string_view name);
  // The session of a user who is online and ready.
  Session* FindOnline(std::string_view name);
  std::vector<Session*> Sessions();
  void AddSession(std::shared_ptr<Session> session);
  void RemoveSession(const Session& session);

  // The clock of everything that expires or is measured (cookies, rates):
  // steady time, replaceable for tests.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(Clock clock) {
    clock_ = std::move(clock);
    steadyTurn_ = 0;
  }
  std::chrono::steady_clock::time_point SteadyNow() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
  }
  // SteadyNow() read once per read turn, as TurnNow().
  std::chrono::steady_clock::time_point TurnSteadyNow() const;

  // Cookies: 256 random bytes each, good for one connection and for the
  // cookie lifetime (60 s unless set); an expired cookie is forgotten the
  // next time a cookie is issued or redeemed.
  std::string IssueCookie(std::string accountKey, std::uint16_t family, std::string data = {});
  std::optional<CookieGrant> RedeemCookie(std::string_view cookie);
  void SetCookieLifetime(std::chrono::steady_clock::duration lifetime) { cookieLifetime_ = lifetime; }
  std::size_t PendingCookies() const { return cookies_.size(); }

  // Whether the rate classes announced in 01,07 are enforced.
  bool RatesEnforced() const { return enforceRates_; }
  void EnforceRates(bool on) { enforceRates_ = on; }
  // The level parameters of every class (clear, alert, limit, disconnect,
  // max, in ms) divided by this, in 01,07, 01,0A and enforcement alike: at
  // 100 a class allows a hundred times as many SNACs a second.  At least 1.
  std::uint32_t RateScale() const { return rateScale_; }
  void SetRateScale(std::uint32_t scale) { rateScale_ = scale == 0 ? 1 : scale; }

  // At most `perMinute` sign-on attempts a minute from one address (0: no
  // limit), as the newest servers allow ten.
  void SetLoginLimit(std::size_t perMinute) { loginLimit_ = perMinute; }
  // Counts one sign-on attempt from address (the dotted text); false when
  // it is one too many for the last minute.  A refused attempt counts too.
  bool AdmitLogin(const std::string& address);

  // Sends a SNAC on the BOS connection of a signed-on user; false when that
  // user is not signed on.
  bool SendToUser(std::string_view name, codec::SnacId id, std::string_view body,
                  std::uint32_t requestId = 0x80000000u, std::uint16_t flags = 0);

  // The user info block of a signed-on user as others see it: screen name,
  // warning level, TLV count, TLVs (0x0003 sign-on time, 0x0001 class,
  // 0x000F online seconds, 0x0004 idle minutes when idle, 0x0006 status,
  // 0x000D capabilities when any).
  std::string UserInfoBlock(const Session& user) const;
  // The same block, kept in the session and rebuilt only when what it holds
  // changed (at most once a second for the online time); valid until the
  // next call for that session.
  const std::string& CachedUserInfoBlock(const Session& user) const;
  // The block of 01,0F: what the user is told about himself.
  std::string OwnInfoBlock(const Session& user) const;

  // Presence.  Whether viewer may see target online: target visible and
  // neither of them blocking the other.
  bool CanSee(const Session& viewer, const Session& target) const;
  // Whether from may message or warn to (neither blocking the other).
  bool MayContact(const Session& from, const Session& to) const;
  // Whether viewer gets target's presence: both ready, viewer lists target
  // as a buddy and may see him.
  bool Watches(const Session& viewer, const Session& target) const;

  // Who gets a user's presence and whose presence he gets, by key.
  struct PresenceSnapshot {
    std::vector<std::string> watchers;
    std::vector<std::string> watched;
  };
  PresenceSnapshot Snapshot(const Session& user);
  // Sends 03,0B and 03,0C for what changed since before: arrivals and
  // departures of user to his watchers, of his buddies to him.
  void ApplyPresence(const Session& user, const PresenceSnapshot& before);
  // 03,0B about user to everyone who watches him (his away message, idle
  // time, profile or warning level changed).
  void AnnounceChange(const Session& user);

  // State of other services shared by all connections: one T per key.
  template <class T>
  T& Extension(const std::string& key) {
    auto& slot = extensions_[key];
    if (!slot.has_value()) slot = std::make_shared<T>();
    return *std::any_cast<std::shared_ptr<T>&>(slot);
  }

 private:
  Registry& registry_;
  std::string address_ = "127.0.0.1";
  bool tls_ = false;
  std::string tlsName_;
  RendezvousRelay relayStyle_ = RendezvousRelay::RewriteAddress;
  std::map<std::uint16_t, std::uint16_t> ports_;
  std::map<std::string, std::unique_ptr<AccountRecord>> accounts_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  // FindSession's last name as it was asked for (not normalized), what it
  // found (nullptr: nobody) and the sessions_ it was found in: messages to
  // one user find him without normalizing his name each time.
  std::uint64_t sessionChanges_ = 0;
  struct SessionLookup {
    std::string asked;
    std::uint64_t sessionChanges = ~std::uint64_t{0};
    Session* found = nullptr;
  };
  SessionLookup lastLookup_;
  // Who may be watching whom: buddy key -> keys of the sessions whose lists
  // name it (a superset: every use checks Watches).  Sessions are added as
  // they come; any list change anywhere has it rebuilt before its next use.
  void IndexBuddies(const Session& session);
  const std::set<std::string>& PossibleWatchers(const std::string& key);
  std::map<std::string, std::set<std::string>> watcherIndex_;
  std::uint64_t indexedChanges_ = 0;
  bool indexBuilt_ = false;
  void ForgetExpiredCookies();

  std::map<std::string, CookieGrant> cookies_;
  // Every cookie issued, oldest first, with the time it expires.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> cookieExpiry_;
  std::chrono::steady_clock::duration cookieLifetime_ = std::chrono::seconds(60);
  Clock clock_;
  mutable std::uint64_t nowTurn_ = 0;
  mutable std::uint32_t turnNow_ = 0;
  mutable std::uint64_t steadyTurn_ = 0;
  mutable std::chrono::steady_clock::time_point turnSteadyNow_{};
  bool enforceRates_ = true;
  std::uint32_t rateScale_ = 1;
  std::size_t loginLimit_ = 0;
  // Sign-on attempts of the last minute per address; at most
  // kMaxLoginAddresses addresses (the one seen least recently goes).
  static constexpr std::size_t kMaxLoginAddresses = 1024;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> logins_;
  std::map<std::string, std::any> extensions_;
};

// Family of the BOS listener in World::ListenerAddress/ListenerPort.
inline constexpr std::uint16_t kBosListener = 0x0000;

}  // namespace tolvane::testserver
