// The packets of the authorization connection: the roasted login frame, the
// MD5 key request and login request, and the digest the latter carries.
#pragma once

#include "codec/digest.hpp"
#include "codec/tlv.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::signon {

// TLVs of the login packets (channel 1 and family 0x0017).
inline constexpr std::uint16_t kTlvScreenName = 0x0001;          // login name; the reply's formatted name
inline constexpr std::uint16_t kTlvRoastedPassword = 0x0002;     // password XORed with the roasting table
inline constexpr std::uint16_t kTlvClientName = 0x0003;          // client identification text
inline constexpr std::uint16_t kTlvClientCountry = 0x000E;       // country code
inline constexpr std::uint16_t kTlvClientLanguage = 0x000F;      // language code
inline constexpr std::uint16_t kTlvClientDistribution = 0x0014;  // distribution number (dword)
inline constexpr std::uint16_t kTlvClientId = 0x0016;            // client id number
inline constexpr std::uint16_t kTlvClientMajor = 0x0017;         // version: major
inline constexpr std::uint16_t kTlvClientMinor = 0x0018;         // version: minor
inline constexpr std::uint16_t kTlvClientLesser = 0x0019;        // version: lesser
inline constexpr std::uint16_t kTlvClientBuild = 0x001A;         // version: build
inline constexpr std::uint16_t kTlvPasswordDigest = 0x0025;      // the MD5 login's digest
inline constexpr std::uint16_t kTlvPasswordHashed = 0x004C;      // empty: the password was MD5ed before the digest
// The hand-off to the next server, in the login reply and in a service
// redirect (01,05) alike.
inline constexpr std::uint16_t kTlvServerAddress = 0x0005;  // host[:port] of the next server
inline constexpr std::uint16_t kTlvCookie = 0x0006;         // cookie to show that server
inline constexpr std::uint16_t kTlvErrorCode = 0x0008;      // why the login was refused (word)
// The SSL endpoints of the newest servers.  A login request or a service
// request (01,04) that carries kTlvSslRequest asks for one; the reply or
// redirect then says whether the server it names speaks SSL and which name
// its certificate carries.
inline constexpr std::uint16_t kTlvSslRequest = 0x008C;          // empty: "use SSL"
inline constexpr std::uint16_t kTlvSslCertificateName = 0x008D;  // the certificate's name
inline constexpr std::uint16_t kTlvSslState = 0x008E;            // one byte: 0 plain, 1 or 2 SSL

// One byte in the login packets: how the client takes a second session of
// its account (3: one at a time, and say why a session ends).
inline constexpr std::uint16_t kTlvMultiConnection = 0x004A;
// The sign-off (a channel-4 frame on the main connection) of a session
// whose login carried kTlvMultiConnection.
inline constexpr std::uint16_t kTlvSignOffCode = 0x0009;  // why it ended (1 or 2 bytes)
inline constexpr std::uint16_t kTlvSignOffUrl = 0x000B;   // a page about it

// FLAP channel-1 data of the roasted login: FLAP version, login name, roasted
// password, client identification, kTlvMultiConnection (left out for 0)
// and with askSsl the SSL request.  Throws std::out_of_range for a
// multiConnection outside 0..255.
std::string BuildPlainLoginFrame(std::string_view loginName, std::string_view password,
                                 std::string_view roastingTable = codec::DefaultRoastingTable(), bool askSsl = false,
                                 int multiConnection = 3);
// The 4-byte FLAP version that opens the MD5 login on channel 1.
std::string BuildFlapVersion();
// SNAC 17,06: asks for the key of the MD5 login.
std::string BuildKeyRequest(std::string_view loginName);
// SNAC 17,02 carrying the 16-byte digest, the client identification,
// kTlvMultiConnection (left out for 0; std::out_of_range outside 0..255) and
// with askSsl the SSL request.
std::string BuildLoginRequest(std::string_view loginName, std::string_view digest, bool askSsl = false,
                              int multiConnection = 3);
// The digest of the MD5 login.  With hashedPass the password already is the
// Base64 text of its MD5 digest; its first 16 decoded bytes stand in for it.
std::string LoginDigest(std::string_view key, std::string_view password, bool hashedPass);
// The certificate name of the SSL endpoint a sign-on reply or a redirect
// names: its kTlvSslCertificateName when kTlvSslState says SSL (1 or 2);
// empty otherwise.
std::string SslCertificateName(const codec::TlvChain& tlvs);

// The data of a sign-off frame (channel 4) on the main connection: why the
// server ended the session (kTlvSignOffCode, 0 when absent) and the page
// about it.  present: the frame carries kTlvSignOffCode at all.
struct SignOff {
  bool present = false;
  int code = 0;
  std::string url;
};
SignOff ParseSignOff(std::string_view data);

}  // namespace tolvane::signon
