// CRC-32, table driven: the byte table, slicing by 8 bytes for short runs, and over long runs
// four lanes of interleaved words that run side by side and are folded together at the end.
//
// Why the lanes are allowed. The register is linear in the data, and a register value R
// before some position has the same effect as XORing R's four bytes into the next four data
// bytes and starting from 0 there. So a lone byte b with z zero bytes after it can be replaced
// by the register it leaves (the table of offset 0 of a stretch of z + 1 bytes), XORed into the four data bytes that follow
// those z zeros: every byte's effect can be moved ahead to a place of our choosing.
//
// The lanes. Cut the data into words of kWordBytes and deal them out in turn to kLanes lanes:
// lane k takes words k, k + kLanes, k + 2 kLanes, ... Each lane keeps one 32-bit value, what
// its words so far have moved onto the first four bytes of its next word. For a word, that
// value is XORed into it, and each byte i of the result is moved ahead to the start of the
// lane's next word, kLanes * kWordBytes - i bytes further on; the sum of those moves is the
// lane's new value. The words of the other lanes in between do not matter to it: by
// linearity each lane's part adds to theirs. The lanes are independent chains of lookups, so
// the processor overlaps them. At the last round the lanes' values are XORed into its words,
// which then go through the register in order, starting from 0; the register coming in was
// lane 0's value at the start. No joining arithmetic is needed beyond that one round.
//
// On x86, where the processor multiplies without carries (PCLMULQDQ, since 2010), long runs are
// folded instead, 64 bytes at a time; the tables serve everything else (see
// FoldWithCarrylessMultiply). The folding uses the vector registers: only its own functions are
// compiled for them (the 32-bit build runs on processors without SSE), and it runs only where
// the processor has them and the operating system saves them across task switches.
#include "setup/codec/crc32.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define SETUP_CRC32_CARRYLESS 1
#endif

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using Table = std::array<std::uint32_t, 256>;

// The plain byte table: the register that byte b leaves, started from 0.
constexpr Table ByteTable() {
  Table table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t reg = b;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ kPolynomial : reg >> 1;
    table[b] = reg;
  }
  return table;
}
constexpr Table kByteTable = ByteTable();

// tables[i][b] (i < span): the register that byte b leaves when it stands at offset i of a
// stretch of `span` bytes that are otherwise zero, started from 0 and read at the stretch's end.
// The last table, the byte at the end, is the plain byte table. Not constexpr on purpose: the
// tables below are computed at start-up instead of stored in the program file (24 KB of the
// 32-bit build's), a few microseconds' work.
void FillStretchTables(Table* tables, unsigned span) {
  tables[span - 1] = kByteTable;
  // Each zero byte after it moves a byte one offset back in the stretch.
  for (unsigned i = span - 1; i-- > 0;)
    for (std::uint32_t b = 0; b < 256; ++b)
      tables[i][b] = (tables[i + 1][b] >> 8) ^ kByteTable[tables[i + 1][b] & 0xFF];
}

// Slicing by 8: the eight bytes of a step, each through its own table.
Table Slices[8];

// The lanes' word: 8 bytes where the registers are 64 bits wide; 4 on 32-bit builds, where
// i686's seven registers hold the four lanes' values, the data pointer and two temporaries
// (8-byte words measured slower there: the extra half-word needs more registers).
constexpr unsigned kWordBytes = sizeof(void*) >= 8 ? 8 : 4;
constexpr unsigned kLanes = 4;  // three and five to six measured no better
constexpr unsigned kRoundBytes = kLanes * kWordBytes;
// A lane's byte i moves ahead to the start of the lane's next word, kRoundBytes - i bytes on.
Table LaneTables[kRoundBytes];

// Fills both before main (no CRC is computed before then).
[[maybe_unused]] const bool TablesBuilt =
    (FillStretchTables(Slices, 8), FillStretchTables(LaneTables, kRoundBytes), true);

