// The path and character helpers against Wine's real file system: scans, the long-name
// expansion (8.3 names, stored case, wildcards, UNC), folder creation and centring.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "setup/base/paths.h"
#include "setup/base/window_helpers.h"

namespace {

std::string Offset(const char* text, const char* position) {
  return position ? std::to_string(position - text) : "none";
}

TEST(Characters, LettersAndSeparators) {
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    EXPECT_EQ(letter, IsAsciiLetter(c) == 1) << c;
    EXPECT_EQ(c == '\\' || c == '/', IsPathSeparator(c) == 1) << c;
  }
}

TEST(Scans, FindTheirCharacterOrTheEnd) {
  const char* path = "C:\\A B/x.exe %1";
  EXPECT_EQ("2", Offset(path, SkipToSeparator(path)));
  EXPECT_EQ("6", Offset(path, SkipToSeparator(path + 3)));
  EXPECT_EQ("15", Offset(path, SkipToSeparator(path + 7)));  // the NUL
  EXPECT_EQ("4", Offset(path, FindCharOrEnd(path, ' ')));
  EXPECT_EQ("15", Offset(path, FindCharOrEnd(path, '?')));
  EXPECT_EQ("6", Offset(path, FindLastSeparator(path)));
  EXPECT_EQ("none", Offset("name", FindLastSeparator("name")));
  EXPECT_EQ("12", Offset(path, FindLastChar(path, ' ')));  // the blank before %1
  EXPECT_EQ("none", Offset(path, FindLastChar(path, '?')));
  EXPECT_EQ("14", Offset(path, LastCharPointer(path)));
  const char* empty = "";
  EXPECT_EQ("0", Offset(empty, LastCharPointer(empty)));
}

TEST(AppendSeparator, OnlyWhenTheTextDoesNotEndWithOne) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"C:\\Tools", "C:\\Tools\\"},
               {"C:\\Tools\\", "C:\\Tools\\"},
               {"C:\\Tools/", "C:\\Tools/"},
               {"", "\\"},
               {"C:", "C:\\"}};
  for (const Case& c : cases) {
    char text[20];
    lstrcpyA(text, c.before);
    EXPECT_EQ(1, AppendSeparator(text, sizeof text));
    EXPECT_STREQ(c.after, text);
  }
  char full[4] = "abc";  // no room for the backslash: left as it was
  EXPECT_EQ(0, AppendSeparator(full, sizeof full));
  EXPECT_STREQ("abc", full);
}

// In code page 932 the second byte of a double-byte character can be 0x5C, the code of "\":
// 0x95 0x5C is one character. No scan may stop at its second byte.
TEST(DoubleByte, TrailBytesAreNeverSeparators) {
  if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
  const char* text = "C:\\\x95\x5C\\\x95\x5C";  // C:\<char>\<char>
  EXPECT_EQ("5", Offset(text, FindLastSeparator(text)));
  EXPECT_EQ("2", Offset(text, SkipToSeparator(text)));
  EXPECT_EQ("5", Offset(text, SkipToSeparator(text + 3)));
  EXPECT_EQ("6", Offset(text, LastCharPointer(text)));  // the first byte of the last character
  EXPECT_EQ("5", Offset(text, FindLastChar(text, '\\')));
  EXPECT_EQ("8", Offset(text, FindCharOrEnd(text + 6, '\\')));  // the NUL, not the trail byte

  char folder[20] = "C:\\\x95\x5C";
  ASSERT_EQ(1, AppendSeparator(folder, sizeof folder));
  EXPECT_STREQ("C:\\\x95\x5C\\", folder);
}

TEST(DoubleByte, ExpandLongPathWalksWholeCharacters) {
  if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) +
                       "kv\x95\x5C"
                       "dbcs";
  std::string file = folder + "\\\x95\x5C.txt";
  CreateDirectoryA(folder.c_str(), nullptr);
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  char output[300];
  char expected[300];
  ASSERT_GT(GetLongPathNameA(file.c_str(), expected, sizeof expected), 0u);
  EXPECT_EQ(static_cast<int>(strlen(expected)), ExpandLongPath(file.c_str(), output, 260));
  EXPECT_STREQ(expected, output);
  DeleteFileA(file.c_str());
  RemoveDirectoryA(folder.c_str());
}

