// The handover's pieces under wine: the version-record scan, file versions, the carried stub,
// exclusive opens against a file held by another process, the stub file written, and the
// registry trees.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup/base/file_waits.h"
#include "setup/base/file_version.h"
#include "setup/base/registry.h"
#include "setup/driver/handover.h"
#include "setup/driver/shell_registrations.h"
#include "setup/driver/stub_file.h"
#include "setup/setup_context.h"
#include "tests/win32/kvshlstb/stub_test_support.h"

using namespace stubtest;

namespace {

// Binary mode keeps every byte as stored, so the comparisons below cover exact sizes as well as
// content. A file that cannot be opened gives an empty vector, not an error.
std::vector<BYTE> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement. The file is therefore complete,
// and this process holds no handle on it, before a test opens it with share mode 0. An existing
// file is truncated first.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// ---- FindFixedFileInfo ----

// A 52-byte record: the signature, then the version halves given; the rest zero.
std::string Record(WORD fileMajor, WORD fileMinor, WORD fileBuild, WORD fileRevision, WORD productMajor = 1,
                   WORD productMinor = 0) {
  VS_FIXEDFILEINFO info = {};
  info.dwSignature = 0xFEEF04BD;
  info.dwStrucVersion = 0x00010000;
  // MAKELONG takes the low word first, so the minor part comes before the major one: file version
  // 4.1 becomes 0x00040001.
  info.dwFileVersionMS = MAKELONG(fileMinor, fileMajor);
  info.dwFileVersionLS = MAKELONG(fileRevision, fileBuild);
  info.dwProductVersionMS = MAKELONG(productMinor, productMajor);
  // The length is given explicitly because the record holds zero bytes; building the string from a
  // plain char pointer would stop at the first of them.
  return std::string(reinterpret_cast<const char*>(&info), sizeof info);
}

TEST(FindFixedFileInfo, TakesTheFirstPlausibleRecord) {
  // The signature in little-endian order, as it lies in memory. In the case that uses it, 60 bytes
  // of 0xFF follow, so each version part read behind it is 65535 and the scan has to go on to the
  // real record.
  const std::string chance = "\xBD\x04\xEF\xFE";  // the signature bytes without a record behind
  struct Case {
    const char* name;
    std::string bytes;
    int found;
    DWORD fileVersionMS;  // of the record found
  };
  // Where one record is passed over and another taken, their versions differ, so fileVersionMS
  // shows which one was chosen. With 4.21 followed by 4.1, for example, the result must be
  // 0x00040001 and not 0x00040015.
  const Case cases[] = {
      {"fewer than 52 bytes", Record(4, 1, 0, 0).substr(0, 51), 0, 0},
      {"a record at the start", Record(4, 1, 0, 0) + "tail", 1, MAKELONG(1, 4)},
      {"at an odd offset after other bytes", "abc" + Record(4, 2, 0, 0), 1, MAKELONG(2, 4)},
      {"a file version part above 20 is passed over", Record(4, 21, 0, 0) + Record(4, 1, 0, 0), 1, MAKELONG(1, 4)},
      {"a build part above 20 is passed over", Record(4, 1, 300, 0) + Record(4, 3, 0, 0), 1, MAKELONG(3, 4)},
      {"a product version part above 20 is passed over", Record(4, 1, 0, 0, 21) + Record(4, 4, 0, 0), 1,
       MAKELONG(4, 4)},
      {"signature bytes in other data, then the record", chance + std::string(60, '\xFF') + Record(4, 1, 0, 0), 1,
       MAKELONG(1, 4)},
      {"parts of exactly 20 are plausible", Record(20, 20, 20, 20, 20, 20), 1, MAKELONG(20, 20)},
      {"only implausible records", Record(4, 1, 0, 21) + Record(99, 0, 0, 0), 0, 0},
      {"a record cut short at the end", std::string(10, 'x') + Record(4, 1, 0, 0).substr(0, 51), 0, 0},
      {"a record ending at the last byte", std::string(10, 'x') + Record(4, 5, 0, 0), 1, MAKELONG(5, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VS_FIXEDFILEINFO record = {};
    // The 20 is the highest value a version part may have. The size leaves out the NUL that
    // std::string keeps behind its data; counting it would turn the 51-byte cases into 52 readable
    // bytes.
    EXPECT_EQ(FindFixedFileInfo(reinterpret_cast<const BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()), 20,
                                &record),
              c.found);
    // The record is compared only after a hit; what it holds after a miss is not part of this
    // test.
    if (c.found) {
      EXPECT_EQ(record.dwFileVersionMS, c.fileVersionMS);
    }
  }
}

// ---- the carried stub and file versions ----

TEST(StubResource, IsTheBuiltDllAndCarriesVersion4100) {
  ::Setup.Instance = GetModuleHandleA(nullptr);
  // StubData and StubSize are read right below, so a failed load has to end the test here.
  ASSERT_EQ(LoadStubResource(), 1);
  const std::vector<BYTE> built = ReadBytes(ProgramFolder() + "KVSHLSTB.DLL");
  // Comparing whole vectors checks the length and the content at once, against the DLL that lies
  // beside the test program.
  EXPECT_EQ(std::vector<BYTE>(::Setup.StubData, ::Setup.StubData + ::Setup.StubSize), built);
  VS_FIXEDFILEINFO record;
  // The scan runs over the raw bytes of the DLL, with no version API involved, and must meet the
  // real record before anything else that looks plausible.
  ASSERT_EQ(FindFixedFileInfo(::Setup.StubData, ::Setup.StubSize, 20, &record), 1);
  EXPECT_EQ(record.dwFileVersionMS, DWORD(MAKELONG(1, 4)));
  EXPECT_EQ(record.dwFileVersionLS, 0u);
}

TEST(GetFileVersion, ReadsTheFixedFileVersion) {
  const std::string folder = MakeFolder("version", "files");
  WriteBytes(folder + "plain.txt", "no version information here");
  struct Case {
    std::string path;
    int result;
    DWORD mostSignificant, leastSignificant;
  };
  const Case cases[] = {
      {ProgramFolder() + "KVSHLSTB.DLL", 1, MAKELONG(1, 4), 0},
      {folder + "plain.txt", 0, 0, 0},
      {folder + "missing.dll", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // 7 is none of the expected values, so the two failing files also prove that both outputs are
    // set to zero and not left as they were.
    DWORD most = 7, least = 7;
    EXPECT_EQ(GetFileVersion(c.path.c_str(), &most, &least), c.result);
    EXPECT_EQ(most, c.mostSignificant);
    EXPECT_EQ(least, c.leastSignificant);
  }
}

// ---- exclusive opens, against another process ----

// kvholdfiles.exe holding files with share mode 0 until the test ends.
class Holder {
 public:
  explicit Holder(const std::string& files) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string ready = std::string(temp) + "kvholdfiles.ready";
    // A ready file left by an earlier run would end the wait below before the new process holds
    // anything.
    DeleteFileA(ready.c_str());
    std::string command = "\"";
    // The program path and the ready path are quoted here because they may contain spaces. The
    // caller quotes each path in files itself and separates them with spaces.
    command += ProgramFolder() + "kvholdfiles.exe\" -1 \"" + ready + "\" " + files;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // If the process cannot be started, process_ stays zeroed and the destructor has nothing to
    // end. The test then fails on its expectation of a busy file.
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      return;
    }
    CloseHandle(process_.hThread);
    // The ready file is the sign that the files are held. It is polled up to 200 times at 25 ms,
    // about 5 seconds, after which the constructor returns anyway.
    for (int i = 0; i < 200 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(25);
  }
  ~Holder() {
    if (!process_.hProcess) return;
    TerminateProcess(process_.hProcess, 0);
    // TerminateProcess only starts the ending. The files are released when the process is really
    // gone, and code after a Holder's scope relies on that, such as the deletion of kvcab3.dll in
    // the FindFileInUse test.
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
  }
  // A copy would terminate the same process and close the same handle a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  PROCESS_INFORMATION process_ = {};
};

TEST(CanOpenExclusive, FreeEmptyBusyAndMissing) {
  const std::string folder = MakeFolder("exclusive", "files");
  WriteBytes(folder + "free.dll", "free");
  WriteBytes(folder + "held.dll", "held");
  Holder holder("\"" + folder + "held.dll\"");
  // No path, null or empty, counts as free, which lets a caller leave a file out; the first
  // WaitForFilesFree call below does so with its second argument.
  EXPECT_EQ(CanOpenExclusive(nullptr), 1);
  EXPECT_EQ(CanOpenExclusive(""), 1);
  EXPECT_EQ(CanOpenExclusive((folder + "free.dll").c_str()), 1);
  EXPECT_EQ(CanOpenExclusive((folder + "held.dll").c_str()), 0);
  // A path that names no file gives 0 just as a busy one does, unlike the empty path above.
  EXPECT_EQ(CanOpenExclusive((folder + "missing.dll").c_str()), 0);

  // The wait gives 1 at once when both are free, 0 after its time when one stays busy.
  DWORD start = GetTickCount();
  EXPECT_EQ(WaitForFilesFree(300, (folder + "free.dll").c_str(), ""), 1);
  // Subtracting unsigned tick counts gives the right span even when the counter wraps to zero in
  // between.
  EXPECT_LT(GetTickCount() - start, 300u);
  start = GetTickCount();
  EXPECT_EQ(WaitForFilesFree(300, (folder + "free.dll").c_str(), (folder + "held.dll").c_str()), 0);
  EXPECT_GE(GetTickCount() - start, 300u);
}

TEST(FindFileInUse, NamesTheFirstBusyFileInListOrder) {
  const std::string folder = MakeFolder("inuse", "Kavrin");
  // The folder ends with its separator, so a list entry can be appended to it directly.
  lstrcpyA(::Setup.InstallFolder, folder.c_str());
  // An empty string ends the list. With every listed file present and free, the results below
  // depend only on which ones are held.
  for (int i = 0; InUseFileList[i][0]; ++i) WriteBytes(folder + InUseFileList[i], "x");
  EXPECT_EQ(FindFileInUse(), -1);
  {
    // The files are named in the reverse of list order, so the 3 below shows that the list decides
    // and not the order in which they were opened.
    Holder holder("\"" + folder + "kvshlex1.dll\" \"" + folder + "kvcab3.dll\"");
    EXPECT_EQ(FindFileInUse(), 3);  // kvcab3.dll, before kvshlex1.dll
  }
  // A listed file that is not there is not in use.
  DeleteFileA((folder + "kvcab3.dll").c_str());
  Holder holder("\"" + folder + "kvshlex1.dll\"");
  // Index 3 is now missing and is skipped, so the answer moves on to 4. CanOpenExclusive alone
  // would give 0 for the missing file, the same as for a busy one.
  EXPECT_EQ(FindFileInUse(), 4);
}

// ---- the stub file ----

TEST(WriteStubFile, WritesTheCarriedBytesWithTheSetupTime) {
  ::Setup.Instance = GetModuleHandleA(nullptr);
  ASSERT_EQ(LoadStubResource(), 1);
  const std::string folder = MakeFolder("write", "Kavrin");
  lstrcpyA(::Setup.InstallFolder, folder.c_str());
  // The third field is the day of the week, which SystemTimeToFileTime ignores; the time is 15
  // June 2004, 12:34:56.
  SYSTEMTIME when = {2004, 6, 0, 15, 12, 34, 56, 0};
  SystemTimeToFileTime(&when, &::Setup.SetupTime);
  WriteBytes(folder + "KVSHLSTB.DLL", std::string(20000, 'o'));  // an old, longer file: truncated

  ASSERT_EQ(WriteStubFile(), 1);
  // The times first: reading the bytes would move the last-access time.
  HANDLE file =
      CreateFileA((folder + "KVSHLSTB.DLL").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  CloseHandle(file);
  EXPECT_EQ(CompareFileTime(&written, &::Setup.SetupTime), 0);
  EXPECT_EQ(CompareFileTime(&accessed, &::Setup.SetupTime), 0);
  EXPECT_EQ(CompareFileTime(&created, &::Setup.SetupTime), 0);
  // Equality with the built DLL also shows that nothing of the 20000 old bytes is left behind the
  // new end.
  EXPECT_EQ(ReadBytes(folder + "KVSHLSTB.DLL"), ReadBytes(ProgramFolder() + "KVSHLSTB.DLL"));

  // A stub that another process holds cannot be written.
  Holder holder("\"" + folder + "KVSHLSTB.DLL\"");
  // The holder shares nothing, so the open for writing fails and the function reports 0.
  EXPECT_EQ(WriteStubFile(), 0);
}

// ---- registry trees ----

constexpr char kTestRoot[] = "Software\\KavrinStubTest";

void CreateKey(HKEY root, const std::string& path) {
  HKEY key;
  // RegCreateKeyA also makes the missing keys on the way, so one call builds a whole branch. A
  // failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
  ASSERT_EQ(RegCreateKeyA(root, path.c_str(), &key), ERROR_SUCCESS) << path;
  RegSetValueA(key, nullptr, REG_SZ, "value", 5);
  RegCloseKey(key);
}

bool KeyExists(HKEY root, const std::string& path) {
  HKEY key;
  // A key that exists but may not be read would also count as absent. DenyDeletion therefore
  // leaves KEY_READ allowed on the key it locks.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A key whose own access list denies everyone deleting it (and opening it with full access).
void DenyDeletion(HKEY root, const std::string& path) {
  HKEY key;
  // Full access has to be obtained before the new list is set, since afterwards this open would be
  // refused.
  ASSERT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  BYTE aclBytes[256];
  ACL* acl = reinterpret_cast<ACL*>(aclBytes);
  InitializeAcl(acl, sizeof aclBytes, ACL_REVISION);
  // Entries are evaluated in order, so the denial goes first. The allowance after it leaves
  // reading for KeyExists and WRITE_DAC for AllowDeletion, which undoes the lock.
  AddAccessDeniedAce(acl, ACL_REVISION, DELETE, everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | WRITE_DAC, everyone);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // The descriptor keeps a pointer to the list and does not copy it, so aclBytes must stay alive
  // until RegSetKeySecurity has run.
  SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
  RegCloseKey(key);
  FreeSid(everyone);
}

TEST(DeleteRegistryTree, DeletesFromTheDeepestKeyUp) {
  const std::string tree = std::string(kTestRoot) + "\\deep";
  // Windows NT refuses to delete a key that still has subkeys. The branches differ in depth and
  // have siblings, so both descending and moving on to the next key are needed.
  CreateKey(HKEY_CURRENT_USER, tree + "\\a\\b\\c");
  CreateKey(HKEY_CURRENT_USER, tree + "\\a\\b2");
  CreateKey(HKEY_CURRENT_USER, tree + "\\z");
  CreateKey(HKEY_CURRENT_USER, std::string(kTestRoot) + "\\neighbour");
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, tree.c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, tree));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, std::string(kTestRoot) + "\\neighbour"));
  // A tree that is already gone is reported as ERROR_FILE_NOT_FOUND, not as success.
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, tree.c_str()), ERROR_FILE_NOT_FOUND);
  RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kTestRoot) + "\\neighbour").c_str());
}

