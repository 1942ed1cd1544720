// The folder dialog's decisions over plain values (the typed folder, the browsed folder, where
// Shell32.dll is loaded from, a folder that is or lies in a link) and its file tests on real files.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <vector>
#include "setup/driver/folder_dialog.h"
#include "setup/driver/install_folder.h"

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(TypedFolder, ValidationTable) {
  // A folder of 248 characters in all: "C:\" and 245 more.
  const std::string long248 = "C:\\" + Repeat('a', 245);
  struct Case {
    std::string typed;
    UINT refusal;
    std::string folder;
  };
  const Case cases[] = {
      {"", 1024, ""},
      {"C", 1024, ""},
      {"C:", 0, "C:\\"},
      {"c:", 0, "c:\\"},
      {"C:\\", 0, "C:"},
      {"C:/", 0, "C:"},
      {"C:\\Tools\\", 0, "C:\\Tools"},
      {"C:\\Tools\\\\", 0, "C:\\Tools\\"},  // one separator removed, not all
      {"C:Tools", 1024, ""},                // relative to the drive's current folder
      {"C:Kavrin\\", 1024, ""},
      {"C:.", 1024, ""},
      {"\\\\srv\\share\\dir\\", 0, "\\\\srv\\share\\dir"},
      {"\\\\srv\\share\\", 0, "\\\\srv\\share"},
      {"//srv/share", 0, "//srv/share"},
      {"\\\\srv", 1024, ""},  // a server alone names no folder
      {"\\\\srv\\", 1024, ""},
      {"\\\\srv\\\\share", 1024, ""},  // no share name
      {"\\/srv", 1024, ""},            // two different separators
      {"\\\\", 1024, ""},              // no server: not the current drive's root
      {"//", 1024, ""},
      {"\\\\\\srv", 1024, ""},
      {"\\\\s\\t", 0, "\\\\s\\t"},
      {"1:\\dir", 1024, ""},
      {" C:\\dir", 1024, ""},
      {"dir\\sub", 1024, ""},
      {"\\dir", 1024, ""},
      {long248, 1024, ""},
      {long248.substr(0, 247) + "\\", 0, long248.substr(0, 247)},
      {long248.substr(0, 247), 0, long248.substr(0, 247)},
      {long248 + "\\", 1024, ""},
  };
  for (const Case& c : cases) {
    char folder[260] = "";
    const UINT refusal = NormalizeTypedFolder(c.typed.c_str(), folder);
    EXPECT_EQ(refusal, c.refusal) << '"' << c.typed << '"';
    if (refusal == 0) {
      EXPECT_EQ(std::string(folder), c.folder) << '"' << c.typed << '"';
    }
  }
}

TEST(BrowsedFolder, KavrinBelowUnlessTheLastNameBeginsWithIt) {
  struct Case {
    std::string chosen;
    std::string proposed;
  };
  const Case cases[] = {
      {"C:\\Program Files", "C:\\Program Files\\Kavrin"},
      {"C:\\Tools", "C:\\Tools\\Kavrin"},
      {"D:\\", "D:\\Kavrin"},
      {"C:\\KAVRINOLD", "C:\\KAVRINOLD"},
      {"C:\\Kavrin32", "C:\\Kavrin32"},
      {"C:\\kavrin", "C:\\kavrin"},
      {"C:\\kavri", "C:\\kavri\\Kavrin"},
      {"C:\\Kavrin\\Sub", "C:\\Kavrin\\Sub\\Kavrin"},
      {"\\\\srv\\share", "\\\\srv\\share\\Kavrin"},
  };
  for (const Case& c : cases) {
    char path[272];
    lstrcpyA(path, c.chosen.c_str());
    ProposeBrowsedFolder(path, sizeof path);
    EXPECT_EQ(std::string(path), c.proposed) << c.chosen;
  }
}