// A folder tree under the temporary folder, removed again after each case.
class OnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetLongPathNameA(temp, temp, MAX_PATH);
    root_ = std::string(temp) + "kvpaths" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(root_); }
  static void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA record;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &record);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = record.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(path);
        else
          DeleteFileA(path.c_str());
      } while (FindNextFileA(search, &record));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }
  std::string MakeFolder(const std::string& relative) {
    std::string path = root_ + "\\" + relative;
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    return path;
  }
  static bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::string root_;  // long form, no trailing separator
};

std::string Short(const std::string& path) {
  char text[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), text, MAX_PATH);
  return std::string(text, n);
}

std::string Expand(const std::string& path, int room = 260) {
  char output[600];
  int length = ExpandLongPath(path.c_str(), output, room);
  if (length == 0) return "(0)";
  EXPECT_EQ(length, static_cast<int>(strlen(output)));
  return output;
}

TEST_F(OnDisk, ExpandLongPathGivesTheStoredNames) {
  std::string longFolder = MakeFolder("Program Files Here");
  std::string kavrin = MakeFolder("Program Files Here\\Kavrin");
  std::string shortKavrin = Short(kavrin);
  ASSERT_NE(shortKavrin, kavrin);  // Wine's 8.3 names are hashed, not PROGRA~1
  EXPECT_EQ(kavrin, Expand(shortKavrin));
  std::string upper = kavrin;
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  EXPECT_EQ(upper.substr(0, 3) + kavrin.substr(3), Expand(upper));  // stored case; the drive as written
  EXPECT_EQ("(0)", Expand(shortKavrin + "\\"));                     // ends with a separator
  EXPECT_EQ("(0)", Expand(kavrin + "\\Missing"));
  EXPECT_EQ("(0)", Expand(longFolder + "\\Missing\\Kavrin"));
  EXPECT_EQ("(0)", Expand("C:\\"));
  EXPECT_EQ(longFolder + "\\*.ini", Expand(Short(longFolder) + "\\*.ini"));  // a wildcard stays
  EXPECT_EQ(longFolder + "\\K?vrin", Expand(Short(longFolder) + "\\K?vrin"));
}

TEST_F(OnDisk, ExpandLongPathOfTheWindowsFolder) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);  // C:\windows under Wine
  std::string upper = windows;
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  EXPECT_EQ(upper.substr(0, 3) + std::string(windows).substr(3) + "\\*.ini", Expand(upper + "\\*.ini"));
}

TEST_F(OnDisk, ExpandLongPathOfAUncPath) {
  // \\kvsrv\kvshare holds "dir" (path_fixtures.sh).
  if (!IsFolder("\\\\kvsrv\\kvshare\\dir")) GTEST_SKIP() << "no UNC share \\\\kvsrv\\kvshare";
  EXPECT_EQ("\\\\kvsrv\\kvshare\\dir", Expand("\\\\kvsrv\\kvshare\\DIR"));
  EXPECT_EQ("\\\\KVSRV\\KvShare\\dir", Expand("\\\\KVSRV\\KvShare\\Dir"));  // the prefix as written
  EXPECT_EQ("(0)", Expand("\\\\kvsrv\\kvshare"));
  EXPECT_EQ("(0)", Expand("\\\\kvsrv"));
}

