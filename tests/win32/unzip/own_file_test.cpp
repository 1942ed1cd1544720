// Files of their own: what is done at a name from what stands there (over plain values, as
// Wine cannot make symbolic links or junctions), and the creation on real files, where Wine's
// hard links show their link count as Windows does.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "setup/unzip/own_file.h"
#include "tests/win32/driver/test_support.h"

namespace {

TEST(OwnFileStep, WhatStandsAtTheNameDecides) {
  struct Case {
    const char* what;
    DWORD attributes;
    DWORD linkCount;
    OwnFileStep step;
  };
  const Case cases[] = {
      {"nothing", INVALID_FILE_ATTRIBUTES, 0, OWN_FILE_CREATE},
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 1, OWN_FILE_EMPTY},
      {"plain read-only file", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 1, OWN_FILE_EMPTY},
      {"plain file, link count not read", FILE_ATTRIBUTE_NORMAL, 0, OWN_FILE_EMPTY},
      {"hard link", FILE_ATTRIBUTE_ARCHIVE, 2, OWN_FILE_REMOVE_FIRST},
      {"one of many names", FILE_ATTRIBUTE_ARCHIVE, 7, OWN_FILE_REMOVE_FIRST},
      {"symbolic link to a file", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, OWN_FILE_REMOVE_FIRST},
      {"symbolic link, hard-linked too", FILE_ATTRIBUTE_REPARSE_POINT, 2, OWN_FILE_REMOVE_FIRST},
      {"folder", FILE_ATTRIBUTE_DIRECTORY, 1, OWN_FILE_REFUSE},
      {"junction or folder link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, OWN_FILE_REFUSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideOwnFileStep(c.attributes, c.linkCount), c.step) << c.what;
  }
}

// Writes `bytes` into a file of its own at `path` and closes it; false when none could be had.
bool WriteOwnFile(const std::string& path, const std::string& bytes) {
  HFILE file = CreateOwnFile(path.c_str());
  if (file == HFILE_ERROR) return false;
  const UINT written = _lwrite(file, bytes.data(), UINT(bytes.size()));
  _lclose(file);
  return written == bytes.size();
}

BY_HANDLE_FILE_INFORMATION InformationOf(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information = {};
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    GetFileInformationByHandle(file, &information);
    CloseHandle(file);
  }
  return information;
}

class OwnFile : public ::testing::Test {
 protected:
  ScratchFolder elsewhere_{"own-file-elsewhere"};
  ScratchFolder target_{"own-file-target"};
};

TEST_F(OwnFile, AHardLinkAtTheNameLeavesItsOtherFileAlone) {
  const std::string victim = elsewhere_.file("victim.txt");
  const std::string name = target_.file("KAVRIN.TXT");
  ASSERT_TRUE(WriteBytes(victim, "the other file's bytes"));
  ASSERT_TRUE(CreateHardLinkA(name.c_str(), victim.c_str(), nullptr));
  ASSERT_EQ(InformationOf(name).nNumberOfLinks, 2u);

  ASSERT_TRUE(WriteOwnFile(name, "payload"));
  EXPECT_EQ(ReadBytes(victim), "the other file's bytes");
  EXPECT_EQ(ReadBytes(name), "payload");
  EXPECT_EQ(InformationOf(name).nNumberOfLinks, 1u);
  EXPECT_EQ(InformationOf(victim).nNumberOfLinks, 1u);
}

TEST_F(OwnFile, APlainFileIsEmptiedAndWrittenInPlace) {
  const std::string name = target_.file("plain.txt");
  ASSERT_TRUE(WriteBytes(name, "older and longer bytes"));
  const BY_HANDLE_FILE_INFORMATION before = InformationOf(name);

  ASSERT_TRUE(WriteOwnFile(name, "new"));
  EXPECT_EQ(ReadBytes(name), "new");
  const BY_HANDLE_FILE_INFORMATION after = InformationOf(name);
  EXPECT_EQ(after.nFileIndexLow, before.nFileIndexLow);  // the same file, not a new one
  EXPECT_EQ(after.nFileIndexHigh, before.nFileIndexHigh);
}

TEST_F(OwnFile, AMissingNameIsCreated) {
  const std::string name = target_.file("new.txt");
  ASSERT_TRUE(WriteOwnFile(name, "fresh"));
  EXPECT_EQ(ReadBytes(name), "fresh");
}

TEST_F(OwnFile, NoFileIsHadWhereAFolderOrAFileInUseStands) {
  const std::string folder = target_.file("folder.dll");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(CreateOwnFile(folder.c_str()), HFILE_ERROR);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));

  // A hard link whose other name is held open without sharing: neither name is written or removed.
  const std::string held = elsewhere_.file("held.txt");
  const std::string name = target_.file("held-link.txt");
  ASSERT_TRUE(WriteBytes(held, "held"));
  ASSERT_TRUE(CreateHardLinkA(name.c_str(), held.c_str(), nullptr));
  HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateOwnFile(name.c_str()), HFILE_ERROR);
  CloseHandle(holder);
  EXPECT_EQ(ReadBytes(held), "held");
  EXPECT_EQ(ReadBytes(name), "held");
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
