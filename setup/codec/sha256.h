// SHA-256 (FIPS 180-4) of the medium's files: the installer checks setup.kv and the programs it
// starts from its own folder against the digests its medium builder wrote into it. Portable; on
// x86 the blocks go through the processor's SHA instructions where it has them, chosen at run
// time like the CRC-32's folding.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t SHA256_DIGEST_SIZE = 32;
constexpr std::size_t SHA256_BLOCK_SIZE = 64;

// The running state of one digest: fed by Sha256Update in pieces of any size.
struct Sha256 {
    std::uint32_t State[8];                   // the hash value H0..H7 after the blocks so far
    std::uint64_t Length;                     // bytes fed so far
    unsigned char Pending[SHA256_BLOCK_SIZE]; // the start of a block not yet complete
    std::size_t PendingSize;                  // bytes in Pending
};

void Sha256Start(Sha256& sha);
void Sha256Update(Sha256& sha, const unsigned char* data, std::size_t count);
// Pads the message, writes its digest and leaves `sha` to be started again.
void Sha256Finish(Sha256& sha, unsigned char digest[SHA256_DIGEST_SIZE]);

// Whether the blocks go through the processor's SHA instructions: on x86, set before main by
// CanHashWithShaExtensions from the processor's CPUID and PlatformSavesVectorRegisters (crc32.h);
// false elsewhere. Tests turn it off to check the portable rounds too.
extern bool Sha256UseShaExtensions;

// Whether the SHA instructions may run: the processor reports SSSE3 and SSE4.1 (bits 9 and 19 of
// `cpuidEcx`) and SSE2 (bit 26 of `cpuidEdx`), as CPUID leaf 1 leaves them, and the SHA
// extensions (bit 29 of `cpuidLeaf7Ebx`, CPUID leaf 7 sub-leaf 0), 0 where there is no such
// leaf; and the operating system saves the vector registers across task switches.
bool CanHashWithShaExtensions(std::uint32_t cpuidEcx, std::uint32_t cpuidEdx, std::uint32_t cpuidLeaf7Ebx,
                              bool systemSavesVectorRegisters);