std::uint32_t Load32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The four bytes of `piece` through tables[0..3] (its first byte through tables[0]), XORed.
inline std::uint32_t Lookup4(const Table* tables, std::uint32_t piece) {
  return tables[0][piece & 0xFF] ^ tables[1][(piece >> 8) & 0xFF] ^ tables[2][(piece >> 16) & 0xFF] ^
         tables[3][piece >> 24];
}

// One word at `data` with `value` XORed into its first four bytes, each byte through its
// table of `tables` (kWordBytes of them).
inline std::uint32_t Word(const Table* tables, std::uint32_t value, const unsigned char* data) {
  std::uint32_t out = Lookup4(tables, value ^ Load32(data));
  if constexpr (kWordBytes == 8) out ^= Lookup4(tables + 4, Load32(data + 4));
  return out;
}

// Eight bytes through the register: the same result as eight byte steps.
inline std::uint32_t Step8(std::uint32_t crc, const unsigned char* data) {
  return Lookup4(&Slices[0], crc ^ Load32(data)) ^ Lookup4(&Slices[4], Load32(data + 4));
}

}  // namespace

const std::uint32_t Crc32Table[256] = {
#define ROW(i) kByteTable[i], kByteTable[i + 1], kByteTable[i + 2], kByteTable[i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

#ifdef SETUP_CRC32_CARRYLESS
namespace {

// x^e modulo the polynomial, reflected as the register holds it (bit i stands for x^(31 - i)):
// e steps of multiplying by x, each the register's step over one zero bit.
constexpr std::uint32_t PowerOfX(unsigned e) {
  std::uint32_t r = 0x80000000u;  // x^0
  for (unsigned i = 0; i < e; ++i) r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
  return r;
}

// The multiplier that moves a 64-bit half (bit i for x^(63 - i)) by e bits: x^(e - 1) modulo
// the polynomial, since the carry-less product of two such halves comes out one power of x
// high (its bit k stands for x^(126 - k) in a 128-bit value whose bit k stands for x^(127 - k)).
constexpr std::uint64_t Multiplier(unsigned e) { return std::uint64_t(PowerOfX(e - 1)) << 32; }

// Folding. With the register started from 0, what it holds after a message is the message's
// polynomial times x^32 modulo the polynomial, and any 16 bytes X followed by more data may be
// replaced by a value congruent to them moved as far: X's first half H (bytes 0-7, the higher
// powers) and second half L stand for H x^64 + L, which moved n bits on become
// H (x^(n+64) mod P) + L (x^n mod P), 96 bits at most. Four accumulators take every fourth
// 16-byte block (each moved 512 bits onto the block 64 bytes further on), then fold into one
// (128 bits at a time), which takes the remaining whole blocks; its 16 bytes are what is left to
// run through the register, from 0. The register coming in goes into the first four bytes.
// The folding's functions alone are compiled for the vector instructions. On i686 the stack
// may come 4-byte aligned (from a thread's start, or code built for older systems): the
// folding realigns it for its 16-byte spills.
#ifdef __i386__
#define SETUP_CRC32_FOLDING __attribute__((target("pclmul,sse2"), force_align_arg_pointer))
#else
#define SETUP_CRC32_FOLDING __attribute__((target("pclmul,sse2")))
#endif
// The 16 bytes at `block`.
[[gnu::always_inline]] SETUP_CRC32_FOLDING inline __m128i Load(const unsigned char* block) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
}

// X moved on and added to `onto`: H times the low half of `by`, L times its high half.
[[gnu::always_inline]] SETUP_CRC32_FOLDING inline __m128i Fold(__m128i x, __m128i by, __m128i onto) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, by, 0x00), _mm_clmulepi64_si128(x, by, 0x11)), onto);
}

// Two multipliers as one value: the one for H in the low half, for L in the high half (worked
// out while compiling).
template <unsigned bits>
[[gnu::always_inline]] SETUP_CRC32_FOLDING inline __m128i Multipliers() {
  constexpr std::uint64_t forH = Multiplier(bits + 64), forL = Multiplier(bits);
  return _mm_set_epi64x(static_cast<long long>(forL), static_cast<long long>(forH));
}

