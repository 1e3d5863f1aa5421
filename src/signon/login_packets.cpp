/*
 * Builds the packets of both login forms as byte strings and reads the SSL and sign-off fields out
 * of TLV chains, keeping no state between calls. The roasted form is a single frame. The MD5 form
 * sends the version and a key request, then passes the server's key through LoginDigest and puts
 * the result into BuildLoginRequest. Both forms end with the same client identification,
 * multi-session TLV and SSL request.
 */
#include "signon/login_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"

#include <stdexcept>

namespace tolvane::signon {
namespace {

// What the client says it is, in the order both login packets carry it.
std::string ClientIdentification() {
  std::string out;
  out += codec::MakeTLV(kTlvClientName, "AOL Instant Messenger, version 5.2.3292/WIN32");
  out += codec::MakeTLV(kTlvClientId, codec::HexToBin("01 09"));
  // The version numbers repeat the text of kTlvClientName: 00 05, 00 02 and 0C DC are 5, 2 and
  // 3292. Change them together.
  out += codec::MakeTLV(kTlvClientMajor, codec::HexToBin("00 05"));
  out += codec::MakeTLV(kTlvClientMinor, codec::HexToBin("00 02"));
  out += codec::MakeTLV(kTlvClientLesser, codec::HexToBin("00 00"));
  out += codec::MakeTLV(kTlvClientBuild, codec::HexToBin("0C DC"));
  out += codec::MakeTLV(kTlvClientDistribution, codec::HexToBin("00 00 00 EE"));
  out += codec::MakeTLV(kTlvClientCountry, "en");
  out += codec::MakeTLV(kTlvClientLanguage, "us");
  return out;
}

// The empty TLV that asks for an SSL endpoint, when asked.
std::string SslRequest(bool askSsl) { return askSsl ? codec::MakeTLV(kTlvSslRequest, {}) : std::string(); }

std::string MultiConnection(int value) {
  // The value travels as one byte, so the range is tested before the cast; 256 would otherwise be
  // sent as 0.
  if (value < 0 || value > 255) throw std::out_of_range("multiConnection outside 0..255");
  return value == 0 ? std::string() : codec::MakeTLV(kTlvMultiConnection, codec::Byte(static_cast<std::uint8_t>(value)));
}

}  // namespace

std::string BuildFlapVersion() { return codec::HexToBin("00 00 00 01"); }

std::string BuildPlainLoginFrame(std::string_view loginName, std::string_view password, std::string_view roastingTable,
                                 bool askSsl, int multiConnection) {
  const std::string multi = MultiConnection(multiConnection);
  return BuildFlapVersion() + codec::MakeTLV(kTlvScreenName, loginName) +
         codec::MakeTLV(kTlvRoastedPassword, codec::RoastPassword(password, roastingTable)) + ClientIdentification() +
         multi + SslRequest(askSsl);
}

std::string BuildKeyRequest(std::string_view loginName) {
  return codec::SnacHeader(codec::snac::kKeyRequest, 0, 0x00000000) + codec::MakeTLV(kTlvScreenName, loginName) +
         codec::HexToBin("00 4B 00 00 00 5A 00 00");
}

std::string BuildLoginRequest(std::string_view loginName, std::string_view digest, bool askSsl, int multiConnection) {
  const std::string multi = MultiConnection(multiConnection);
  // The empty kTlvPasswordHashed goes out in every request because LoginDigest feeds the MD5 of
  // the password, not its text, into the digest on both of its paths.
  return codec::SnacHeader(codec::snac::kLoginRequest, 0, 0x00000000) + codec::MakeTLV(kTlvScreenName, loginName) +
         codec::MakeTLV(kTlvPasswordDigest, digest) + codec::MakeTLV(kTlvPasswordHashed, {}) + ClientIdentification() +
         multi + SslRequest(askSsl);
}

std::string LoginDigest(std::string_view key, std::string_view password, bool hashedPass) {
  // Both branches yield the password's MD5 digest, so the key is applied the same way afterwards.
  // A 24-character Base64 text, for example, decodes to the 16 bytes kept here.
  const std::string passwordDigest =
      hashedPass ? codec::Base64Decode(password).substr(0, 16) : codec::Md5Digest(password);
  return codec::SignonDigest(key, passwordDigest);
}

std::string SslCertificateName(const codec::TlvChain& tlvs) {
  const std::optional<std::string_view> state = tlvs.Find(kTlvSslState);
  // The length is tested before the byte is read, so an empty TLV counts as no SSL instead of
  // being indexed.
  if (!state || state->size() != 1 || ((*state)[0] != 1 && (*state)[0] != 2)) return {};
  return tlvs.Value(kTlvSslCertificateName);
}

SignOff ParseSignOff(std::string_view data) {
  const codec::TlvChain tlvs = codec::TlvChain::Read(data, codec::TlvRule::kLenient);
  SignOff out;
  if (const auto code = tlvs.Find(kTlvSignOffCode)) {
    out.present = true;
    // Reads one or two bytes, high byte first: 05 gives 5, and 01 02 gives 1 * 256 + 2 = 258. The
    // unsigned cast keeps FF at 255 instead of -1. An empty TLV leaves the code 0 with present
    // set.
    for (const char c : code->substr(0, 2)) out.code = out.code << 8 | static_cast<unsigned char>(c);
  }
  out.url = tlvs.Value(kTlvSignOffUrl);
  return out;
}

}  // namespace tolvane::signon
