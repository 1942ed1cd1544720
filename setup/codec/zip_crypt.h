// Traditional ZIP decryption (the PKWARE stream cipher with three 32-bit keys).
#pragma once

#include <cstdint>

// The key state of the member being decrypted; set afresh by every encryption header test.
struct ZipKeys {
  std::uint32_t Key0;  // CRC-32 register over the plaintext
  std::uint32_t Key1;  // linear congruential mix of Key0's low byte
  std::uint32_t Key2;  // CRC-32 register over Key1's high byte; source of the keystream
};

extern ZipKeys Keys;

// The password in force: a NUL-terminated byte text, or nullptr for none. Refers to the
// built-in password (the build setting SETUP_ARCHIVE_PASSWORD) at program start; an extraction
// request with a password of its own replaces it with a copy (the engine does that).
extern const unsigned char* ArchivePassword;

// Key0..2 := 0x12345678, 0x23456789, 0x34567890, then UpdateZipKeys with each password byte.
void InitZipKeys(const unsigned char* password);

// Advances the keys by one plaintext byte.
void UpdateZipKeys(unsigned char plain);

// The next keystream byte; the keys do not change.
unsigned char ZipKeystreamByte();

// Decrypts `count` stored bytes in place, in order: each becomes byte XOR keystream, and the
// keys advance with the plain byte. Same result as the byte-at-a-time step, keys in registers.
void DecryptZipBytes(unsigned char* data, std::uint32_t count);

// The test of an encrypted member's 12-byte header against the password in force, once the
// engine has read the header and lowered the member's remaining stored size by 12:
// no password in force -> 0; otherwise InitZipKeys, decrypt the 12 bytes (advancing the keys),
// and return 1 when the 12th plain byte equals the check byte, else 0. The check byte is the
// high byte of `modTime` when general purpose flag bit 3 is set in `flags`, else the high byte
// of `crc`. The keys are then ready for the member's data.
int DecryptEncryptionHeader(const unsigned char header[12], std::uint16_t flags,
                            std::uint16_t modTime, std::uint32_t crc);

// The engine's operation (defined by the container walk): reads the member's 12-byte header from
// the archive (a short read is the engine's read error), lowers the remaining stored size by 12
// (a member with fewer than 12 stored bytes is rejected as damaged by the engine) and returns
// DecryptEncryptionHeader over it: 1 passed, 0 failed.
int CheckEncryptionHeader();