SETUP_CRC32_FOLDING std::uint32_t FoldWithCarrylessMultiply(std::uint32_t crc, const unsigned char* data,
                                                            std::size_t blocks) {
  const __m128i by512 = Multipliers<512>();
  const __m128i by128 = Multipliers<128>();
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
  std::size_t block = 4;
  for (; block + 4 <= blocks; block += 4) {
    const unsigned char* const at = data + 16 * block;
    x0 = Fold(x0, by512, Load(at));
    x1 = Fold(x1, by512, Load(at + 16));
    x2 = Fold(x2, by512, Load(at + 32));
    x3 = Fold(x3, by512, Load(at + 48));
  }
  __m128i x = Fold(Fold(Fold(x0, by128, x1), by128, x2), by128, x3);
  for (; block < blocks; ++block) x = Fold(x, by128, Load(data + 16 * block));
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return Step8(Step8(0, rest), rest + 8);
}

// Asks the processor (CPUID leaf 1; __get_cpuid fails on one without CPUID or that leaf) and
// the operating system.
bool MayFoldHere() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) c = d = 0;
  return CanFoldWithCarrylessMultiply(c, d, PlatformSavesVectorRegisters());
}

}  // namespace

bool Crc32UseCarrylessMultiply = MayFoldHere();
#else
bool Crc32UseCarrylessMultiply = false;
#endif

bool CanFoldWithCarrylessMultiply(std::uint32_t cpuidEcx, std::uint32_t cpuidEdx, bool systemSavesVectorRegisters) {
  constexpr std::uint32_t kEcxPclmulqdq = 1u << 1;
  constexpr std::uint32_t kEdxSse2 = 1u << 26;
  return (cpuidEcx & kEcxPclmulqdq) && (cpuidEdx & kEdxSse2) && systemSavesVectorRegisters;
}

std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t count) {
#ifdef SETUP_CRC32_CARRYLESS
  // Folding, over whole 16-byte blocks, from four blocks on; the tables take the rest.
  if (Crc32UseCarrylessMultiply && count >= 64) {
    crc = FoldWithCarrylessMultiply(crc, data, count / 16);
    data += count / 16 * 16;
    count %= 16;
  }
#endif
  // Byte steps up to a 4-byte boundary, so that no load of the lanes straddles a cache line.
  while (count > 0 && reinterpret_cast<std::uintptr_t>(data) % 4 != 0) {
    crc = (crc >> 8) ^ kByteTable[(crc ^ *data++) & 0xFF];
    --count;
  }
  // The lanes, over whole rounds of kLanes words; worth it from two rounds on.
  if (count >= 2 * kRoundBytes) {
    const unsigned char* const last = data + (count / kRoundBytes - 1) * kRoundBytes;
    std::uint32_t lane0 = crc, lane1 = 0, lane2 = 0, lane3 = 0;
    static_assert(kLanes == 4, "one variable per lane");
    const Table* const ahead = LaneTables;
    do {
      lane0 = Word(ahead, lane0, data);
      lane1 = Word(ahead, lane1, data + kWordBytes);
      lane2 = Word(ahead, lane2, data + 2 * kWordBytes);
      lane3 = Word(ahead, lane3, data + 3 * kWordBytes);
      data += kRoundBytes;
    } while (data != last);
    // The last round: each word with its lane's value, through the register in order.
    const Table* const slices = &Slices[8 - kWordBytes];
    crc = Word(slices, lane0, data);
    crc = Word(slices, crc ^ lane1, data + kWordBytes);
    crc = Word(slices, crc ^ lane2, data + 2 * kWordBytes);
    crc = Word(slices, crc ^ lane3, data + 3 * kWordBytes);
    data += kRoundBytes;
    count %= kRoundBytes;
  }
  while (count >= 8) {
    crc = Step8(crc, data);
    data += 8;
    count -= 8;
  }
  while (count-- > 0) crc = (crc >> 8) ^ kByteTable[(crc ^ *data++) & 0xFF];
  return crc;
}
