// CRC-32: a 256-entry table for the byte step, and slicing by 16 over long buffers.
#include "setup/codec/crc32.h"

#include <array>

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Slice k holds the CRC of a byte followed by k zero bytes, so that sixteen bytes can be folded
// into the register with sixteen independent lookups.
constexpr int kSliceCount = 16;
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

// Little-endian 8-byte load.
std::uint64_t Load64(const unsigned char* p) { return Load32(p) | std::uint64_t(Load32(p + 4)) << 32; }

}  // namespace

const std::uint32_t Crc32Table[256] = {
#define ROW(i) kSlices[0][i], kSlices[0][i + 1], kSlices[0][i + 2], kSlices[0][i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t count) {
  // Sixteen bytes per step: the register absorbs the first four, the other twelve go through
  // the lower slices; the result is the same as sixteen byte steps.
  while (count >= 16) {
    if constexpr (sizeof(void*) >= 8) {
      // Two 8-byte loads on a 64-bit machine.
      const std::uint64_t a = Load64(data) ^ crc;
      const std::uint64_t b = Load64(data + 8);
      crc = kSlices[15][a & 0xFF] ^ kSlices[14][(a >> 8) & 0xFF] ^ kSlices[13][(a >> 16) & 0xFF] ^
            kSlices[12][(a >> 24) & 0xFF] ^ kSlices[11][(a >> 32) & 0xFF] ^ kSlices[10][(a >> 40) & 0xFF] ^
            kSlices[9][(a >> 48) & 0xFF] ^ kSlices[8][a >> 56] ^ kSlices[7][b & 0xFF] ^
            kSlices[6][(b >> 8) & 0xFF] ^ kSlices[5][(b >> 16) & 0xFF] ^ kSlices[4][(b >> 24) & 0xFF] ^
            kSlices[3][(b >> 32) & 0xFF] ^ kSlices[2][(b >> 40) & 0xFF] ^ kSlices[1][(b >> 48) & 0xFF] ^
            kSlices[0][b >> 56];
    } else {
      const std::uint32_t w0 = crc ^ Load32(data);
      const std::uint32_t w1 = Load32(data + 4);
      const std::uint32_t w2 = Load32(data + 8);
      const std::uint32_t w3 = Load32(data + 12);
      crc = kSlices[15][w0 & 0xFF] ^ kSlices[14][(w0 >> 8) & 0xFF] ^ kSlices[13][(w0 >> 16) & 0xFF] ^
            kSlices[12][w0 >> 24] ^ kSlices[11][w1 & 0xFF] ^ kSlices[10][(w1 >> 8) & 0xFF] ^
            kSlices[9][(w1 >> 16) & 0xFF] ^ kSlices[8][w1 >> 24] ^ kSlices[7][w2 & 0xFF] ^
            kSlices[6][(w2 >> 8) & 0xFF] ^ kSlices[5][(w2 >> 16) & 0xFF] ^ kSlices[4][w2 >> 24] ^
            kSlices[3][w3 & 0xFF] ^ kSlices[2][(w3 >> 8) & 0xFF] ^ kSlices[1][(w3 >> 16) & 0xFF] ^
            kSlices[0][w3 >> 24];
    }
    data += 16;
    count -= 16;
  }
  while (count-- > 0) crc = (crc >> 8) ^ kSlices[0][(crc ^ *data++) & 0xFF];
  return crc;
}