// Gives the key back to everyone (a null access list) so that it can be deleted again.
void AllowDeletion(HKEY root, const std::string& path) {
  HKEY key;
  // Only WRITE_DAC is asked for, because full access includes the denied DELETE right. A key that
  // is not there is passed over silently, which is the usual case at the start of the test.
  if (RegOpenKeyExA(root, path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // A list marked present but null grants everyone full access; an empty list would refuse
  // everyone.
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
  RegCloseKey(key);
}

TEST(DeleteRegistryTree, AKeyThatCannotBeDeletedStopsTheRest) {
  const std::string tree = std::string(kTestRoot) + "\\stuck";
  AllowDeletion(HKEY_CURRENT_USER, tree + "\\b\\locked");  // left by an earlier run that failed
  // The result is ignored, since normally there is no tree left to delete.
  DeleteRegistryTree(HKEY_CURRENT_USER, tree.c_str());
  // The keys a, b and c put one neighbour on each side of the stuck key; the expectations below
  // rely on their being taken in that order.
  CreateKey(HKEY_CURRENT_USER, tree + "\\a");
  CreateKey(HKEY_CURRENT_USER, tree + "\\b\\locked");
  CreateKey(HKEY_CURRENT_USER, tree + "\\c");
  DenyDeletion(HKEY_CURRENT_USER, tree + "\\b\\locked");
  EXPECT_NE(DeleteRegistryTree(HKEY_CURRENT_USER, tree.c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, tree + "\\a"));  // before the stuck key: gone
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, tree + "\\b\\locked"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, tree + "\\c"));  // after it: left in place
  AllowDeletion(HKEY_CURRENT_USER, tree + "\\b\\locked");
  EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, tree.c_str()), ERROR_SUCCESS);
}