TEST(BrowsedFolder, LongestPathTheBrowserGivesStillGetsItsName) {
  const std::string chosen = "C:\\" + Repeat('d', 256);  // 259 characters, as MAX_PATH allows
  char path[272];
  lstrcpyA(path, chosen.c_str());
  ProposeBrowsedFolder(path, sizeof path);
  EXPECT_EQ(std::string(path), chosen + "\\Kavrin");

  char small[262];  // no room for the name: the text stays as chosen
  lstrcpyA(small, chosen.c_str());
  ProposeBrowsedFolder(small, sizeof small);
  EXPECT_EQ(std::string(small), chosen);
}

TEST(ShellBinding, BrowseNeedsTheModuleAndAllThreeEntryPoints) {
  const ShellBrowseFunctions all = {reinterpret_cast<HMODULE>(1), reinterpret_cast<BrowseForFolderFunction>(2),
                                    reinterpret_cast<GetMallocFunction>(3),
                                    reinterpret_cast<GetPathFromIDListFunction>(4)};
  EXPECT_EQ(IsShellBrowseUsable(all), 1);
  ShellBrowseFunctions without = all;
  without.Shell32 = nullptr;
  EXPECT_EQ(IsShellBrowseUsable(without), 0) << "no Shell32.dll in the system or Windows folder";
  without = all;
  without.SHBrowseForFolder = nullptr;
  EXPECT_EQ(IsShellBrowseUsable(without), 0);
  without = all;
  without.SHGetMalloc = nullptr;
  EXPECT_EQ(IsShellBrowseUsable(without), 0);
  without = all;
  without.SHGetPathFromIDList = nullptr;
  EXPECT_EQ(IsShellBrowseUsable(without), 0);
  EXPECT_EQ(IsShellBrowseUsable(ShellBrowseFunctions{}), 0);
}

