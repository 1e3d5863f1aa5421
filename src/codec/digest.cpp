/*
 * Provides the hashing, Base64 and password-masking steps of the two sign-ons. SignonDigest joins
 * its inputs and hands them to Md5Digest, so an OpenSSL failure reaches its caller as an empty
 * string, not as an exception. The routines keep no state between calls.
 */
#include "codec/digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace tolvane::codec {

std::string Md5Digest(std::string_view s) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx) return {};
  const EVP_MD* md = EVP_md5();
  if (md == nullptr) return {};
  if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return {};
  // An empty view may carry a null pointer, so the update is skipped; the final step still yields
  // the digest of zero bytes.
  if (!s.empty() && EVP_DigestUpdate(ctx.get(), s.data(), s.size()) != 1) return {};
  std::array<unsigned char, EVP_MAX_MD_SIZE> buf{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), buf.data(), &len) != 1) return {};
  return std::string(reinterpret_cast<const char*>(buf.data()), len);
}

namespace {
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

int Base64Value(std::string_view c) {
  // The original is only ever called with one character; anything that is not
  // exactly one character of the alphabet gives -1.
  if (c.size() != 1) return -1;
  std::size_t pos = kBase64Alphabet.find(c[0]);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::string Base64Decode(std::string_view text) {
  // C++ remainders keep the sign of x, so 256 is added before the second remainder: -1 becomes
  // 255.
  auto mod256 = [](int x) { return static_cast<char>(((x % 256) + 256) % 256); };
  auto valueAt = [&](std::size_t i) { return i < text.size() ? Base64Value(text.substr(i, 1)) : -1; };
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t g = 0; g < text.size(); g += 4) {
    int a = valueAt(g), b = valueAt(g + 1), c = valueAt(g + 2), d = valueAt(g + 3);
    // Each byte joins bits of two neighbouring values: "TWFu" gives 19, 22, 5, 46, hence 77, then
    // 353 mod 256 = 97, then 366 mod 256 = 110, which is "Man".
    if (b >= 0) out.push_back(mod256(a * 4 + b / 16));
    if (c >= 0) out.push_back(mod256(b * 16 + c / 4));
    if (d >= 0) out.push_back(mod256(c * 64 + d));
  }
  return out;
}

std::string_view DefaultRoastingTable() {
  static constexpr char kRoast[] = {'\xF3', '\x26', '\x81', '\xC4', '\x39', '\x86', '\xDB', '\x92',
                                    '\x71', '\xA3', '\xB9', '\xE6', '\x53', '\x7A', '\x95', '\x7C'};
  return std::string_view(kRoast, sizeof kRoast);
}

std::string RoastPassword(std::string_view password, std::string_view table) {
  // The index below is taken modulo the table size, which therefore must not be zero.
  if (table.empty()) throw std::invalid_argument("empty roasting table");
  std::string out(password);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // XOR is its own inverse, so a second pass with the same table restores the password.
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ static_cast<unsigned char>(table[i % table.size()]));
  }
  return out;
}

std::string SignonDigest(std::string_view key, std::string_view passwordDigest) {
  std::string input;
  input.reserve(key.size() + passwordDigest.size() + 26);
  input.append(key);
  input.append(passwordDigest);
  input.append("AOL Instant Messenger (SM)");
  return Md5Digest(input);
}

}  // namespace tolvane::codec
