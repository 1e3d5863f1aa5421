// Password digests of the two sign-ons.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::codec {

// The 16-byte MD5 digest of s (through OpenSSL EVP).  Empty when the crypto
// library cannot provide MD5.
std::string Md5Digest(std::string_view s);
// Value 0..63 of a character of the standard Base64 alphabet; -1 for an
// empty text, "=" and anything outside the alphabet.
int Base64Value(std::string_view c);
// Groups of four characters; "=" and missing characters only suppress the
// bytes that would need them.
std::string Base64Decode(std::string_view text);
// The roasting table the roasted sign-on prescribes.
std::string_view DefaultRoastingTable();
// XOR with the roasting table, cyclically.  An empty table throws
// std::invalid_argument.
std::string RoastPassword(std::string_view password, std::string_view table = DefaultRoastingTable());
// The digest sent in the MD5 sign-on:
// MD5(key + passwordDigest + "AOL Instant Messenger (SM)").
std::string SignonDigest(std::string_view key, std::string_view passwordDigest);

}  // namespace tolvane::codec
