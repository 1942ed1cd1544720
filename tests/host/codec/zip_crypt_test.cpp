// Traditional decryption against members encrypted by Info-ZIP zip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "build_settings.h"
#include "setup/codec/zip_crypt.h"
#include "tests/host/codec/corpus.h"

namespace {

std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// One stored member as Info-ZIP zip encrypts it: its local header fields and stored bytes.
struct EncryptedMember {
  std::uint16_t Flags, ModTime;
  std::uint32_t Crc;
  Bytes Stored;  // the 12-byte header, then the encrypted data
};

// Runs `zip -0 -P password` over `plain`, to a file or (`toPipe`) through a pipe, where zip writes
// the sizes and CRC behind the data.
EncryptedMember ZipEncrypt(const Bytes& plain, const std::string& password, bool toPipe) {
  char dir[] = "/tmp/codec_crypt_XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  std::ofstream(d + "/m.bin", std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), plain.size());
  const std::string cmd =
      "cd " + d + " && zip -q -0 -P '" + password + "' " + (toPipe ? "- m.bin > a.zip" : "a.zip m.bin");
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(d + "/a.zip", std::ios::binary);
  const Bytes zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::system(("rm -rf " + d).c_str());
  EncryptedMember m;
  m.Flags = static_cast<std::uint16_t>(Le(zip, 6, 2));
  m.ModTime = static_cast<std::uint16_t>(Le(zip, 10, 2));
  m.Crc = Le(zip, 14, 4);
  std::size_t central = 0;
  while (!(zip[central] == 'P' && zip[central + 1] == 'K' && zip[central + 2] == 1 && zip[central + 3] == 2)) ++central;
  if (m.Flags & 8) m.Crc = Le(zip, central + 16, 4);  // the local field is 0; the header check ignores it
  const std::uint32_t size = Le(zip, central + 20, 4);
  const std::size_t data = 30 + Le(zip, 26, 2) + Le(zip, 28, 2);
  m.Stored.assign(zip.begin() + data, zip.begin() + data + size);
  return m;
}

// The byte-at-a-time data step, as the reference for DecryptZipBytes.
Bytes DecryptByteByByte(Bytes data) {
  for (auto& c : data) {
    c = static_cast<unsigned char>(c ^ ZipKeystreamByte());
    UpdateZipKeys(c);
  }
  return data;
}

struct PasswordScope {
  const unsigned char* Saved = ArchivePassword;
  ~PasswordScope() { ArchivePassword = Saved; }
};

TEST(CodecZipCrypt, DecryptsInfoZipMembers) {
  const Bytes plain = SampleText(3000, 21);
  struct Case {
    const char* Name;
    std::string Password;
    bool Pipe;
  };
  // Info-ZIP sets flag bit 3 on every encrypted member, so its check byte is the time's high
  // byte; the CRC check byte is covered by CheckByteComesFromTimeOnlyWithFlagBit3.
  const Case cases[] = {{"built-in password, to a file", SETUP_ARCHIVE_PASSWORD, false},
                        {"built-in password, through a pipe", SETUP_ARCHIVE_PASSWORD, true},
                        {"password bytes above 127", "p\xe9ss\xff", false},
                        {"one-letter password through a pipe", "x", true}};
  PasswordScope scope;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const EncryptedMember m = ZipEncrypt(plain, c.Password, c.Pipe);
    ASSERT_EQ(m.Flags & 9, 9);
    ASSERT_EQ(m.Stored.size(), plain.size() + 12);
    ArchivePassword = reinterpret_cast<const unsigned char*>(c.Password.c_str());
    ASSERT_EQ(DecryptEncryptionHeader(m.Stored.data(), m.Flags, m.ModTime, m.Crc), 1);
    Bytes data(m.Stored.begin() + 12, m.Stored.end());
    const ZipKeys start = Keys;
    DecryptZipBytes(Keys, data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(data, plain);
    const ZipKeys end = Keys;
    Keys = start;
    EXPECT_EQ(DecryptByteByByte(Bytes(m.Stored.begin() + 12, m.Stored.end())), plain);
    EXPECT_EQ(Keys.Key0, end.Key0);
    EXPECT_EQ(Keys.Key1, end.Key1);
    EXPECT_EQ(Keys.Key2, end.Key2);
  }
}

TEST(CodecZipCrypt, HeaderCheckFailsWithoutOrWithAWrongPassword) {
  PasswordScope scope;
  const EncryptedMember m = ZipEncrypt(SampleText(100, 5), "right", false);
  ArchivePassword = nullptr;
  EXPECT_EQ(DecryptEncryptionHeader(m.Stored.data(), m.Flags, m.ModTime, m.Crc), 0);
  // A wrong password passes the one-byte check about once in 256: count over many.
  int passed = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string wrong = "wrong" + std::to_string(i);
    ArchivePassword = reinterpret_cast<const unsigned char*>(wrong.c_str());
    passed += DecryptEncryptionHeader(m.Stored.data(), m.Flags, m.ModTime, m.Crc);
  }
  EXPECT_LE(passed, 3);
}

TEST(CodecZipCrypt, CheckByteComesFromTimeOnlyWithFlagBit3) {
  // A header whose 12th plain byte is 0xAB: encrypt it with the keys of the password.
  PasswordScope scope;
  const unsigned char password[] = "pw";
  ArchivePassword = password;
  unsigned char header[12];
  InitZipKeys(password);
  for (int i = 0; i < 12; ++i) {
    const unsigned char plain = i == 11 ? 0xAB : static_cast<unsigned char>(i);
    header[i] = static_cast<unsigned char>(plain ^ ZipKeystreamByte());
    UpdateZipKeys(plain);
  }
  EXPECT_EQ(DecryptEncryptionHeader(header, 0x0001, 0xAB00, 0x00000000), 0);
  EXPECT_EQ(DecryptEncryptionHeader(header, 0x0001, 0x0000, 0xAB000000), 1);
  EXPECT_EQ(DecryptEncryptionHeader(header, 0x0009, 0xAB00, 0x00000000), 1);
  EXPECT_EQ(DecryptEncryptionHeader(header, 0x0009, 0x0000, 0xAB000000), 0);
}

TEST(CodecZipCrypt, KeysOfTheEmptyPasswordAndTheBuiltInOne) {
  const unsigned char empty[] = "";
  InitZipKeys(empty);
  EXPECT_EQ(Keys.Key0, 0x12345678u);
  EXPECT_EQ(Keys.Key1, 0x23456789u);
  EXPECT_EQ(Keys.Key2, 0x34567890u);
  EXPECT_STREQ(reinterpret_cast<const char*>(ArchivePassword), SETUP_ARCHIVE_PASSWORD);
}

}  // namespace
