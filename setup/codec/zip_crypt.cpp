// Traditional ZIP decryption: key state, keystream, header test and the data step.
#include "setup/codec/zip_crypt.h"

#include "build_settings.h"
#include "setup/codec/crc32.h"

ZipKeys Keys;

namespace {
// The built-in password; a build setting of 44 bytes.
const char kBuiltInPassword[] = SETUP_ARCHIVE_PASSWORD;
}  // namespace

const unsigned char* ArchivePassword = reinterpret_cast<const unsigned char*>(kBuiltInPassword);

void InitZipKeys(const unsigned char* password) {
  Keys.Key0 = 0x12345678u;
  Keys.Key1 = 0x23456789u;
  Keys.Key2 = 0x34567890u;
  for (const unsigned char* p = password; *p != 0; ++p) UpdateZipKeys(*p);
}

void UpdateZipKeys(unsigned char plain) {
  Keys.Key0 = (Keys.Key0 >> 8) ^ Crc32Table[(Keys.Key0 ^ plain) & 0xFF];
  Keys.Key1 = (Keys.Key1 + (Keys.Key0 & 0xFF)) * 134775813u + 1;
  Keys.Key2 = (Keys.Key2 >> 8) ^ Crc32Table[(Keys.Key2 ^ (Keys.Key1 >> 24)) & 0xFF];
}

unsigned char ZipKeystreamByte() {
  // Only the low 16 bits of the product matter; 16-bit arithmetic keeps it free of overflow.
  std::uint32_t t = (Keys.Key2 | 2) & 0xFFFF;
  return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
}

void DecryptZipBytes(unsigned char* data, std::uint32_t count) {
  // The keys live in locals for the whole run. The chain keystream -> Key0 -> Key1 -> Key2 ->
  // keystream is serial; its steps are arranged so that as little as possible waits on it:
  // Key0 XOR the stored byte is ready before the keystream byte is (the plain byte is that XOR
  // the keystream byte), Key1's own product is formed before Key0's low byte arrives
  // ((Key1 + b) * 134775813 = Key1 * 134775813 + b * 134775813, modulo 2^32), and only the
  // product's low 16 bits are kept, so the keystream needs no mask of Key2.
  constexpr std::uint32_t kMultiplier = 134775813u;
  std::uint32_t key0 = Keys.Key0;
  std::uint32_t key1 = Keys.Key1;
  std::uint32_t key2 = Keys.Key2;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t stored = data[i];
    const std::uint32_t key0AndStored = key0 ^ stored;
    const std::uint32_t t = key2 | 2;
    const std::uint32_t keystream = (t * (t ^ 1)) >> 8;  // bits 8-15 are the keystream byte
    data[i] = static_cast<unsigned char>(stored ^ keystream);
    key0 = (key0 >> 8) ^ Crc32Table[(key0AndStored ^ keystream) & 0xFF];
    key1 = key1 * kMultiplier + 1 + (key0 & 0xFF) * kMultiplier;
    key2 = (key2 >> 8) ^ Crc32Table[(key2 ^ (key1 >> 24)) & 0xFF];
  }
  Keys.Key0 = key0;
  Keys.Key1 = key1;
  Keys.Key2 = key2;
}

int DecryptEncryptionHeader(const unsigned char header[12], std::uint16_t flags,
                            std::uint16_t modTime, std::uint32_t crc) {
  if (ArchivePassword == nullptr) return 0;
  InitZipKeys(ArchivePassword);
  unsigned char plain[12];
  for (int i = 0; i < 12; ++i) {
    plain[i] = static_cast<unsigned char>(header[i] ^ ZipKeystreamByte());
    UpdateZipKeys(plain[i]);
  }
  // Bit 3: the CRC is not known when the header is written, so the writer checks the time.
  unsigned char check = (flags & 0x0008) ? static_cast<unsigned char>(modTime >> 8)
                                         : static_cast<unsigned char>(crc >> 24);
  return plain[11] == check ? 1 : 0;
}
