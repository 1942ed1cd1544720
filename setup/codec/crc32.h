// CRC-32 of ZIP members: reflected polynomial 0xEDB88320, table driven (on x86-64, long runs
// folded by carry-less multiplication where the processor has it).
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

// Whether long runs are folded by carry-less multiplication: true on x86-64 where the processor
// can (set at start-up), false elsewhere; tests turn it off to check the tables' way too.
extern bool Crc32UseCarrylessMultiply;
