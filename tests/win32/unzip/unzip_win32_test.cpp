// The engine through its win32 seam, under wine: what the platform decides. Message boxes are
// real; a timer on the test's thread reads and closes each one.
#include <windows.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "setup/codec/crc32.h"
#include "setup/setup_context.h"
#include "setup/driver/run_extraction.h"
#include "setup/driver/sequence.h"
#include "setup/unzip/unzip.h"
#include "setup/unzip/unzip_state.h"

namespace {

// ---- archives made byte by byte: stored members, their central directory, the end record ----

constexpr uint16_t DOS_TIME = (10 << 11) | (20 << 5) | (30 / 2);     // 10:20:30
constexpr uint16_t DOS_DATE = ((2004 - 1980) << 9) | (6 << 5) | 15;  // 2004-06-15

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// One stored member: a local header with its name and data, and its central header.
void AddStored(std::string& locals, std::string& central, const std::string& name, const std::string& data) {
  uint32_t crc = ~UpdateCrc32(0xFFFFFFFF, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string fields;
  PutLe(fields, 20, 2);
  PutLe(fields, 0, 2);  // flags
  PutLe(fields, 0, 2);  // stored
  PutLe(fields, DOS_TIME, 2);
  PutLe(fields, DOS_DATE, 2);
  PutLe(fields, crc, 4);
  PutLe(fields, uint32_t(data.size()), 4);
  PutLe(fields, uint32_t(data.size()), 4);
  PutLe(fields, uint32_t(name.size()), 2);
  PutLe(fields, 0, 2);  // extra field
  locals += std::string("PK\3\4") + fields + name + data;
  central += std::string("PK\1\2") + "\x14\x00" + fields + std::string(14, '\0') + name;
}

std::string StoredArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string locals, central;
  for (const auto& [name, data] : members) AddStored(locals, central, name, data);
  std::string end = "PK\5\6";
  PutLe(end, 0, 4);
  PutLe(end, uint32_t(members.size()), 2);
  PutLe(end, uint32_t(members.size()), 2);
  PutLe(end, uint32_t(central.size()), 4);
  PutLe(end, uint32_t(locals.size()), 4);
  PutLe(end, 0, 2);
  return locals + central + end;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

FILETIME LastWriteTime(const std::string& path) {
  FILETIME time = {};
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    GetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
  }
  return time;
}

// ---- the owner window and the message boxes ----

// What the owner window was sent, and what the boxes said.
struct OwnerLog {
  std::vector<std::string> SetFiles;  // lParam texts of WM_SETUP_SETFILE
  int Reports = 0;                    // WM_SETUP_PROGRESS received
  int CancelAtReport = 0;             // post WM_APP at this report; its handler sets CancelRequested
  std::vector<std::string> Boxes;     // texts of the message boxes, in order
  std::vector<bool> BoxOwned;         // each box was owned by the owner window
  std::vector<std::string> BoxCaptions;
};
OwnerLog Log;
HWND Owner;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETUP_SETFILE: Log.SetFiles.push_back(reinterpret_cast<const char*>(lParam)); return 0;
    case WM_SETUP_PROGRESS:
      if (++Log.Reports == Log.CancelAtReport) PostMessageA(window, WM_APP, 0, 0);
      return 0;
    case WM_APP:  // what the progress window's Cancel button does, through the queue
      ::Setup.CancelRequested = 1;
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Runs in the box's modal loop: records its text, owner and caption, and presses OK.
void CALLBACK CloseBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;
  char text[1100] = {}, caption[100] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  GetWindowTextA(box, caption, sizeof caption);
  Log.Boxes.push_back(text);
  Log.BoxOwned.push_back(GetWindow(box, GW_OWNER) == Owner);
  Log.BoxCaptions.push_back(caption);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

class UnzipWin32Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = OwnerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "UnzipTestOwner";
    RegisterClassA(&windowClass);
    Owner = CreateWindowA("UnzipTestOwner", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
  }
  void SetUp() override {
    Log = OwnerLog();
    ::Setup.CancelRequested = 0;
    UnzipUseCancelFlag(&::Setup.CancelRequested);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "unzipw32-" + std::to_string(GetCurrentProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder.c_str(), nullptr);
    target = folder + "\\out";
    CreateDirectoryA(target.c_str(), nullptr);
    timer = SetTimer(nullptr, 0, 50, CloseBox);
  }
  void TearDown() override {
    KillTimer(nullptr, timer);
    std::string command = "cmd /c rmdir /s /q \"" + folder + "\"";
    WinExec(command.c_str(), SW_HIDE);
  }
  UnzipRequest Request(const std::string& archive) {
    UnzipRequest request = {};
    request.ArchivePath = archive.c_str();
    request.TargetFolder = target.c_str();
    request.OwnerWindow = Owner;
    return request;
  }
  std::string folder, target;
  UINT_PTR timer = 0;
};

