#include "steps.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/reader.hpp"
#include "codec/tlv.hpp"
#include "support/hex.hpp"

namespace tolvane::testserver::testing {

namespace {

using tolvane::testing::Hex;

// The length is given because the text begins with a zero byte; without it the string would be
// empty.
const std::string kVersion("\x00\x00\x00\x01", 4);

std::string ClientIdentification() {
  std::string out = codec::MakeTLV(0x0003, "AOL Instant Messenger, version 5.2.3292/WIN32");
  out += codec::MakeTLV(0x0016, Hex("01 09"));
  out += codec::MakeTLV(0x0017, Hex("00 05"));
  out += codec::MakeTLV(0x0018, Hex("00 02"));
  out += codec::MakeTLV(0x0019, Hex("00 00"));
  out += codec::MakeTLV(0x001A, Hex("0C DC"));
  out += codec::MakeTLV(0x0014, Hex("00 00 00 EE"));
  out += codec::MakeTLV(0x000E, "en");
  out += codec::MakeTLV(0x000F, "us");
  return out;
}

// Consumes the next frame, so it has to run right after connecting, before anything else is read.
bool Greeted(RawClient& c) {
  auto f = c.Next();
  return f && f->channel == 1 && f->data == kVersion;
}

}  // namespace

// Copies each value, so the list does not depend on the bytes it was parsed from.
TlvList TlvList::Parse(std::string_view bytes) {
  TlvList list;
  const codec::TlvChain chain = codec::TlvChain::Read(bytes, codec::TlvRule::kLenient);
  for (const codec::Tlv& t : chain.Items()) {
    list.items.emplace_back(t.type, std::string(t.value));
  }
  return list;
}

// Returns the first match when a type repeats. A TLV that is present but empty gives an empty
// string, while a missing one gives nullopt.
std::optional<std::string> TlvList::Get(std::uint16_t type) const {
  for (const auto& [t, v] : items) {
    if (t == type) return v;
  }
  return std::nullopt;
}

std::vector<std::uint16_t> TlvList::Types() const {
  std::vector<std::uint16_t> types;
  for (const auto& [t, v] : items) types.push_back(t);
  return types;
}

// A wrong greeting is only recorded and the login goes on; if no reply comes, answered stays
// false.
AuthOutcome RoastedLogin(const std::string& host, std::uint16_t port, const std::string& name,
                         const std::string& password) {
  AuthOutcome out;
  RawClient c;
  if (!c.Connect(host, port)) return out;
  out.greeted = Greeted(c);
  // The TLVs travel in the same frame as the version. The server takes a version frame longer than
  // four bytes as a roasted sign-on.
  c.SendFrame(1, kVersion + codec::MakeTLV(0x0001, name) +
                     codec::MakeTLV(0x0002, codec::RoastPassword(password)) + ClientIdentification());
  if (auto f = c.Next()) {
    out.answered = true;
    out.channel = f->channel;
    out.reply = TlvList::Parse(f->data);
  }
  return out;
}

AuthOutcome Md5Login(const std::string& host, std::uint16_t port, const std::string& name,
                     const std::string& password) {
  AuthOutcome out;
  RawClient c;
  if (!c.Connect(host, port)) return out;
  out.greeted = Greeted(c);
  // The bare version selects the MD5 sign-on. The server sends nothing back for it, so there is
  // nothing to wait for before the key request.
  c.SendFrame(1, kVersion);
  c.SendSnac(codec::snac::kKeyRequest, codec::MakeTLV(0x0001, name) + Hex("00 4B 00 00 00 5A 00 00"));
  auto keyReply = c.WaitSnac(codec::snac::kKeyReply);
  if (!keyReply) return out;
  codec::ByteReader r(keyReply->Snac().body);
  const std::string key(r.WordLenString());
  const std::string digest = codec::SignonDigest(key, codec::Md5Digest(password));
  // The digest covers the MD5 of the password, and the empty TLV 0x004C tells the server so.
  // Without that TLV the server would compute the digest from the plain password and refuse the
  // login.
  c.SendSnac(codec::snac::kLoginRequest, codec::MakeTLV(0x0001, name) + codec::MakeTLV(0x0025, digest) +
                                 Hex("00 4C 00 00") + ClientIdentification() +
                                 Hex("00 4A 00 01 01"));
  if (auto f = c.WaitSnac(codec::snac::kLoginReply)) {
    out.answered = true;
    out.channel = f->channel;
    out.reply = TlvList::Parse(f->Snac().body);
  }
  return out;
}

std::unique_ptr<RawClient> OpenWithCookie(const std::string& hostPort, const std::string& cookie,
                                          std::vector<std::uint16_t>* families) {
  auto c = std::make_unique<RawClient>();
  if (!c->Connect(hostPort) || !Greeted(*c)) return nullptr;
  c->SendFrame(1, kVersion + codec::MakeTLV(0x0006, cookie));
  auto ready = c->WaitSnac(codec::snac::kServerReady);
  if (!ready) return nullptr;
  // The caller's vector is touched only once 01,03 has arrived; after an earlier failure it keeps
  // its old content.
  if (families != nullptr) {
    families->clear();
    codec::ByteReader r(ready->Snac().body);
    while (r.Remaining() >= 2) families->push_back(r.U16());
  }
  return c;
}

SignedOn SignOn(const std::string& host, std::uint16_t port, const std::string& name,
                const std::string& password, bool stopBeforeReady) {
  return SignOnAfter(RoastedLogin(host, port, name, password), stopBeforeReady);
}

SignedOn SignOnAfter(const AuthOutcome& auth, bool stopBeforeReady) {
  SignedOn out;
  const auto address = auth.reply.Get(0x0005);
  const auto cookie = auth.reply.Get(0x0006);
  if (!address || !cookie) return out;
  out.name = auth.reply.Get(0x0001).value_or("");
  out.bos = OpenWithCookie(*address, *cookie);
  if (!out.bos) return out;
  RawClient& bos = *out.bos;
  bos.SendSnac(codec::snac::kVersions, Hex("00 01 00 03 00 13 00 02 00 02 00 01 00 03 00 01 00 04 00 01"));
  bos.SendSnac(codec::snac::kRateRequest, "");
  if (!bos.WaitSnac(codec::snac::kRateInfo)) {
    out.bos.reset();
    return out;
  }
  bos.SendSnac(codec::snac::kRateAck, Hex("00 01 00 02 00 03 00 04 00 05"));
  if (!stopBeforeReady) {
    bos.SendSnac(codec::snac::kClientReady, Hex("00 01 00 04 01 10 08 E5"));
    if (!RoundTrip(bos)) out.bos.reset();
  }
  return out;
}

bool RoundTrip(RawClient& client) {
  client.SendSnac(codec::snac::kOwnInfoRequest, "", 0x00AB00CD);
  return client.WaitSnac(codec::snac::kOwnInfo).has_value();
}

std::string MessageBlock(const std::string& text) {
  // The length word also counts the four zero bytes ahead of the text: "hi" gives 4 + 2 = 6.
  return Hex("05 01 00 03 01 01 02 01 01") + codec::IntToWord(4 + text.size()) +
         std::string(4, '\0') + text;
}

std::string ChannelOneIcbm(const std::string& cookie, const std::string& to, const std::string& text,
                           bool ackRequested) {
  // The cookie is written as it is, without a length, so the caller must pass it in its full
  // width. The recipient's name has a one-byte length.
  std::string body = cookie + codec::IntToWord(1) + codec::PrefixByteLen(to) +
                     codec::MakeTLV(0x0002, MessageBlock(text));
  if (ackRequested) body += codec::MakeTLV(0x0003, "");
  return body;
}

// Writes the fields in the order ParseList reads them. ("bob", 0x0001, 0x1234, 0) takes 2 + 3
// bytes for the name, 6 for the three words and 2 for the zero TLV length, 13 in all.
std::string SsiItemBytes(const std::string& name, std::uint16_t group, std::uint16_t item,
                         std::uint16_t type, const std::string& tlvs) {
  return codec::PrefixWordLen(name) + codec::IntToWord(group) + codec::IntToWord(item) +
         codec::IntToWord(type) + codec::PrefixWordLen(tlvs);
}

ParsedUser ParseUser(std::string_view bytes, std::size_t offset) {
  codec::ByteReader r(bytes);
  r.Skip(offset);
  ParsedUser u;
  u.name = std::string(r.ByteLenString());
  u.warning = r.U16();
  const std::uint16_t count = r.U16();
  // The block gives a number of TLVs and not their length in bytes, so they are read one at a
  // time; TlvList::Parse would run on into whatever follows.
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t type = r.U16();
    const std::uint16_t length = r.U16();
    u.tlvs.items.emplace_back(type, std::string(r.Bytes(length)));
  }
  u.end = r.Position();
  return u;
}

ServerOptions ServerFixture::DefaultOptions() {
  ServerOptions options;
  // The account is written "Al Ice" while the fixture signs on as "alice", so each sign-on also
  // relies on names matching without case and blanks.
  options.accounts = {{"Al Ice", "secret1", "alice@example.com"}, {"bob", "secret2", "bob@example.com"}};
  // These tests send SNACs faster than a client may; rate limits have tests
  // of their own.
  options.enforceRates = false;
  return options;
}

ServerFixture::ServerFixture() : ServerFixture(DefaultOptions()) {}
ServerFixture::ServerFixture(ServerOptions options) : server_(std::move(options)) {}

bool ServerFixture::Online(const std::string& name) {
  bool online = false;
  // The lambda writes to a local by reference, so the result depends on Run finishing it before
  // returning.
  server_.Run([&](Server& s) { online = s.IsOnline(name); });
  return online;
}

}  // namespace tolvane::testserver::testing
