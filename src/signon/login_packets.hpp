// The packets of the authorization connection: the roasted login frame, the
// MD5 key request and login request, and the digest the latter carries.
#pragma once

#include "codec/digest.hpp"

#include <string>
#include <string_view>

namespace tolvane::signon {

// FLAP channel-1 data of the roasted login: FLAP version, login name, roasted
// password, client identification.
std::string PlainLoginFrame(std::string_view loginName, std::string_view password,
                            std::string_view roastingTable = codec::DefaultRoastingTable());
// The 4-byte FLAP version that opens the MD5 login on channel 1.
std::string FlapVersion();
// SNAC 17,06: asks for the key of the MD5 login.
std::string KeyRequest(std::string_view loginName);
// SNAC 17,02 carrying the 16-byte digest.
std::string LoginRequest(std::string_view loginName, std::string_view digest);
// The digest of the MD5 login.  With hashedPass the password already is the
// Base64 text of its MD5 digest; its first 16 decoded bytes stand in for it.
std::string LoginDigest(std::string_view key, std::string_view password, bool hashedPass);

}  // namespace tolvane::signon
