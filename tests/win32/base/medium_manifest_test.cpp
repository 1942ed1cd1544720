// The medium's manifest: the decision over a file's digest, and the check of real files by this
// test program, whose own slot the build stamps (tools/stamp-manifest) with the digest of
// MANIFEST_TEST_FOLDER/setup.kv, a file of several read blocks.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>
#include <string>

#include "setup/base/medium_manifest.h"

namespace {

struct Digests {
  unsigned char A[SHA256_DIGEST_SIZE];
  unsigned char B[SHA256_DIGEST_SIZE];
  Digests() {
    memset(A, 0xA5, sizeof A);
    memset(B, 0x5A, sizeof B);
  }
};

void List(MediumManifest& manifest, const char* name, const unsigned char* digest) {
  MediumDigest& entry = manifest.Files[manifest.FileCount++];
  memset(entry.Name, 0, sizeof entry.Name);
  memcpy(entry.Name, name, strlen(name) < sizeof entry.Name ? strlen(name) : sizeof entry.Name);
  memcpy(entry.Digest, digest, SHA256_DIGEST_SIZE);
}

TEST(MediumManifest, Decisions) {
  const Digests d;
  MediumManifest empty = {};
  MediumManifest manifest = {};
  List(manifest, "setup.kv", d.A);
  List(manifest, "GDS.EXE", d.B);
  List(manifest, "abcdefghijklmnop", d.A);  // a name that fills its room: no NUL
  struct Case {
    const MediumManifest* manifest;
    const char* name;
    const unsigned char* digest;
    MediumVerdict expected;
  } cases[] = {
      {&empty, "setup.kv", d.B, MEDIUM_NOT_STAMPED},
      {&empty, "setup.kv", nullptr, MEDIUM_NOT_STAMPED},
      {&manifest, "setup.kv", d.A, MEDIUM_FILE_BELONGS},
      {&manifest, "SETUP.KV", d.A, MEDIUM_FILE_BELONGS},
      {&manifest, "setup.kv", d.B, MEDIUM_FILE_FOREIGN},
      {&manifest, "gds.exe", d.B, MEDIUM_FILE_BELONGS},
      {&manifest, "gds.exe", d.A, MEDIUM_FILE_FOREIGN},
      {&manifest, "gtbxp.exe", d.A, MEDIUM_FILE_UNLISTED},
      {&manifest, "gtbxp.exe", nullptr, MEDIUM_FILE_UNLISTED},
      {&manifest, "setup.kv", nullptr, MEDIUM_FILE_UNREADABLE},
      {&manifest, "setup.kv ", d.A, MEDIUM_FILE_UNLISTED},
      {&manifest, "abcdefghijklmnop", d.A, MEDIUM_FILE_BELONGS},
      {&manifest, "abcdefghijklmnopq", d.A, MEDIUM_FILE_UNLISTED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, JudgeMediumFile(*c.manifest, c.name, c.digest))
        << c.name << (c.manifest == &empty ? " (empty slot)" : "");
  }
}

// A count beyond the slot's places (a damaged slot) reads no further than the slot.
TEST(MediumManifest, CountBeyondThePlaces) {
  const Digests d;
  MediumManifest manifest = {};
  for (int i = 0; i < MEDIUM_MANIFEST_FILES; ++i) List(manifest, "gds.exe", d.B);
  manifest.FileCount = 0xFFFFFFFF;
  EXPECT_EQ(MEDIUM_FILE_UNLISTED, JudgeMediumFile(manifest, "setup.kv", d.A));
}

std::string Folder() { return std::string("Z:") + MANIFEST_TEST_FOLDER + "\\"; }

void Write(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(bytes.size(), written);
}

std::string Read(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char block[4096];
  DWORD count = 0;
  while (ReadFile(file, block, sizeof block, &count, nullptr) && count) bytes.append(block, count);
  CloseHandle(file);
  return bytes;
}

TEST(MediumManifest, TheStampedSlotAgainstRealFiles) {
  MediumManifest carried;
  ReadMediumManifest(&carried);
  // (The marker is not spelled here: the stamp finds it only once in the program.)
  ASSERT_EQ(1u, carried.FileCount) << "the build stamps this program with one file";
  ASSERT_STREQ("setup.kv", carried.Files[0].Name);

  const std::string folder = Folder();
  const std::string archive = folder + "setup.kv";
  const std::string original = Read(archive);
  ASSERT_GT(original.size(), 3u * 64 * 1024) << "several read blocks and a part of one";
  {
    ScopedFile held;
    EXPECT_EQ(MEDIUM_FILE_BELONGS, CheckMediumFile(folder.c_str(), "setup.kv", held));
    ASSERT_TRUE(held.IsOpen());
    // While it is held nobody writes into it (the extraction then reads what was checked);
    // readers are let through.
    HANDLE writer = CreateFileA(archive.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_EQ(original, Read(archive));
  }
  // The last byte changed, and one byte more: both foreign, and still held.
  std::string changed = original;
  changed.back() ^= 1;
  const std::string longer = original + "x";
  for (const std::string* bytes : {static_cast<const std::string*>(&changed), &longer}) {
    Write(folder + "other\\setup.kv", *bytes);
    ScopedFile held;
    EXPECT_EQ(MEDIUM_FILE_FOREIGN, CheckMediumFile((folder + "other\\").c_str(), "setup.kv", held));
    EXPECT_TRUE(held.IsOpen());
  }
  struct Case {
    const char* name;
    MediumVerdict expected;
    bool held;
  } cases[] = {{"SETUP.KV", MEDIUM_FILE_BELONGS, true}, {"gds.exe", MEDIUM_FILE_UNLISTED, false}};
  Write(folder + "gds.exe", "MZ");
  for (const Case& c : cases) {
    ScopedFile held;
    EXPECT_EQ(c.expected, CheckMediumFile(folder.c_str(), c.name, held)) << c.name;
    EXPECT_EQ(c.held, held.IsOpen()) << c.name;
  }
  ScopedFile held;
  EXPECT_EQ(MEDIUM_FILE_UNREADABLE, CheckMediumFile((folder + "missing\\").c_str(), "setup.kv", held));
  EXPECT_FALSE(held.IsOpen());
}

}  // namespace
