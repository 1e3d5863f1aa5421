#include "testserver/auth.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/names.hpp"
#include "codec/random.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "testserver/world.hpp"

#include <map>

namespace tolvane::testserver {

namespace {

constexpr std::uint16_t kErrorUnknownName = 0x0001;
constexpr std::uint16_t kErrorBadPassword = 0x0005;
constexpr std::uint16_t kErrorTooManyLogins = 0x001D;  // the per-address login limit
constexpr std::uint16_t kMultiConnectionTlv = 0x004A;

const std::string kFlapVersion("\x00\x00\x00\x01", 4);

class AuthHandler : public Connection::Handler {
 public:
  explicit AuthHandler(World& world) : world_(world) {}

  void OnStart(Connection& c) override { c.SendFrame(1, kFlapVersion); }

  void OnFrame(Connection& c, const codec::FlapView& frame) override {
    if (frame.channel == 1) {
      // 00 00 00 01 alone opens the MD5 sign-on; with TLVs it is the roasted one.
      if (frame.data.size() <= 4) return;
      if (!Admitted(c, 0)) return;
      RoastedLogin(c, codec::TlvChain::Read(frame.data.substr(4), codec::TlvRule::kLenient));
    } else if (frame.channel == 2) {
      const codec::SnacView request = codec::ParseSnac(frame.data);
      if (request.Id() != snac::kKeyRequest && request.Id() != snac::kLoginRequest) return;
      if (!Admitted(c, request.requestId)) return;
      if (request.Id() == snac::kKeyRequest) KeyRequest(c, request);
      if (request.Id() == snac::kLoginRequest) Md5Login(c, request);
    } else if (frame.channel == 4) {
      c.Close();
    }
  }

 private:
  // The first sign-on request of a connection counts against its address's
  // login limit.  Past it the answer is 17,03 with TLV 0x0008 = 0x001D
  // alone (even to a roasted sign-on, and with no 17,07 first), and the
  // connection is closed.
  bool Admitted(Connection& c, std::uint32_t requestId) {
    if (counted_) return true;
    counted_ = true;
    if (world_.AdmitLogin(c.RemoteAddress())) return true;
    c.SendSnac(snac::kLoginReply, Md5Failure(kErrorTooManyLogins), requestId);
    c.Close();
    return false;
  }

  // TLV 0x004A of a sign-on request goes with the cookie to the session.
  static std::string MultiConnection(const codec::TlvChain& tlvs) {
    const std::string value = tlvs.Value(kMultiConnectionTlv);
    return value.empty() ? std::string() : value.substr(0, 1);
  }

  void RoastedLogin(Connection& c, const codec::TlvChain& tlvs) {
    const std::string name = tlvs.Value(0x0001);
    const std::string roasted = tlvs.Value(0x0002);
    AccountRecord* account = world_.FindAccount(name);
    std::uint16_t error = 0;
    if (account == nullptr) {
      error = kErrorUnknownName;
    } else if (codec::RoastPassword(roasted) != account->account.password) {
      error = kErrorBadPassword;
    }
    // Channel 4 ends the authorization connection.
    c.SendFrame(4, error == 0 ? Success(*account, MultiConnection(tlvs), tlvs.Has(0x008C)) : RoastedFailure(name, error));
    c.Close();
  }

  void KeyRequest(Connection& c, const codec::SnacView& request) {
    const codec::TlvChain tlvs = codec::TlvChain::Read(request.body, codec::TlvRule::kLenient);
    const std::string key = NewKey();
    keys_[codec::NormalizeName(tlvs.Value(0x0001))] = key;
    c.SendSnac(snac::kKeyReply, codec::PrefixWordLen(key), request.requestId);
  }

  void Md5Login(Connection& c, const codec::SnacView& request) {
    const codec::TlvChain tlvs = codec::TlvChain::Read(request.body, codec::TlvRule::kLenient);
    const std::string name = tlvs.Value(0x0001);
    AccountRecord* account = world_.FindAccount(name);
    auto key = keys_.find(codec::NormalizeName(name));
    std::uint16_t error = 0;
    if (account == nullptr) {
      error = kErrorUnknownName;
    } else if (key == keys_.end() || !DigestMatches(tlvs, key->second, account->account.password)) {
      // The real server does not tell a wrong digest from an unknown name.
      error = kErrorUnknownName;
    }
    if (key != keys_.end()) keys_.erase(key);  // a key serves one attempt
    c.SendSnac(snac::kLoginReply, error == 0 ? Success(*account, MultiConnection(tlvs), tlvs.Has(0x008C)) : Md5Failure(error),
               request.requestId);
  }

  static bool DigestMatches(const codec::TlvChain& tlvs, const std::string& key,
                            const std::string& password) {
    const std::string digest = tlvs.Value(0x0025);
    // TLV 0x004C says the password went through MD5 before the key digest.
    if (tlvs.Has(0x004C)) return digest == codec::SignonDigest(key, codec::Md5Digest(password));
    return digest == codec::SignonDigest(key, password);
  }

  // Ten decimal digits, as the service writes its keys.
  static std::string NewKey() {
    std::string key;
    for (int i = 0; i < 10; ++i) key += static_cast<char>('0' + codec::RandomInRange(0, 9));
    return key;
  }

  // sslAsked: the request carried TLV 0x008C; with TLS served, the reply
  // then names the main service endpoint as SSL (0x008E, 0x008D) after
  // the cookie.
  std::string Success(const AccountRecord& account, std::string multiConnection, bool sslAsked) {
    std::string out = codec::MakeTLV(0x0001, account.account.name);
    out += codec::MakeTLV(0x0005, world_.ListenerAddress(kBosListener));
    out += codec::MakeTLV(0x0006, world_.IssueCookie(account.key, 0, std::move(multiConnection)));
    out += world_.SslTlvs(sslAsked);
    if (!account.account.email.empty()) out += codec::MakeTLV(0x0011, account.account.email);
    out += codec::MakeTLV(0x0054, "http://" + world_.HostText() + "/account/password");
    return out;
  }

  // Refusals as the real server writes them: the roasted one names the
  // screen name, then the error code; the MD5 one carries the code alone.
  // Neither has an error page (TLV 0x0004).
  static std::string RoastedFailure(const std::string& name, std::uint16_t error) {
    return codec::MakeTLV(0x0001, name) + Md5Failure(error);
  }

  static std::string Md5Failure(std::uint16_t error) { return codec::MakeTLV(0x0008, codec::IntToWord(error)); }

  World& world_;
  std::map<std::string, std::string> keys_;
  bool counted_ = false;  // this connection's sign-on counted against the login limit
};

}  // namespace

std::unique_ptr<Connection::Handler> MakeAuthHandler(World& world) {
  return std::make_unique<AuthHandler>(world);
}

}  // namespace tolvane::testserver