// The mark is written as one byte; the Windows NT family (and Wine) then stores it with the NUL
// that follows the byte in memory, so only its type and text are held here.
TEST(WriteTurnOffMark, WritesShlExtZero) {
  WriteTurnOffMark();
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessaly\\Kavrin\\fm", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The filler makes sure that the text compared below comes from the query.
  char data[8] = "xxxxxxx";
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(key, "shlExt", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(data, "0");
  RegDeleteValueA(key, "shlExt");
  RegCloseKey(key);
}

// The same key as the last entry of trees in the final test, which names its handler through this
// constant.
constexpr char kZipInfoTip[] = ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}";

// The ".ZIP" info-tip handler's default value: the class that handles it.
void SetInfoTipHandler(const char* classId) {
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, kZipInfoTip, REG_SZ, classId, lstrlenA(classId)), ERROR_SUCCESS);
}

// The ".ZIP" info-tip handler is the product's only while it names one of the product's
// classes: another program's, or one without a class, stays with its subkeys.
TEST(RemoveShellExtensionRegistrations, KeepsAnotherProgramsInfoTipHandler) {
  // Another class, no class at all, and one of the product's classes with a trailing space: the
  // last shows that the whole text must match, not just its beginning.
  for (const char* classId :
       {"{5c0a3b2e-1f4d-4e6a-9b7c-8d2e1f0a3b4c}", "", "{e0d79304-84be-11ce-9641-444553540000} "}) {
    CreateKey(HKEY_CLASSES_ROOT, std::string(kZipInfoTip) + "\\Deeper");
    SetInfoTipHandler(classId);
    RemoveShellExtensionRegistrations();
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string(kZipInfoTip) + "\\Deeper")) << '"' << classId << '"';
    // Removed after each round, so the next class starts from a new key.
    DeleteRegistryTree(HKEY_CLASSES_ROOT, kZipInfoTip);
  }
}

