// SHA-256: the message in 64-byte blocks, each through the compression function (64 rounds over
// the eight working variables, fed by the message schedule); the last block padded with a 1 bit,
// zeros and the message's length in bits, big-endian.
//
// On x86 the processor's SHA instructions (SHA-NI: Intel since Goldmont and Ice Lake, AMD since
// Zen) compress the blocks instead, four rounds per pair of instructions, where the processor
// has them and the operating system saves the vector registers they use; the portable rounds
// serve everywhere else (see CompressWithShaExtensions). As with the CRC-32's folding, only those
// functions are compiled for the vector instructions: the 32-bit build runs on processors
// without them.
#include "setup/codec/sha256.h"

#include "setup/codec/crc32.h"  // PlatformSavesVectorRegisters

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define SETUP_SHA256_EXTENSIONS 1
#endif

namespace {

// The round constants: the first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
alignas(16) const std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The initial hash value: the first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
const std::uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

inline std::uint32_t RotateRight(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

inline std::uint32_t LoadBigEndian32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

inline void StoreBigEndian32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The standard's functions of the rounds and the schedule.
inline std::uint32_t Choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) ^ (~x & z); }
inline std::uint32_t Majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) ^ (x & z) ^ (y & z); }
inline std::uint32_t BigSigma0(std::uint32_t x) { return RotateRight(x, 2) ^ RotateRight(x, 13) ^ RotateRight(x, 22); }
inline std::uint32_t BigSigma1(std::uint32_t x) { return RotateRight(x, 6) ^ RotateRight(x, 11) ^ RotateRight(x, 25); }
inline std::uint32_t SmallSigma0(std::uint32_t x) { return RotateRight(x, 7) ^ RotateRight(x, 18) ^ (x >> 3); }
inline std::uint32_t SmallSigma1(std::uint32_t x) { return RotateRight(x, 17) ^ RotateRight(x, 19) ^ (x >> 10); }

