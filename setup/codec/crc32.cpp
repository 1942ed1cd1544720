// CRC-32: a 256-entry table for the byte step, slicing by 8 bytes, and two lanes side by side
// over long buffers.
#include "setup/codec/crc32.h"

#include <array>

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Slice k holds the CRC of a byte followed by k zero bytes, so that eight bytes can be folded
// into the register with eight independent lookups.
constexpr int kSliceCount = 8;
constexpr std::array<std::array<std::uint32_t, 256>, kSliceCount> MakeSlices() {
  std::array<std::array<std::uint32_t, 256>, kSliceCount> slices{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    slices[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < kSliceCount; ++k)
      slices[k][n] = (slices[k - 1][n] >> 8) ^ slices[0][slices[k - 1][n] & 0xFF];
  return slices;
}

constexpr auto kSlices = MakeSlices();

std::uint32_t Load32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

const std::uint32_t Crc32Table[256] = {
#define ROW(i) kSlices[0][i], kSlices[0][i + 1], kSlices[0][i + 2], kSlices[0][i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

namespace {

// Eight bytes through the register: it absorbs the first four, the next four go through the
// lower slices; the same result as eight byte steps.
inline std::uint32_t Step8(std::uint32_t crc, const unsigned char* data) {
  const std::uint32_t low = crc ^ Load32(data);
  const std::uint32_t high = Load32(data + 4);
  return kSlices[7][low & 0xFF] ^ kSlices[6][(low >> 8) & 0xFF] ^ kSlices[5][(low >> 16) & 0xFF] ^
         kSlices[4][low >> 24] ^ kSlices[3][high & 0xFF] ^ kSlices[2][(high >> 8) & 0xFF] ^
         kSlices[1][(high >> 16) & 0xFF] ^ kSlices[0][high >> 24];
}

// Running the register over zero bytes is linear: a 32 x 32 bit matrix, kept as the images of
// the register's 32 bits. Over two blocks A and B the register ends as
// advance_|B|(register after A) XOR (register 0 run over B), so parts can run side by side,
// as independent chains, and be joined afterwards.
struct ZeroAdvance {
  std::uint32_t Image[32];  // what register bit i becomes
};

constexpr std::uint32_t Apply(const ZeroAdvance& m, std::uint32_t crc) {
  std::uint32_t out = 0;
  for (int i = 0; i < 32; ++i) out ^= m.Image[i] & (0u - ((crc >> i) & 1u));
  return out;
}

constexpr ZeroAdvance AdvanceOver(unsigned zeroBytes) {
  ZeroAdvance m{};
  for (int i = 0; i < 32; ++i) m.Image[i] = std::uint32_t(1) << i;  // over 0 bytes: identity
  ZeroAdvance power{};  // over 2^k bytes, starting with one
  for (int i = 0; i < 32; ++i) {
    const std::uint32_t bit = std::uint32_t(1) << i;
    power.Image[i] = (bit >> 8) ^ kSlices[0][bit & 0xFF];
  }
  for (unsigned n = zeroBytes; n != 0; n >>= 1) {
    if (n & 1) {
      ZeroAdvance next{};
      for (int i = 0; i < 32; ++i) next.Image[i] = Apply(power, m.Image[i]);
      m = next;
    }
    ZeroAdvance squared{};
    for (int i = 0; i < 32; ++i) squared.Image[i] = Apply(power, power.Image[i]);
    power = squared;
  }
  return m;
}

// Each lane of the two-lane loop covers this many bytes.
constexpr unsigned kLaneBytes = 2048;
constexpr ZeroAdvance kLaneAdvance = AdvanceOver(kLaneBytes);

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t count) {
  // Two lanes of 2048 bytes side by side, joined: the two chains of lookups overlap. (Four
  // lanes measured slower: the table loads are the limit then.)
  while (count >= 2 * kLaneBytes) {
    std::uint32_t first = crc, second = 0;
    for (unsigned at = 0; at < kLaneBytes; at += 8) {
      first = Step8(first, data + at);
      second = Step8(second, data + kLaneBytes + at);
    }
    crc = Apply(kLaneAdvance, first) ^ second;
    data += 2 * kLaneBytes;
    count -= 2 * kLaneBytes;
  }
  while (count >= 8) {
    crc = Step8(crc, data);
    data += 8;
    count -= 8;
  }
  while (count-- > 0) crc = (crc >> 8) ^ kSlices[0][(crc ^ *data++) & 0xFF];
  return crc;
}