TEST_F(UnzipWin32Test, EngineTextsAgreeWithTheStringTable) {
  for (const UnzipMessageText* entry = UnzipMessageTexts; entry->Id != 0; ++entry) {
    char loaded[600] = {};
    LoadStringA(GetModuleHandleA(nullptr), entry->Id, loaded, sizeof loaded);
    EXPECT_STREQ(loaded, entry->Text) << entry->Id;
  }
}

TEST_F(UnzipWin32Test, OemNameBecomesTheAnsiNameOnDisk) {
  // Stored "dir/f\x81r.txt": in the OEM set 0x81 is u with diaeresis (code page 437, 0xFC in
  // the ANSI set 1252). The progress window is told the stored form.
  const std::string stored = "f\x81r.txt";
  std::string ansi = stored;
  OemToCharA(ansi.data(), ansi.data());
  if (GetOEMCP() == 437 && GetACP() == 1252) {
    EXPECT_EQ(ansi, "f\xFCr.txt");
  }
  std::string archive = folder + "\\oem.zip";
  WriteBytes(archive, StoredArchive({{"dir/" + stored, "umlaut"}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(ReadBytes(target + "\\" + ansi), "umlaut");
  EXPECT_EQ(Log.SetFiles, std::vector<std::string>{stored});
}

TEST_F(UnzipWin32Test, FileTimesComeFromTheDosTimeInLocalTime) {
  std::string archive = folder + "\\time.zip";
  WriteBytes(archive, StoredArchive({{"timed.txt", "t"}, {"empty.txt", ""}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, 0);
  for (const char* name : {"timed.txt", "empty.txt"}) {
    FILETIME utc = LastWriteTime(target + "\\" + name), local;
    FileTimeToLocalFileTime(&utc, &local);
    SYSTEMTIME shown;
    FileTimeToSystemTime(&local, &shown);
    EXPECT_EQ(shown.wYear, 2004);
    EXPECT_EQ(shown.wMonth, 6);
    EXPECT_EQ(shown.wDay, 15);
    EXPECT_EQ(shown.wHour, 10);
    EXPECT_EQ(shown.wMinute, 20);
    EXPECT_EQ(shown.wSecond, 30);
    // The local time was turned into UTC with the zone's bias in force now (as Windows does),
    // which the test's zone makes nonzero.
    TIME_ZONE_INFORMATION zone;
    DWORD kind = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    EXPECT_NE(bias, 0) << "the test's zone is UTC";
    SYSTEMTIME universal;
    FileTimeToSystemTime(&utc, &universal);
    EXPECT_EQ(universal.wHour * 60 + universal.wMinute, 10 * 60 + 20 + bias) << name;
  }
}

TEST_F(UnzipWin32Test, AFileThatCannotBeCreatedIs1030) {
  // As root, wine does not enforce the read-only attribute for writes; a file held open without
  // sharing (here by the test itself) cannot be created over either, on Windows as under wine.
  std::string locked = target + "\\locked.dll";
  WriteBytes(locked, "original");
  HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::string archive = folder + "\\locked.zip";
  WriteBytes(archive, StoredArchive({{"first.txt", "1"}, {"locked.dll", "replacement"}, {"after.txt", "2"}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  CloseHandle(holder);
  EXPECT_EQ(request.Result, UNZIP_FAILED);
  EXPECT_EQ(Log.Boxes, std::vector<std::string>{"Can't create output file: " + locked});
  EXPECT_EQ(Log.BoxOwned, std::vector<bool>{true});
  EXPECT_EQ(Log.BoxCaptions, std::vector<std::string>{"Error"});  // the system's default caption
  EXPECT_EQ(ReadBytes(locked), "original");
  EXPECT_EQ(ReadBytes(target + "\\first.txt"), "1");
  EXPECT_FALSE(Exists(target + "\\after.txt"));
}

TEST_F(UnzipWin32Test, AReadOnlyTargetFileIs1030) {
  // Needs wine run by an unprivileged user: as root, wine does not enforce the read-only
  // attribute for writes (unprivileged_run.sh runs this case as user nobody).
  std::string readOnly = target + "\\readonly.txt";
  WriteBytes(readOnly, "original");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE probe = CreateFileA(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(GetEnvironmentVariableA("UNZIP_TEST_UNPRIVILEGED", nullptr, 0), 0u) << "run unprivileged, yet writable";
    GTEST_SKIP() << "the read-only attribute is not enforced here (wine run as root)";
  }
  std::string archive = folder + "\\readonly.zip";
  WriteBytes(archive, StoredArchive({{"readonly.txt", "replacement"}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, UNZIP_FAILED);
  EXPECT_EQ(Log.Boxes, std::vector<std::string>{"Can't create output file: " + readOnly});
  EXPECT_EQ(ReadBytes(readOnly), "original");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(UnzipWin32Test, MembersGoToFilesOfTheirOwnNotThroughHardLinks) {
  // A plain file at a member's name is overwritten as ever; a hard link at another's, whose
  // other name lies outside the target, is replaced: that other file keeps its bytes.
  const std::string victim = folder + "\\victim.txt";
  WriteBytes(victim, "outside the target");
  WriteBytes(target + "\\plain.txt", "an older and longer file");
  ASSERT_TRUE(CreateHardLinkA((target + "\\linked.txt").c_str(), victim.c_str(), nullptr));
  std::string archive = folder + "\\links.zip";
  WriteBytes(archive, StoredArchive({{"plain.txt", "new"}, {"linked.txt", "payload"}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, 0);
  EXPECT_TRUE(Log.Boxes.empty());
  EXPECT_EQ(ReadBytes(target + "\\plain.txt"), "new");
  EXPECT_EQ(ReadBytes(target + "\\linked.txt"), "payload");
  EXPECT_EQ(ReadBytes(victim), "outside the target");
}

TEST_F(UnzipWin32Test, AnArchivePathWithoutADotGetsZip) {
  std::string archive = folder + "\\payload";
  WriteBytes(archive + ".ZIP", StoredArchive({{"a.txt", "a"}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, 0);
  EXPECT_EQ(ReadBytes(target + "\\a.txt"), "a");
  // A missing one is named as opened, in the OEM set.
  std::string missing = folder + "\\missing";
  request = Request(missing);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, UNZIP_FAILED);
  EXPECT_EQ(Log.Boxes, std::vector<std::string>{"Can't open input file: " + missing + ".ZIP"});
}

TEST_F(UnzipWin32Test, CancelThroughTheQueueDeletesThePartialFile) {
  // The second report (during the member's second refill) posts the cancel; the engine drains
  // the queue after that report, finds CancelRequested and gives up the member.
  Log.CancelAtReport = 3;
  std::string archive = folder + "\\cancel.zip";
  WriteBytes(archive, StoredArchive({{"big.bin", std::string(100000, 'b')}}));
  UnzipRequest request = Request(archive);
  ASSERT_EQ(UnzipArchive(request), 1);
  EXPECT_EQ(request.Result, UNZIP_CANCELLED);
  EXPECT_EQ(Log.Reports, 3);
  EXPECT_TRUE(Log.Boxes.empty());
  EXPECT_FALSE(Exists(target + "\\big.bin"));
}

TEST_F(UnzipWin32Test, RunExtractionInstallsTheDemoMediumByteForByte) {
  const std::string medium = std::string("Z:") + UNZIP_TEST_MEDIUM + "/";
  const std::string payload = std::string("Z:") + UNZIP_TEST_PAYLOAD;
  lstrcpynA(::Setup.SetupFolder, medium.c_str(), sizeof ::Setup.SetupFolder);
  lstrcpynA(::Setup.InstallFolderAsTyped, target.c_str(), sizeof ::Setup.InstallFolderAsTyped);
  ::Setup.ProgressWindow = Owner;
  EXPECT_EQ(RunExtraction(), 1);
  EXPECT_TRUE(Log.Boxes.empty()) << Log.Boxes[0];
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((payload + "/*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int files = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++files;
    std::string name = found.cFileName;
    EXPECT_TRUE(ReadBytes(target + "\\" + name) == ReadBytes(payload + "/" + name)) << name;
    FILETIME got = LastWriteTime(target + "\\" + name);
    EXPECT_EQ(CompareFileTime(&got, &found.ftLastWriteTime), 0) << name;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_GE(files, 4);
  EXPECT_TRUE(Exists(target + "\\kavrin32.ex_"));
}

}  // namespace
