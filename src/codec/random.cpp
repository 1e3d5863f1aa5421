#include "codec/random.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>

namespace tolvane::codec {

namespace {

// One generator per thread, seeded once from the operating system's random
// source (the original reseeded from the clock on every call, so two cookies
// made within one clock tick were equal).
std::mt19937_64& Generator() {
  thread_local std::mt19937_64 gen = [] {
    std::random_device rd;
    std::array<std::random_device::result_type, 8> words{};
    for (auto& w : words) w = rd();
    std::seed_seq seq(words.begin(), words.end());
    return std::mt19937_64(seq);
  }();
  return gen;
}

}  // namespace

std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  std::uniform_int_distribution<int> dist(0, 255);
  for (char& c : out) c = static_cast<char>(dist(Generator()));
  return out;
}

std::string NewMessageCookie() {
  // One draw gives the six random bytes; the last two stay 00 00.
  const std::uint64_t word = Generator()();
  std::string cookie(8, '\0');
  for (int i = 0; i < 6; ++i) cookie[static_cast<std::size_t>(i)] = static_cast<char>((word >> (8 * i)) & 0xFF);
  return cookie;
}

long long RandomInRange(long long lo, long long hi) {
  if (lo > hi) throw std::invalid_argument("RandomInRange: lower bound above upper bound");
  std::uniform_int_distribution<long long> dist(lo, hi);
  return dist(Generator());
}

}  // namespace tolvane::codec
