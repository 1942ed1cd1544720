// CRC-32 of ZIP members: reflected polynomial 0xEDB88320, table driven (on x86, long runs
// folded by carry-less multiplication where the processor and the operating system allow it).
#pragma once

#include <cstddef>
#include <cstdint>

// The 256-entry byte table of the polynomial (entry 0 is 0). The key update of the traditional
// decryption uses it one byte at a time, without the inversions of a full CRC.
extern const std::uint32_t Crc32Table[256];

// Runs the CRC-32 register `crc` over `count` bytes at `data` and returns the new register.
// The caller starts the register at 0xFFFFFFFF and complements it once at the end; this
// function does neither, so a member's CRC can be computed block by block.
std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t count);

// Whether long runs are folded by carry-less multiplication: on x86, set before main by
// CanFoldWithCarrylessMultiply from the processor's CPUID and PlatformSavesVectorRegisters;
// false elsewhere. Tests turn it off to check the tables' way too.
extern bool Crc32UseCarrylessMultiply;

// Whether the folding may run: the processor reports PCLMULQDQ (bit 1 of `cpuidEcx`) and SSE2
// (bit 26 of `cpuidEdx`), the registers as CPUID leaf 1 leaves them (0 where there is no such
// leaf), and the operating system saves the vector registers across task switches.
bool CanFoldWithCarrylessMultiply(std::uint32_t cpuidEcx, std::uint32_t cpuidEdx, bool systemSavesVectorRegisters);

// Whether the operating system saves the vector (XMM) registers of every thread across task
// switches; asked once, before main, on x86. The codec does not know: whoever links it defines
// this, as it defines the decoder's engine side (inflate_io.h): the engine's platform seam
// (platform_win32.cpp asks Windows, platform_posix.cpp answers yes) and the codec's in-memory
// engine side of its tests and benchmarks.
bool PlatformSavesVectorRegisters();
