// Cookies and random numbers.  One generator per thread, seeded once from the
// operating system's random source.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::codec {

// Six random bytes, then 00 00.
std::string NewMessageCookie();
// n random bytes.
std::string RandomBytes(std::size_t n);
// Uniform in lo..hi inclusive (lo <= hi).
long long RandomInRange(long long lo, long long hi);

}  // namespace tolvane::codec
