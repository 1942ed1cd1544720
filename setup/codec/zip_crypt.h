// Traditional ZIP decryption (the PKWARE stream cipher with three 32-bit keys).
#pragma once

#include <cstdint>

#include "setup/codec/crc32.h"

// A key state of the cipher.
struct ZipKeys {
  std::uint32_t Key0;  // CRC-32 register over the plaintext
  std::uint32_t Key1;  // linear congruential mix of Key0's low byte
  std::uint32_t Key2;  // CRC-32 register over Key1's high byte; source of the keystream
};

// The keys of the encryption header test: set afresh by every test, and then ready for the
// member's data, whose decryption takes them over (PendingDecryption).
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

// One data step with the keys in `keys`: returns the plain byte of `stored` (stored XOR the
// keystream byte) and advances the keys with it. The chain keystream -> Key0 -> Key1 -> Key2 ->
// keystream is serial; the step is arranged so that as few operations as can be lie on it:
// - the keystream byte is bits 8-15 of the product t * (t ^ 1), t = Key2 | 2, and both factors
//   come from Key2 at once (t ^ 1 = (Key2 ^ 1) | 2); only the product's low 16 bits count, so
//   Key2 needs no mask;
// - Key0's table index is bits 8-15 of the product XOR (Key0 XOR stored) << 8, formed before
//   the product is ready, so that one byte extraction follows the product;
// - Key2's index is the high byte of Key1 XOR Key2 << 24, which needs no mask either.
inline unsigned char DecryptZipByte(ZipKeys& keys, unsigned char stored) {
  constexpr std::uint32_t kMultiplier = 134775813u;
  const std::uint32_t product = (keys.Key2 | 2) * ((keys.Key2 ^ 1) | 2);
  const std::uint32_t key0Index = ((product ^ ((keys.Key0 ^ stored) << 8)) >> 8) & 0xFF;
  keys.Key0 = (keys.Key0 >> 8) ^ Crc32Table[key0Index];
  keys.Key1 = (keys.Key1 + (keys.Key0 & 0xFF)) * kMultiplier + 1;
  keys.Key2 = (keys.Key2 >> 8) ^ Crc32Table[(keys.Key1 ^ (keys.Key2 << 24)) >> 24];
  return static_cast<unsigned char>(stored ^ (product >> 8));
}

// Decrypts `count` stored bytes in place, in order, with `keys`: each becomes byte XOR
// keystream, and the keys advance with the plain byte. Same result as the byte-at-a-time step,
// keys in registers.
void DecryptZipBytes(ZipKeys& keys, unsigned char* data, std::uint32_t count);

// The decryption of an encrypted member's current refill, done in place as its bytes are needed
// (in order) rather than all at once when it is read, so that the decryption's serial chain
// can run beside the decoder's own work. The one record of it, owned by whoever refills:
//   the bytes before Next are plain; Next to End (the refill's end) are still as stored, and
//   Keys decrypt them next.
// Next == End when nothing is pending, which is always the case for a member not encrypted.
// Every path that reads a refill's bytes makes them plain with DecryptPendingBytes first; the
// decoder's fast loop has an inline form of it with the keys in registers, and stores Next and
// Keys back before it hands over.
struct PendingDecryption {
  unsigned char* Next;
  unsigned char* End;
  ZipKeys Keys;
};

// Makes the pending bytes before `end` plain (nothing when they are already, end <= Next);
// `end` is at most pending.End.
inline void DecryptPendingBytes(PendingDecryption& pending, const unsigned char* end) {
  if (end > pending.Next) {
    const auto count = static_cast<std::uint32_t>(end - pending.Next);
    DecryptZipBytes(pending.Keys, pending.Next, count);
    pending.Next += count;
  }
}

// The test of an encrypted member's 12-byte header against the password in force, once the
// engine has read the header and lowered the member's remaining stored size by 12:
// no password in force -> 0; otherwise InitZipKeys, decrypt the 12 bytes (advancing the keys),
// and return 1 when the 12th plain byte equals the check byte, else 0. The check byte is the
// high byte of `modTime` when general purpose flag bit 3 is set in `flags`, else the high byte
// of `crc`. The keys are then ready for the member's data.
int DecryptEncryptionHeader(const unsigned char header[12], std::uint16_t flags, std::uint16_t modTime,
                            std::uint32_t crc);
