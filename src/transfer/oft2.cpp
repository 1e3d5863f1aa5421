#include "transfer/oft2.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOLVANE_CHECKSUM_AVX2 1
#endif

namespace tolvane::transfer::oft2 {
namespace {

constexpr std::uint64_t kModulus = 0xFFFFFFFFull;  // 2^32 - 1

#if defined(__SSE2__)
// The sums of the even- and odd-offset bytes of blocks of 32 bytes.  The
// even-offset bytes are the low halves of the 16-bit lanes (x86 is
// little-endian), the odd ones the high halves; the sum of absolute
// differences against zero adds eight bytes into a 64-bit lane.
void SumByParitySse2(const unsigned char* p, std::size_t blocks, std::uint64_t& even, std::uint64_t& odd) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  __m128i e = zero, o = zero;
  for (std::size_t b = 0; b < blocks; ++b, p += 32) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    e = _mm_add_epi64(e, _mm_sad_epu8(_mm_and_si128(x, mask), zero));
    o = _mm_add_epi64(o, _mm_sad_epu8(_mm_srli_epi16(x, 8), zero));
    e = _mm_add_epi64(e, _mm_sad_epu8(_mm_and_si128(y, mask), zero));
    o = _mm_add_epi64(o, _mm_sad_epu8(_mm_srli_epi16(y, 8), zero));
  }
  alignas(16) std::uint64_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), e);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 2), o);
  even += lanes[0] + lanes[1];
  odd += lanes[2] + lanes[3];
}

#if defined(TOLVANE_CHECKSUM_AVX2)
// The same, 64 bytes per step, on processors that have AVX2.
__attribute__((target("avx2"))) void SumByParityAvx2(const unsigned char* p, std::size_t blocks, std::uint64_t& even,
                                                     std::uint64_t& odd) {
  const __m256i mask = _mm256_set1_epi16(0x00FF);
  const __m256i zero = _mm256_setzero_si256();
  __m256i e = zero, o = zero;
  std::size_t b = 0;
  for (; b + 2 <= blocks; b += 2, p += 64) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    e = _mm256_add_epi64(e, _mm256_sad_epu8(_mm256_and_si256(x, mask), zero));
    o = _mm256_add_epi64(o, _mm256_sad_epu8(_mm256_srli_epi16(x, 8), zero));
    e = _mm256_add_epi64(e, _mm256_sad_epu8(_mm256_and_si256(y, mask), zero));
    o = _mm256_add_epi64(o, _mm256_sad_epu8(_mm256_srli_epi16(y, 8), zero));
  }
  alignas(32) std::uint64_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), e);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), o);
  even += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  odd += lanes[4] + lanes[5] + lanes[6] + lanes[7];
  if (b < blocks) SumByParitySse2(p, blocks - b, even, odd);
}
#endif

void SumByParity(const unsigned char* p, std::size_t blocks, std::uint64_t& even, std::uint64_t& odd) {
#if defined(TOLVANE_CHECKSUM_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    SumByParityAvx2(p, blocks, even, odd);
    return;
  }
#endif
  SumByParitySse2(p, blocks, even, odd);
}
#endif

void PutWord(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v >> 8);
  out[at + 1] = static_cast<char>(v & 0xFF);
}