// The room covers what is written: the stored long names, not the short text they replace.
TEST_F(OnDisk, ExpandLongPathNeverWritesPastItsRoom) {
  std::string name(100, 'L');
  std::string folder = MakeFolder(name);
  std::string file = folder + "\\" + name + ".txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  std::string shortFile = Short(file);
  ASSERT_LT(shortFile.size() + 20, file.size());
  int exact = static_cast<int>(file.size());
  EXPECT_EQ(file, Expand(shortFile, exact));
  for (int room :
       {exact - 1, static_cast<int>(root_.size() + 1 + name.size()), static_cast<int>(shortFile.size()) + 5}) {
    char output[600];
    memset(output, '#', sizeof output);
    EXPECT_EQ(0, ExpandLongPath(shortFile.c_str(), output, room)) << room;
    EXPECT_EQ(nullptr, memchr(output + room + 1, 0, sizeof output - room - 1)) << room;
    EXPECT_EQ(std::string(sizeof output - room - 1, '#'), std::string(output + room + 1, sizeof output - room - 1))
        << room;
  }
}

TEST_F(OnDisk, ExpandLongPathInPlaceChangesOnlyOnSuccess) {
  std::string kavrin = MakeFolder("Kavrin Folder");
  char text[264];
  lstrcpyA(text, Short(kavrin).c_str());
  EXPECT_EQ(text, ExpandLongPathInPlace(text, sizeof text));
  EXPECT_EQ(kavrin, text);
  lstrcpyA(text, (Short(kavrin) + "\\Missing").c_str());
  std::string before = text;
  ExpandLongPathInPlace(text, sizeof text);
  EXPECT_EQ(before, text);
  char small[12];  // the long form does not fit: left as it was
  std::string shortForm = Short(kavrin);
  if (shortForm.size() < sizeof small) {
    lstrcpyA(small, shortForm.c_str());
    ExpandLongPathInPlace(small, sizeof small);
    EXPECT_EQ(shortForm, small);
  }
}

TEST_F(OnDisk, CreateFolderPathMakesEveryMissingLevel) {
  MakeFolder("A");
  char path[MAX_PATH];
  lstrcpyA(path, (root_ + "\\A\\B\\C").c_str());
  EXPECT_EQ(0, CreateFolderPath(path));
  EXPECT_EQ(root_ + "\\A\\B\\C", path);  // the text is whole again
  EXPECT_TRUE(IsFolder(root_ + "\\A\\B"));
  EXPECT_TRUE(IsFolder(root_ + "\\A\\B\\C"));
  EXPECT_EQ(0, CreateFolderPath(path));        // already there
  lstrcpyA(path, (root_ + "/A/D/E").c_str());  // forward slashes are separators too
  EXPECT_EQ(0, CreateFolderPath(path));
  EXPECT_TRUE(IsFolder(root_ + "\\A\\D\\E"));
}

TEST_F(OnDisk, CreateFolderPathFailsUnderAFolderThatTakesNothing) {
  const char* folder = getenv("DRIVER_READONLY_FOLDER");  // path_fixtures.sh
  if (!folder || !IsFolder(folder)) GTEST_SKIP() << "no folder that takes nothing (immutable)";
  std::string readOnly = folder;
  char path[MAX_PATH];
  lstrcpyA(path, (readOnly + "\\B\\C").c_str());
  EXPECT_EQ(-1, CreateFolderPath(path));
  EXPECT_EQ(readOnly + "\\B\\C", path);
  EXPECT_FALSE(IsFolder(readOnly + "\\B"));
}