TEST(RemoveShellExtensionRegistrations, DeletesTheSixteenTreesAndNothingBeside) {
  const char* const trees[] = {
      "CLSID\\{e0d79304-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79305-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79306-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79307-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79300-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79301-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79302-84be-11ce-9641-444553540000}",
      "CLSID\\{e0d79303-84be-11ce-9641-444553540000}",
      "Kavrin\\shellex\\DropHandler",
      "Directory\\shellex\\DragDropHandlers\\Kavrin",
      "Drive\\shellex\\DragDropHandlers\\Kavrin",
      "Folder\\shellex\\DragDropHandlers\\Kavrin",
      "*\\shellex\\ContextMenuHandlers\\Kavrin",
      "Folder\\shellex\\ContextMenuHandlers\\Kavrin",
      "Directory\\shellex\\ContextMenuHandlers\\Kavrin",
      ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}",
  };
  // Near misses: the next class number, another handler under the same parent, a name that merely
  // begins with Kavrin, and an interface id that differs in its last digit.
  const char* const neighbours[] = {
      "CLSID\\{e0d79308-84be-11ce-9641-444553540000}",
      "Kavrin\\shellex\\OtherHandler",
      "Folder\\shellex\\ContextMenuHandlers\\KavrinOther",
      ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000047}",
  };
  // Two further levels under each tree make a plain deletion of the top key insufficient.
  for (const char* tree : trees) CreateKey(HKEY_CLASSES_ROOT, std::string(tree) + "\\InProcServer32\\Deeper");
  for (const char* neighbour : neighbours) CreateKey(HKEY_CLASSES_ROOT, neighbour);
  // Without a product class here the info-tip tree would be kept and the check below would fail.
  // The capitals show that the comparison ignores case.
  SetInfoTipHandler("{E0D79306-84BE-11CE-9641-444553540000}");  // the product's, in capitals

  RemoveShellExtensionRegistrations();
  for (const char* tree : trees) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, tree)) << tree;
  for (const char* neighbour : neighbours) {
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, neighbour)) << neighbour;
    DeleteRegistryTree(HKEY_CLASSES_ROOT, neighbour);
  }
  RemoveShellExtensionRegistrations();  // with nothing left to delete
}

}  // namespace