// A folder of its own under the temporary folder, emptied at the end.
class ChosenFolder : public ::testing::Test {
 protected:
  std::string folder;  // ends with a separator
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "kv_chosen\\";
    CreateDirectoryA(folder.c_str(), nullptr);
  }
  void TearDown() override {
    for (const char* name : {"kavrin.exe", "kavrin.hlp", "KAVRIN.EXE"}) {
      SetFileAttributesA((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA((folder + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
  }
  void Put(const char* name) {
    HANDLE file = CreateFileA((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
};

TEST_F(ChosenFolder, SixteenBitProgramWithOrWithoutSeparator) {
  const std::string bare = folder.substr(0, folder.size() - 1);
  EXPECT_EQ(HasSixteenBitProgram(folder.c_str()), 0);
  EXPECT_EQ(HasSixteenBitProgram(""), 0);
  Put("KAVRIN.EXE");  // names are found without regard to case
  EXPECT_EQ(HasSixteenBitProgram(folder.c_str()), 1);
  EXPECT_EQ(HasSixteenBitProgram(bare.c_str()), 1);
  EXPECT_EQ(HasSixteenBitProgram((bare + "/").c_str()), 1);
  const std::string tooLong = "C:\\" + Repeat('x', 300);
  EXPECT_EQ(HasSixteenBitProgram(tooLong.c_str()), 0);
}

TEST_F(ChosenFolder, HelpFileLockedOnlyWhileNobodyCanHaveItAlone) {
  EXPECT_EQ(IsHelpFileLocked(folder.c_str()), 0) << "no help file";
  Put("kavrin.hlp");
  EXPECT_EQ(IsHelpFileLocked(folder.c_str()), 0) << "a free help file";
  HANDLE holder =
      CreateFileA((folder + "kavrin.hlp").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD start = GetTickCount();
  EXPECT_EQ(IsHelpFileLocked(folder.c_str()), 1) << "held by another opener";
  EXPECT_GE(GetTickCount() - start, 250u);
  CloseHandle(holder);
}

TEST(LinkedFolder, AReparsePointAnywhereInTheChainRefuses) {
  constexpr DWORD kMissing = INVALID_FILE_ATTRIBUTES;
  constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;  // junction, folder link
  struct Case {
    const char* what;
    std::vector<DWORD> chain;  // the folder first, then its parents
    int linked;
  } cases[] = {
      {"a drive's root alone", {}, 0},
      {"plain folders", {kFolder, kFolder | FILE_ATTRIBUTE_READONLY, kFolder}, 0},
      {"folders yet to be made below a plain one", {kMissing, kMissing, kFolder}, 0},
      {"nothing there yet at all", {kMissing, kMissing}, 0},
      {"the folder is a link", {kLink, kFolder}, 1},
      {"the folder lies below a link", {kFolder, kFolder, kLink}, 1},
      {"to be made inside a link", {kMissing, kLink, kFolder}, 1},
      {"a file link in the chain", {kMissing, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFolderChainLinked(c.chain.data(), int(c.chain.size())), c.linked) << c.what;
  }
}

// While held, the folder cannot be renamed or removed, so no link can take its place; the next
// hold releases it, also one of a folder that does not exist (which holds nothing).
TEST(LinkedFolder, TheHeldFolderCannotBeMovedAsideUntilAnotherIsHeld) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string first = std::string(temp) + "kv_held", second = std::string(temp) + "kv_held2";
  const std::string aside = std::string(temp) + "kv_aside";
  for (const std::string& folder : {first, second}) CreateDirectoryA(folder.c_str(), nullptr);
  HoldInstallFolder(first.c_str());
  EXPECT_FALSE(MoveFileA(first.c_str(), aside.c_str()));
  EXPECT_FALSE(RemoveDirectoryA(first.c_str()));
  HoldInstallFolder(first.c_str());  // held again: never free in between
  EXPECT_FALSE(MoveFileA(first.c_str(), aside.c_str()));
  HoldInstallFolder(second.c_str());
  EXPECT_TRUE(MoveFileA(first.c_str(), aside.c_str()));
  EXPECT_FALSE(RemoveDirectoryA(second.c_str()));
  HoldInstallFolder((std::string(temp) + "kv_missing").c_str());
  EXPECT_TRUE(RemoveDirectoryA(second.c_str()));
  RemoveDirectoryA(aside.c_str());
}

TEST(LinkedFolder, TheChainRunsFromTheFolderUpToItsDriveOrShare) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string made = std::string(temp) + "kv_chain";  // the temporary folder ends with "\"
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string folder = made + "\\missing\\deeper";
  // One entry per component after "C:\": the temporary folder's and the three below it.
  int components = 0;
  for (size_t i = 3; i < folder.size(); ++i) components += folder[i] == '\\';
  DWORD chain[64];
  ASSERT_EQ(ReadFolderChainAttributes(folder.c_str(), chain, 64), components + 1) << folder;
  EXPECT_EQ(chain[0], INVALID_FILE_ATTRIBUTES);  // deeper
  EXPECT_EQ(chain[1], INVALID_FILE_ATTRIBUTES);  // missing
  for (int i = 2; i <= components; ++i) EXPECT_TRUE(chain[i] & FILE_ATTRIBUTE_DIRECTORY) << i;
  EXPECT_EQ(IsFolderChainLinked(chain, components + 1), 0);
  RemoveDirectoryA(made.c_str());

  struct Case {
    const char* folder;
    int count;
  } cases[] = {
      {"C:", 0}, {"C:\\", 0}, {"C:\\windows", 1}, {"C:/windows/system32", 2}, {"\\\\srv\\share", 0},
      {"\\\\srv\\share\\dir\\sub", 2}, {"//srv/share/dir", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFolderChainAttributes(c.folder, chain, 64), c.count) << c.folder;
  }
  EXPECT_EQ(ReadFolderChainAttributes("C:\\a\\b\\c", chain, 2), 2) << "no more entries than room";
}

}  // namespace