TEST_F(OnDisk, CreateFolderPathOnADriveThatIsNotThere) {
  char path[] = "Q:\\Kavrin\\Sub";
  if (GetDriveTypeA("Q:\\") != DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "drive Q exists";
  EXPECT_EQ(-1, CreateFolderPath(path));
  EXPECT_STREQ("Q:\\Kavrin\\Sub", path);
}

TEST_F(OnDisk, CreateFolderPathOnAUncShareNeverTouchesServerOrShare) {
  if (!IsFolder("\\\\kvsrv\\kvshare\\dir")) GTEST_SKIP() << "no UNC share \\\\kvsrv\\kvshare";
  char deep[] = "\\\\kvsrv\\kvshare\\new\\deeper";
  EXPECT_EQ(0, CreateFolderPath(deep));
  EXPECT_TRUE(IsFolder("\\\\kvsrv\\kvshare\\new\\deeper"));
  RemoveDirectoryA("\\\\kvsrv\\kvshare\\new\\deeper");
  RemoveDirectoryA("\\\\kvsrv\\kvshare\\new");
  // A share that is not there: only "new" is tried, never the share or the server.
  char missing[] = "\\\\kvsrv\\noshare\\new";
  EXPECT_EQ(-1, CreateFolderPath(missing));
  EXPECT_STREQ("\\\\kvsrv\\noshare\\new", missing);
  EXPECT_FALSE(IsFolder("\\\\kvsrv\\noshare"));
  char server[] = "\\\\kvsrv";
  EXPECT_EQ(-1, CreateFolderPath(server));
}

// Two entries are the same when their long paths agree without regard to case, or when both
// carry a file index and the volume serial and index agree (a mapped drive, a share, a junction
// onto the same folder); paths alone decide where no index could be read (Windows 98).
TEST(FolderIdentity, SamePathOrSameVolumeAndIndex) {
  auto make = [](const char* path, int hasIndex, DWORD serial, DWORD high, DWORD low) {
    PathIdentity identity = {};
    lstrcpyA(identity.LongPath, path);
    identity.HasFileIndex = hasIndex;
    identity.VolumeSerial = serial;
    identity.FileIndexHigh = high;
    identity.FileIndexLow = low;
    return identity;
  };
  struct Case {
    PathIdentity a, b;
    int same;
    const char* why;
  } cases[] = {
      {make("C:\\Medium", 0, 0, 0, 0), make("C:\\Medium", 0, 0, 0, 0), 1, "the same path"},
      {make("C:\\Medium", 0, 0, 0, 0), make("c:\\MEDIUM", 0, 0, 0, 0), 1, "case does not count"},
      {make("C:\\Medium", 0, 0, 0, 0), make("C:\\Medium2", 0, 0, 0, 0), 0, "another folder"},
      {make("C:\\Medium", 1, 7, 0, 42), make("C:\\Medium", 1, 8, 0, 43), 1, "paths agree"},
      {make("C:\\Medium", 1, 7, 0, 42), make("\\\\srv\\c\\Medium", 1, 7, 0, 42), 1, "same index"},
      {make("C:\\Medium", 1, 7, 0, 42), make("D:\\Medium", 1, 8, 0, 42), 0, "other volume"},
      {make("C:\\Medium", 1, 7, 0, 42), make("C:\\Other", 1, 7, 0, 43), 0, "other index"},
      {make("C:\\Medium", 1, 7, 1, 42), make("C:\\Other", 1, 7, 2, 42), 0, "other high index"},
      {make("C:\\Medium", 1, 0, 0, 0), make("C:\\Other", 0, 0, 0, 0), 0, "one index unknown"},
      {make("C:\\Medium", 0, 0, 0, 0), make("C:\\Other", 0, 0, 0, 0), 0, "no index at all"},
      {make("", 0, 0, 0, 0), make("", 0, 0, 0, 0), 0, "nothing known"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameEntry(c.a, c.b), c.same) << c.why;
    EXPECT_EQ(IsSameEntry(c.b, c.a), c.same) << c.why;
  }
}

// Every spelling of an existing folder or file is that entry: forward slashes, a trailing
// separator or ".", "..", another case, the 8.3 form of a long name.
TEST_F(OnDisk, SamePathWhateverTheSpelling) {
  const std::string folder = MakeFolder("Installation Medium");
  const std::string other = MakeFolder("Installation Medium 2");
  std::string slashed = folder;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::string upper = folder;
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  ASSERT_NE(Short(folder), folder);
  const std::string file = folder + "\\README.TXT";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  struct Case {
    std::string a, b;
    int same;
  } cases[] = {
      {folder, folder, 1},
      {folder + "\\", folder, 1},
      {slashed, folder + "\\", 1},
      {folder + "\\.", folder + "\\", 1},
      {other + "\\..\\Installation Medium\\", folder, 1},
      {upper + "\\", folder + "\\", 1},
      {Short(folder) + "\\", folder + "\\", 1},
      {Short(file), slashed + "/readme.txt", 1},
      {other + "\\", folder + "\\", 0},
      {folder + "\\Missing\\", folder + "\\", 0},
      {folder + "\\Missing", folder + "\\missing", 1},  // not there: the full paths decide
      {file, folder, 0},
      {"C:\\", "c:/", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSamePath(c.a.c_str(), c.b.c_str()), c.same) << c.a << " | " << c.b;
  // Windows 98/Me read no file index: the long paths, else the marker, give the same answers.
  for (const Case& c : cases) {
    EXPECT_EQ(IsSamePathOnFamily(c.a.c_str(), c.b.c_str(), 0), c.same) << "98/Me: " << c.a << " | " << c.b;
  }
}

// Which full paths name a volume or a share as a whole: opening one opens the volume, whose
// numbers say nothing about the folder at its root.
TEST(FolderIdentity, VolumeRootsAndShares) {
  struct Case {
    const char* full;
    int root;
  } cases[] = {
      {"M:", 1},
      {"M:\\", 1},
      {"m:/", 1},
      {"M:\\\\", 1},
      {"\\\\?\\M:", 1},
      {"\\\\?\\M:\\", 1},
      {"\\\\?\\M:\\\\", 1},
      {"\\\\.\\M:", 1},
      {"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\", 1},
      {"\\\\.\\PhysicalDrive0", 1},
      {"\\\\srv", 1},
      {"\\\\srv\\share", 1},
      {"\\\\srv\\share\\", 1},
      {"//srv/share/", 1},
      {"\\\\?\\UNC\\srv\\share", 1},
      {"\\\\?\\UNC\\srv\\share\\", 1},
      {"M:\\Medium", 0},
      {"M:\\Medium\\", 0},
      {"\\\\?\\M:\\Medium", 0},
      {"\\\\srv\\share\\dir", 0},
      {"\\\\?\\UNC\\srv\\share\\dir", 0},
      {"Medium", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesVolumeRoot(c.full), c.root) << c.full;
}

// A file index is trusted only on the NT family, for an entry below a volume's root, on a drive
// of this machine: a network server may give every file the same number, or none.
TEST(FolderIdentity, FileIndexTrustedOnLocalDrivesOfNtOnly) {
  struct Case {
    int nt, root;
    UINT driveType;
    int trusted;
  } cases[] = {
      {1, 0, DRIVE_FIXED, 1},        {1, 0, DRIVE_REMOVABLE, 1}, {1, 0, DRIVE_CDROM, 1},
      {1, 0, DRIVE_RAMDISK, 1},      {1, 0, DRIVE_REMOTE, 0},    {1, 0, DRIVE_UNKNOWN, 0},
      {1, 0, DRIVE_NO_ROOT_DIR, 0},  {1, 1, DRIVE_FIXED, 0},     {0, 0, DRIVE_FIXED, 0},
      {0, 1, DRIVE_REMOTE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanTrustFileIndex(c.nt, c.root, c.driveType), c.trusted) << c.nt << c.root << " type " << c.driveType;
  }
}

// Drive K: is a second name of the share \\kvsrv\kvshare's folder (path_fixtures.sh), as a
// substituted or mapped drive is. Where no trusted file index tells (Windows 98/Me, the
// share, the drive's root) the marker does; it is gone again afterwards and nothing else in
// either folder changes.
TEST_F(OnDisk, MarkerTellsWhereNoFileIndexDoes) {
  if (!IsFolder("\\\\kvsrv\\kvshare\\dir") || !IsFolder("K:\\dir")) GTEST_SKIP() << "no drive K: onto \\\\kvsrv\\kvshare";
  char current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current), 0u);
  const std::string share = std::string(current) + "\\kvshare";  // its own path, through Z:
  const std::string unc = "\\\\kvsrv\\kvshare";
  struct Case {
    std::string target, existing;
    int nt, same;
  } cases[] = {
      {"K:\\", share + "\\", 1, 1},
      {"\\\\?\\K:\\", share + "\\", 1, 1},
      {"k:\\.\\", share + "\\", 1, 1},
      {"K:\\", unc + "\\", 1, 1},
      {unc + "\\dir\\", share + "\\dir\\", 1, 1},
      {"K:\\", share + "\\", 0, 1},
      {"K:\\dir\\", share + "\\dir\\", 0, 1},
      {"K:\\dir\\", unc + "\\dir\\", 0, 1},
      {"K:\\dir\\README.TXT", share + "\\dir\\readme.txt", 0, 1},
      {"\\\\?\\K:\\README.TXT", share + "\\README.TXT", 1, 1},
      {"K:\\", share + "\\dir\\", 1, 0},
      {"K:\\dir\\", share + "\\", 0, 0},
      {"K:\\dir\\README.TXT", share + "\\dir\\OTHER.TXT", 0, 0},
      {"K:\\README.TXT", share + "\\dir\\README.TXT", 0, 0},
      {"K:\\missing\\", share + "\\", 0, 0},  // no marker can be made there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSamePathOnFamily(c.target.c_str(), c.existing.c_str(), c.nt), c.same)
        << (c.nt ? "NT: " : "98/Me: ") << c.target << " | " << c.existing;
  }
  for (const std::string& folder : {share, share + "\\dir"}) {
    WIN32_FIND_DATAA record;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &record);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::string names;
    do {
      names += std::string(record.cFileName) + " ";
    } while (FindNextFileA(search, &record));
    FindClose(search);
    EXPECT_EQ(names.find("KV"), std::string::npos) << folder << ": " << names;
  }
  EXPECT_FALSE(IsFolder(share + "\\missing"));
}

// The same folder through another drive (Wine's Z:, the Unix root, onto the prefix's drive_c)
// shares no text with its C: path: only the volume serial and file index tell.
TEST_F(OnDisk, SamePathThroughAnotherDrive) {
  const char* prefix = getenv("WINEPREFIX");
  if (!prefix || root_.compare(0, 3, "C:\\") != 0) GTEST_SKIP() << "no Unix path of drive C:";
  std::string throughZ = std::string("Z:") + prefix + "/drive_c" + root_.substr(2);
  for (char& c : throughZ)
    if (c == '/') c = '\\';
  if (!IsFolder(throughZ)) GTEST_SKIP() << throughZ << " is not the folder";
  const std::string folder = MakeFolder("Medium");
  EXPECT_EQ(IsSamePath((throughZ + "\\Medium\\").c_str(), (folder + "\\").c_str()), 1);
  EXPECT_EQ(IsSamePath((throughZ + "\\Medium\\").c_str(), (root_ + "\\").c_str()), 0);
}

TEST(CenterWindow, HalvesTheFreeSpace) {
  struct Case {
    int screenW, screenH, windowW, windowH, x, y;
  } cases[] = {{1024, 768, 200, 100, 412, 334},
               {1024, 768, 201, 101, 411, 333},
               {640, 480, 700, 500, -30, -10},  // larger than the screen: negative
               {640, 480, 641, 481, 0, 0}};     // -1 / 2 truncates toward zero
  for (const Case& c : cases) {
    int x, y;
    CenterPosition(c.screenW, c.screenH, c.windowW, c.windowH, &x, &y);
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
  }
}

TEST(CenterWindow, MovesARealWindow) {
  HWND window = CreateWindowExA(0, "STATIC", "kv", WS_POPUP, 5, 7, 200, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) GTEST_SKIP() << "no display for a window";
  CenterWindow(window);
  RECT rect;
  GetWindowRect(window, &rect);
  int x, y;
  CenterPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 200, 100, &x, &y);
  EXPECT_EQ(x, rect.left);
  EXPECT_EQ(y, rect.top);
  EXPECT_EQ(200, rect.right - rect.left);
  if (GetSystemMetrics(SM_CXSCREEN) == 1024 && GetSystemMetrics(SM_CYSCREEN) == 768) {
    EXPECT_EQ(412, rect.left);
    EXPECT_EQ(334, rect.top);
  }
  DestroyWindow(window);
}

}  // namespace
