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

void DecryptZipBytes(ZipKeys& keys, unsigned char* data, std::uint32_t count) {
  ZipKeys local = keys;  // in registers for the whole run
  for (std::uint32_t i = 0; i < count; ++i) data[i] = DecryptZipByte(local, data[i]);
  keys = local;
}

int DecryptEncryptionHeader(const unsigned char header[12], std::uint16_t flags, std::uint16_t modTime,
                            std::uint32_t crc) {
  if (ArchivePassword == nullptr) return 0;
  InitZipKeys(ArchivePassword);
  unsigned char plain[12];
  for (int i = 0; i < 12; ++i) {
    plain[i] = static_cast<unsigned char>(header[i] ^ ZipKeystreamByte());
    UpdateZipKeys(plain[i]);
  }
  // Bit 3: the CRC is not known when the header is written, so the writer checks the time.
  unsigned char check =
      (flags & 0x0008) ? static_cast<unsigned char>(modTime >> 8) : static_cast<unsigned char>(crc >> 24);
  return plain[11] == check ? 1 : 0;
}