// `blocks` whole blocks at `data` through the compression function, one after the other.
void CompressPortably(std::uint32_t state[8], const unsigned char* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += SHA256_BLOCK_SIZE) {
    // The message schedule: the block's sixteen words, then 48 more made from them.
    std::uint32_t w[64];
    for (unsigned t = 0; t < 16; ++t) w[t] = LoadBigEndian32(data + 4 * t);
    for (unsigned t = 16; t < 64; ++t) w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (unsigned t = 0; t < 64; ++t) {
      const std::uint32_t t1 = h + BigSigma1(e) + Choose(e, f, g) + kRoundConstants[t] + w[t];
      const std::uint32_t t2 = BigSigma0(a) + Majority(a, b, c);
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace

#ifdef SETUP_SHA256_EXTENSIONS
namespace {

// The SHA instructions. SHA256RNDS2 runs two rounds: it takes the working variables as two
// registers, {A, B, E, F} and {C, D, G, H} (A in the highest lane), and the two rounds'
// message words plus constants in the low two lanes of a third; the next two rounds take the
// high two lanes. SHA256MSG1 and SHA256MSG2 make four schedule words from the sixteen before
// them: MSG1 adds sigma0 of the words 15 back to those 16 back, the words 7 back are added
// between, and MSG2 adds sigma1 of those 2 back, the new words' own two first.
// The words of a block are big-endian; the shuffle turns each four bytes round. On i686 the
// stack may come 4-byte aligned: the function realigns it for its 16-byte spills.
#ifdef __i386__
#define SETUP_SHA256_INSTRUCTIONS __attribute__((target("sha,sse4.1,ssse3,sse2"), force_align_arg_pointer))
#else
#define SETUP_SHA256_INSTRUCTIONS __attribute__((target("sha,sse4.1,ssse3,sse2")))
#endif

SETUP_SHA256_INSTRUCTIONS void CompressWithShaExtensions(std::uint32_t state[8], const unsigned char* data,
                                                         std::size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // state[0..3] is {D, C, B, A} from the highest lane down, state[4..7] {H, G, F, E}.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += SHA256_BLOCK_SIZE) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    // words[g % 4]: the schedule's words 4g .. 4g + 3, the first in the lowest lane.
    __m128i words[4];
#pragma GCC unroll 16
    for (unsigned g = 0; g < 16; ++g) {
      __m128i& w = words[g % 4];
      if (g < 4) {
        w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
      } else {
        const __m128i back7 = _mm_alignr_epi8(words[(g - 1) % 4], words[(g - 2) % 4], 4);
        w = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w, words[(g - 3) % 4]), back7), words[(g - 1) % 4]);
      }
      const __m128i input = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(input, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Asks the processor (CPUID leaves 1 and 7; a processor without a leaf reports none of its
// features) and the operating system.
bool MayUseShaExtensionsHere() {
  unsigned a = 0, b = 0, c1 = 0, d1 = 0;
  if (!__get_cpuid(1, &a, &b, &c1, &d1)) c1 = d1 = 0;
  unsigned b7 = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b7, &c, &d)) b7 = 0;
  return CanHashWithShaExtensions(c1, d1, b7, PlatformSavesVectorRegisters());
}

}  // namespace

bool Sha256UseShaExtensions = MayUseShaExtensionsHere();
#else
bool Sha256UseShaExtensions = false;
#endif

bool CanHashWithShaExtensions(std::uint32_t cpuidEcx, std::uint32_t cpuidEdx, std::uint32_t cpuidLeaf7Ebx,
                              bool systemSavesVectorRegisters) {
  constexpr std::uint32_t kEcxSsse3 = 1u << 9;
  constexpr std::uint32_t kEcxSse41 = 1u << 19;
  constexpr std::uint32_t kEdxSse2 = 1u << 26;
  constexpr std::uint32_t kLeaf7EbxSha = 1u << 29;
  return (cpuidEcx & kEcxSsse3) && (cpuidEcx & kEcxSse41) && (cpuidEdx & kEdxSse2) && (cpuidLeaf7Ebx & kLeaf7EbxSha) &&
         systemSavesVectorRegisters;
}

namespace {

void Compress(std::uint32_t state[8], const unsigned char* data, std::size_t blocks) {
#ifdef SETUP_SHA256_EXTENSIONS
  if (Sha256UseShaExtensions) {
    CompressWithShaExtensions(state, data, blocks);
    return;
  }
#endif
  CompressPortably(state, data, blocks);
}

}  // namespace

void Sha256Start(Sha256& sha) {
  for (unsigned i = 0; i < 8; ++i) sha.State[i] = kInitialState[i];
  sha.Length = 0;
  sha.PendingSize = 0;
}

void Sha256Update(Sha256& sha, const unsigned char* data, std::size_t count) {
  sha.Length += count;
  // Complete the pending block first.
  if (sha.PendingSize > 0) {
    const std::size_t take = count < SHA256_BLOCK_SIZE - sha.PendingSize ? count : SHA256_BLOCK_SIZE - sha.PendingSize;
    for (std::size_t i = 0; i < take; ++i) sha.Pending[sha.PendingSize + i] = data[i];
    sha.PendingSize += take;
    data += take;
    count -= take;
    if (sha.PendingSize < SHA256_BLOCK_SIZE) return;
    Compress(sha.State, sha.Pending, 1);
    sha.PendingSize = 0;
  }
  // Whole blocks straight from the caller's bytes; the rest waits.
  const std::size_t blocks = count / SHA256_BLOCK_SIZE;
  if (blocks > 0) Compress(sha.State, data, blocks);
  data += blocks * SHA256_BLOCK_SIZE;
  count %= SHA256_BLOCK_SIZE;
  for (std::size_t i = 0; i < count; ++i) sha.Pending[i] = data[i];
  sha.PendingSize = count;
}

void Sha256Finish(Sha256& sha, unsigned char digest[SHA256_DIGEST_SIZE]) {
  // The padding: a 1 bit, zeros up to 8 bytes short of a block's end, the length in bits. When
  // fewer than 9 bytes of the block are left, the zeros run on through one more block.
  const std::uint64_t bits = sha.Length * 8;
  unsigned char padding[2 * SHA256_BLOCK_SIZE] = {0x80};
  const std::size_t zerosEnd = sha.PendingSize < SHA256_BLOCK_SIZE - 8 ? SHA256_BLOCK_SIZE : 2 * SHA256_BLOCK_SIZE;
  const std::size_t padSize = zerosEnd - sha.PendingSize;
  for (unsigned i = 0; i < 8; ++i) padding[padSize - 8 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Sha256Update(sha, padding, padSize);
  for (unsigned i = 0; i < 8; ++i) StoreBigEndian32(digest + 4 * i, sha.State[i]);
  Sha256Start(sha);
}