void PutDWord(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

std::uint32_t DWordAt(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::uint16_t WordAt(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}

}  // namespace

std::string BuildPromptHeader(std::string_view fileName, std::uint32_t size, std::uint32_t checksum) {
  if (fileName.size() > kNameFieldSize) {
    throw std::length_error("file name of " + std::to_string(fileName.size()) + " bytes does not fit the " +
                            std::to_string(kNameFieldSize) + "-byte name field");
  }
  std::string h(kHeaderSize, '\0');
  h.replace(0, 4, "OFT2");
  PutWord(h, 4, static_cast<std::uint16_t>(kHeaderSize));
  PutWord(h, 6, kPrompt);
  // 8-15 cookie, 16 encryption, 18 compression: zero.
  PutWord(h, 20, 1);  // total files
  PutWord(h, 22, 1);  // files left
  PutWord(h, 24, 1);  // total parts
  PutWord(h, 26, 1);  // parts left
  PutDWord(h, 28, size);
  PutDWord(h, 32, size);
  PutDWord(h, 36, 0x434528BCu);  // modification time
  PutDWord(h, 40, checksum);
  PutDWord(h, 44, kEmptyChecksum);  // received resource-fork checksum
  // 48 resource-fork size, 52 creation time: zero.
  PutDWord(h, 56, kEmptyChecksum);  // resource-fork checksum
  // 60 bytes received: zero.
  PutDWord(h, 64, kEmptyChecksum);  // received checksum
  h.replace(68, 13, "Cool FileXfer");
  h[100] = '\x20';  // flags
  h[101] = '\x1C';  // name offset
  h[102] = '\x11';  // size offset
  // 103-191 reserved, encoding, language: zero.
  h.replace(192, fileName.size(), fileName);
  return h;
}

std::string BuildReplyHeader(std::uint16_t type, std::string_view cookie, std::string_view prompt) {
  if (cookie.size() != kCookieSize) throw std::invalid_argument("OFT2 cookie must be 8 bytes");
  if (prompt.size() < kHeaderSize) throw std::invalid_argument("OFT2 prompt shorter than 256 bytes");
  std::string h;
  h.reserve(kHeaderSize);
  h += "OFT2";
  h += std::string("\x01\x00", 2);
  h += static_cast<char>(type >> 8);
  h += static_cast<char>(type & 0xFF);
  h += cookie;
  h += prompt.substr(16, kHeaderSize - 16);
  return h;
}

Header ParseHeader(std::string_view header) {
  if (header.size() < kHeaderSize) throw std::invalid_argument("OFT2 header shorter than 256 bytes");
  Header h;
  h.type = WordAt(header, 6);
  h.cookie = std::string(header.substr(8, kCookieSize));
  h.size = DWordAt(header, 32);
  h.checksum = DWordAt(header, 40);
  const std::string_view name = header.substr(192, kNameFieldSize);
  h.fileName = std::string(name.substr(0, name.find('\0')));
  return h;
}

std::size_t HeaderFramer::Feed(std::string_view piece) {
  std::size_t taken = 0;
  if (need_ == 0) {
    const std::size_t want = 6 - buffer_.size();
    const std::size_t n = std::min(want, piece.size());
    buffer_.append(piece.substr(0, n));
    taken = n;
    if (buffer_.size() < 6) return taken;
    if (buffer_.compare(0, 4, "OFT2") != 0) throw std::runtime_error("expected an OFT2 header, got other bytes");
    const std::size_t length = WordAt(buffer_, 4);
    if (length < kHeaderSize) {
      throw std::runtime_error("OFT2 header length " + std::to_string(length) + " is below 256");
    }
    need_ = length;
  }
  const std::size_t n = std::min(need_ - buffer_.size(), piece.size() - taken);
  buffer_.append(piece.substr(taken, n));
  return taken + n;
}

void Checksum::Update(std::string_view bytes) {
  // Sums the bytes at even and at odd file offsets separately, eight bytes
  // at a time in 16-bit lanes (at most 256 steps before the lanes are
  // folded, so none overflows), then reduces modulo 2^32 - 1.
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
  constexpr bool kLittle = std::endian::native == std::endian::little;
  const auto lanesSum = [](std::uint64_t x) {
    return (x & 0xFFFF) + ((x >> 16) & 0xFFFF) + ((x >> 32) & 0xFFFF) + (x >> 48);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  if (odd_ && i < n) {
    sum_ = (sum_ + p[i]) % kModulus;
    ++i;
    odd_ = false;
  }
  std::uint64_t high = 0, low = 0;  // sums of the even- and odd-offset bytes
#if defined(__SSE2__)
  if (n - i >= 32) {
    const std::size_t blocks = (n - i) / 32;
    SumByParity(p + i, blocks, high, low);
    i += blocks * 32;
  }
#endif
  while (n - i >= 8) {
    const std::size_t steps = std::min<std::size_t>((n - i) / 8, 256);
    std::uint64_t first = 0, second = 0;  // lanes of memory bytes 0,2,4,6 and 1,3,5,7
    for (std::size_t k = 0; k < steps; ++k, i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      first += w & kLanes;
      second += (w >> 8) & kLanes;
    }
    high += lanesSum(kLittle ? first : second);
    low += lanesSum(kLittle ? second : first);
    if (high > (std::uint64_t{1} << 40)) {
      sum_ = (sum_ + (high % kModulus << 8) % kModulus + low % kModulus) % kModulus;
      high = low = 0;
    }
  }
  for (; i + 1 < n; i += 2) {
    high += p[i];
    low += p[i + 1];
  }
  sum_ = (sum_ + ((high % kModulus) << 8) % kModulus + low % kModulus) % kModulus;
  if (i < n) {
    sum_ = (sum_ + (std::uint64_t{p[i]} << 8)) % kModulus;
    odd_ = true;
  }
}

std::uint32_t Checksum::Value() const {
  std::uint64_t c = (0xFFFFull + kModulus - sum_) % kModulus;
  c = (c & 0xFFFF) + (c >> 16);
  c = (c & 0xFFFF) + (c >> 16);
  return static_cast<std::uint32_t>(c << 16);
}

}  // namespace tolvane::transfer::oft2
