// The environment checks: their decisions over plain values, and the checks that can be put in
// their states inside one Wine process (registry, files held open, windows of this thread).
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "setup/driver/checks.h"
#include "setup/base/messages.h"
#include "setup/setup_context.h"
#include "tests/win32/support/registry_state.h"

namespace {

constexpr char kZeroClass[] = "{00000000-0000-0000-0000-000000000000}";
// Must match the name the probe writes. If it differed, the tests that look for this value
// afterwards would find nothing whatever the probe did, and so would prove nothing.
constexpr char kProbeValue[] = "X13D5SY3FG7KV";

// A fresh file in the test's temporary folder.
std::string TempFile(const char* name) {
  // GetTempPathA ends its result with a backslash, so the name is appended directly. CREATE_ALWAYS
  // empties a file left by an earlier run, and the handle, which shares nothing, is closed so that
  // the caller gets a file nobody holds.
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  std::string path = std::string(folder) + name;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  return path;
}

// With share mode 0 every other opening of the file fails while this handle is open, even one from
// the same process. The caller owns the handle, unless it passes it on to
// RecordingWindow::ReleaseOnWatched, which closes it.
HANDLE HoldExclusively(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A top-level window of this thread with a class of the test's choosing; it records the
// messages that the checks send or post to it.
struct RecordingWindow {
  // Static because a window procedure gets no object pointer. All RecordingWindows share this
  // record, so a test keeps one alive at a time, and the constructor starts the record afresh
  // except for ReleaseOnWatched, which is set after construction.
  static inline UINT LastMessage;
  static inline WPARAM LastWParam;
  static inline LPARAM LastLParam;
  static inline int Count;
  static inline UINT Watched;
  static inline HANDLE ReleaseOnWatched = INVALID_HANDLE_VALUE;  // closed when Watched arrives

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == Watched) {
      LastMessage = message;
      LastWParam = wParam;
      LastLParam = lParam;
      ++Count;
      // The handle is closed once and then forgotten: a second watched message must not close the
      // same number again, which by then could belong to another object.
      if (ReleaseOnWatched != INVALID_HANDLE_VALUE) {
        CloseHandle(ReleaseOnWatched);
        ReleaseOnWatched = INVALID_HANDLE_VALUE;
      }
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  // A message-only window (`messageOnly`) needs no display but is not found by FindWindow.
  RecordingWindow(const char* className, const char* title, UINT watched, bool messageOnly = false) {
    // Set before CreateWindowA, which already calls Procedure with the creation messages, so these
    // are judged by the new Watched and not by the previous window's.
    Watched = watched;
    Count = 0;
    LastMessage = 0;
    LastWParam = 0;
    LastLParam = 0;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    // Only the pointer is kept, and the destructor needs it to unregister the class, so the name
    // must outlive this object; the tests pass string literals.
    className_ = className;
    handle = CreateWindowA(className, title, WS_OVERLAPPED, 0, 0, 10, 10, messageOnly ? HWND_MESSAGE : nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  // Unregistering lets the next test or table row register the same name again. A test whose
  // window is already destroyed sets `handle` to null beforehand.
  ~RecordingWindow() {
    if (handle) DestroyWindow(handle);
    UnregisterClassA(className_, GetModuleHandleA(nullptr));
  }
  HWND handle;
  const char* className_;
};

// Top-level windows, which FindWindow finds, need Wine's display driver: without an X display
// these cases are skipped (the e2e scenarios show the same under Xvfb).
bool TopLevelWindowsWork() {
  HWND probe = CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}
// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave only the helper, and the test body would carry on.
#define REQUIRE_TOP_LEVEL_WINDOWS() \
  if (!TopLevelWindowsWork()) GTEST_SKIP() << "no display for top-level windows (set DISPLAY)"

// ---- decisions ----

TEST(ChecksDecisions, WindowsVersions) {
  struct Case {
    const char* system;
    DWORD platform, major, minor;
    int supported;
  };
  // The rows sit on both sides of each limit: 4.0 against 4.10 on the Windows 9x platform, 4.0
  // against 5.0 on NT. Win32s is refused, while a platform number outside the three known ones is
  // let through.
  const Case cases[] = {
      {"Win32s", VER_PLATFORM_WIN32s, 3, 10, 0},
      {"Windows 95", VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0},
      {"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1},
      {"Windows Me", VER_PLATFORM_WIN32_WINDOWS, 4, 90, 1},
      {"Windows NT 3.51", VER_PLATFORM_WIN32_NT, 3, 51, 0},
      {"Windows NT 4", VER_PLATFORM_WIN32_NT, 4, 0, 0},
      {"Windows 2000", VER_PLATFORM_WIN32_NT, 5, 0, 1},
      {"Windows XP", VER_PLATFORM_WIN32_NT, 5, 1, 1},
      {"Windows 7", VER_PLATFORM_WIN32_NT, 6, 1, 1},
      {"an unknown platform", 3, 1, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSupportedWindowsVersion(c.platform, c.major, c.minor), c.supported) << c.system;
  }
}

TEST(ChecksDecisions, HelpViewerVersions) {
  struct Case {
    WORD major, minor, build, revision;
    int recent;
  };
  const Case cases[] = {
      {4, 72, 7325, 0, 1}, {4, 72, 7324, 9999, 0}, {4, 72, 7325, 1, 1}, {4, 72, 8000, 0, 1}, {4, 71, 9999, 9999, 0},
      {4, 73, 0, 0, 1},    {3, 99, 9999, 0, 0},    {5, 0, 0, 0, 1},     {0, 0, 0, 0, 0},     {65535, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // MAKELONG takes the low word first, so the more significant number goes second: 4.72 becomes
    // 0x00040048, and build 7325 with revision 0 becomes 0x1C9D0000.
    EXPECT_EQ(IsHelpViewerRecent(MAKELONG(c.minor, c.major), MAKELONG(c.revision, c.build)), c.recent)
        << c.major << "." << c.minor << "." << c.build << "." << c.revision;
  }
}

// The first argument tells whether CLSID could be read, the second whether the probe managed a
// change. Only readable but unchangeable (1, 0) counts as lacking rights.
TEST(ChecksDecisions, AdminRights) {
  EXPECT_EQ(DecideLacksAdminRights(1, 0), 1) << "the probe changed nothing: message 1057";
  EXPECT_EQ(DecideLacksAdminRights(1, 1), 0);
  EXPECT_EQ(DecideLacksAdminRights(0, 0), 0) << "CLSID unreadable: the check is passed over";
  EXPECT_EQ(DecideLacksAdminRights(0, 1), 0);
}

TEST(ChecksDecisions, LeadingDecimal) {
  struct Case {
    const char* text;
    LONG value;
  };
  // Leading blanks are skipped, a sign counts only directly before a digit ("- 5" gives 0), and
  // parsing stops at the first other character. Values beyond a LONG stop at its limits instead of
  // wrapping; the lowest is written as -2147483647 - 1 because 2147483648 itself does not fit a
  // LONG.
  const Case cases[] = {
      {"131234", 131234},
      {"  42 rest", 42},
      {"-17x", -17},
      {"+8", 8},
      {"", 0},
      {"x12", 0},
      {"- 5", 0},
      {"0012", 12},
      {"2147483647", 2147483647},
      {"99999999999999999999", 2147483647},
      {"-99999999999999999999", LONG(-2147483647 - 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLeadingDecimal(c.text), c.value) << '"' << c.text << '"';
}

// ---- the write probe ----

class RegistryProbe : public ::testing::Test {
 protected:
  const std::string parent = "Software\\KavrinChecksTest";
  // Built from `parent`, so it must stay declared after it: members are initialised in the order
  // of declaration.
  const std::string child = parent + "\\" + kZeroClass;
  void SetUp() override {
    // An earlier run that was cut short may have left keys behind; each test starts with an empty
    // parent and no child.
    DeleteTree(HKEY_CURRENT_USER, parent);
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, parent.c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override { DeleteTree(HKEY_CURRENT_USER, parent); }
};

TEST_F(RegistryProbe, MissingChildIsCreatedAndDeletedAgain) {
  EXPECT_EQ(CanChangeRegistryKey(HKEY_CURRENT_USER, parent.c_str(), kZeroClass), 1);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, child));
}

TEST_F(RegistryProbe, ExistingChildKeepsItsKeyAndValues) {
  // SetUp makes only the parent, so this call also brings the child into being. The size of 4
  // counts the closing NUL of "yes".
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, child, "kept", REG_SZ, "yes", 4));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, child + "\\sub", "", REG_SZ, "x", 2));
  EXPECT_EQ(CanChangeRegistryKey(HKEY_CURRENT_USER, parent.c_str(), kZeroClass), 1);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, child + "\\sub"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, child, "kept"));
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, child, kProbeValue));
}

// A probe value that was there is judged by the child's opening for setting values, never
// written over or deleted.
TEST_F(RegistryProbe, ExistingProbeValueKeepsItsData) {
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, child, kProbeValue, REG_SZ, "kept", 5));
  EXPECT_EQ(CanChangeRegistryKey(HKEY_CURRENT_USER, parent.c_str(), kZeroClass), 1);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, child.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // The initialiser fills the whole array with zeros, so the comparison below finds an end even if
  // the stored data came back without a NUL.
  char data[16] = "";
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(key, kProbeValue, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(data, "kept");
}

TEST_F(RegistryProbe, MissingParentChangesNothing) {
  const std::string missing = parent + "\\missing";
  EXPECT_EQ(CanChangeRegistryKey(HKEY_CURRENT_USER, missing.c_str(), kZeroClass), 0);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, missing));
}

TEST(AdminRights, WineUserMayInstallAndClassesAreLeftAsFound) {
  const std::string zero = std::string("CLSID\\") + kZeroClass;
  // The machine may hold this key already, so the test compares with the state found at the start
  // and does not insist that the key is absent.
  const bool existedBefore = KeyExists(HKEY_CLASSES_ROOT, zero);
  EXPECT_EQ(LacksAdminRights(), 0);
  EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, zero), existedBefore);
  EXPECT_FALSE(ValueExists(HKEY_CLASSES_ROOT, zero, kProbeValue));
}

// On the NT family the probe writes under the machine's classes, HKLM "Software\Classes", never
// through HKEY_CLASSES_ROOT: on Windows 2000 and later that takes a user's own classes first,
// where a standard user may write. Here this process's HKEY_CLASSES_ROOT is pointed at a key of
// the user's own (as that merge would), and change notifications show where the probe went;
// a key that was there before keeps its values.
class ProbeLocation : public ::testing::Test {
 protected:
  const std::string userClasses = "Software\\KavrinChecksTest\\Classes";
  const std::string machineZero = std::string("Software\\Classes\\CLSID\\") + kZeroClass;
  void SetUp() override {
    DeleteTree(HKEY_CURRENT_USER, "Software\\KavrinChecksTest");
    // RegCreateKeyA also makes the keys on the way, which is why the Classes key can be opened
    // below. `user_` is opened under its real path in HKEY_CURRENT_USER and so watches the place
    // that HKEY_CLASSES_ROOT is about to point to.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (userClasses + "\\CLSID").c_str(), &user_), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", 0, KEY_NOTIFY, &machine_), ERROR_SUCCESS);
    HKEY redirected;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, userClasses.c_str(), 0, KEY_ALL_ACCESS, &redirected), ERROR_SUCCESS);
    // The override holds for this process alone, and the system keeps its own reference to the
    // key, so `redirected` can be closed at once. If the call fails, the tests skip themselves and
    // TearDown has nothing to undo.
    overridden_ = RegOverridePredefKey(HKEY_CLASSES_ROOT, redirected) == ERROR_SUCCESS;
    RegCloseKey(redirected);
  }
  void TearDown() override {
    // Passing null brings back the normal HKEY_CLASSES_ROOT; without it, later tests in this
    // process would still read the user's key. TearDown runs even when an ASSERT in SetUp failed,
    // hence the checks for handles that were never opened.
    if (overridden_) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (user_) RegCloseKey(user_);
    if (machine_) RegCloseKey(machine_);
    DeleteTree(HKEY_CURRENT_USER, "Software\\KavrinChecksTest");
  }
  // An event set when a subkey of `key` is added or removed, or a value below it changes.
  static HANDLE Watch(HKEY key) {
    // The event is manual-reset and stays set until looked at. The registration is asynchronous
    // and reports only changes made after it, so Watch must be called before the probe runs. The
    // caller closes the event; null means the watch could not be set up.
    HANDLE changed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) !=
        ERROR_SUCCESS) {
      CloseHandle(changed);
      return nullptr;
    }
    return changed;
  }
  static bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
  HKEY user_ = nullptr, machine_ = nullptr;
  bool overridden_ = false;
};

TEST_F(ProbeLocation, NewKeyGoesUnderTheMachinesClassesAndIsRemoved) {
  if (!overridden_) GTEST_SKIP() << "RegOverridePredefKey is missing";
  // With the key absent, the probe has to create it, so a change under the machine's CLSID is
  // certain to be there to notice.
  ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machineZero));
  HANDLE machineChanged = Watch(machine_), userChanged = Watch(user_);
  ASSERT_NE(machineChanged, nullptr);
  ASSERT_NE(userChanged, nullptr);
  EXPECT_EQ(LacksAdminRights(), 0);
  // Notifications are delivered by the server once the changes are made; the probe has ended.
  EXPECT_TRUE(Signalled(machineChanged)) << "the probe did not write under HKLM\\Software\\Classes\\CLSID";
  EXPECT_FALSE(Signalled(userChanged)) << "the probe wrote into the user's classes";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, machineZero));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + "\\CLSID\\" + kZeroClass));
  CloseHandle(machineChanged);
  CloseHandle(userChanged);
}

TEST_F(ProbeLocation, ExistingMachineKeyKeepsItsValues) {
  if (!overridden_) GTEST_SKIP() << "RegOverridePredefKey is missing";
  ASSERT_TRUE(SetValue(HKEY_LOCAL_MACHINE, machineZero, "kept", REG_SZ, "yes", 4));
  HANDLE userChanged = Watch(user_);
  ASSERT_NE(userChanged, nullptr);
  EXPECT_EQ(LacksAdminRights(), 0);
  EXPECT_FALSE(Signalled(userChanged));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, machineZero, "kept"));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, machineZero, kProbeValue));
  CloseHandle(userChanged);
  // TearDown clears only the user's tree, so the machine key made by this test is removed here;
  // NewKeyGoesUnderTheMachinesClassesAndIsRemoved requires it to be absent.
  DeleteTree(HKEY_LOCAL_MACHINE, machineZero);
}

// ---- exclusive access ----

TEST(ExclusiveAccess, OpensFreeFilesOnlyAndWaitsItsTime) {
  const std::string path = TempFile("kv_exclusive.dat");
  EXPECT_EQ(WaitForExclusiveAccess(path.c_str(), 100), 1);
  EXPECT_EQ(WaitForExclusiveAccess(path.c_str(), 0), 0) << "no time at all: not even one attempt";
  const std::string missing = path + ".missing";
  EXPECT_EQ(WaitForExclusiveAccess(missing.c_str(), 50), 0);

  HANDLE holder = HoldExclusively(path);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // The unsigned difference of two tick counts stays right even when the counter wraps to 0
  // between them.
  const DWORD start = GetTickCount();
  EXPECT_EQ(WaitForExclusiveAccess(path.c_str(), 150), 0);
  EXPECT_GE(GetTickCount() - start, 150u);
  CloseHandle(holder);
  DeleteFileA(path.c_str());
}

TEST(ExclusiveAccess, DispatchesThisThreadsMessagesWhileItPolls) {
  const std::string path = TempFile("kv_dispatch.dat");
  HANDLE holder = HoldExclusively(path);
  RecordingWindow window("KvChecksRelease", "", WM_APP + 7, true);
  RecordingWindow::ReleaseOnWatched = holder;  // the posted message frees the file
  // Posting only queues the message. Procedure runs, and closes `holder`, only if the wait itself
  // dispatches messages; a wait that merely slept would use up its 2000 ms and return 0. The test
  // does not close `holder` because the window has done so.
  PostMessageA(window.handle, WM_APP + 7, 1, 2);
  EXPECT_EQ(WaitForExclusiveAccess(path.c_str(), 2000), 1);
  EXPECT_EQ(RecordingWindow::Count, 1);
  DeleteFileA(path.c_str());
}

// ---- the tray tool ----

class Snapdeck : public ::testing::Test {
 protected:
  const std::string key = "Software\\Tessaly\\Kavrin\\Kavrin";
  void SetUp() override { DeleteTree(HKEY_CURRENT_USER, key); }
  // Global atoms are counted and outlive the process that added them, so one deletion may not be
  // enough: the loop drops references until the name is no longer found.
  void TearDown() override {
    DeleteTree(HKEY_CURRENT_USER, key);
    while (ATOM atom = GlobalFindAtomA("Kavrin Snapdeck Active")) GlobalDeleteAtom(atom);
  }
  void StoreHandle(HWND window) {
    const std::string text = std::to_string(reinterpret_cast<LONG_PTR>(window));
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, key, "Snapdeck Window Handle", REG_SZ, text.c_str(), text.size() + 1));
  }
};

TEST_F(Snapdeck, ReadsTheHandleAsLeadingDecimalText) {
  struct Case {
    const char* what;
    DWORD type;
    std::string data;
    LONG handle;
  };
  // The lengths decide the edge cases: 30 zeros, "7" and a NUL make exactly 32 bytes and are read
  // as 7, while 40 ones and a NUL make 41 bytes, do not fit, and give no handle. The explicit
  // lengths of the other REG_SZ rows include the NUL.
  const Case cases[] = {
      {"decimal text", REG_SZ, std::string("131234", 7), 131234},
      {"blanks and a tail", REG_SZ, std::string("  66 (tray)", 12), 66},
      {"bytes without a NUL, type not looked at", REG_BINARY, "4711", 4711},
      {"31 characters", REG_SZ, std::string(30, '0') + "7" + std::string(1, '\0'), 7},
      {"longer than the 32-byte text", REG_SZ, std::string(40, '1') + std::string(1, '\0'), 0},
      {"no number", REG_SZ, std::string("none", 5), 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, key, "Snapdeck Window Handle", c.type, c.data.data(), c.data.size()));
    EXPECT_EQ(ReadSnapdeckWindow(), reinterpret_cast<HWND>(LONG_PTR(c.handle))) << c.what;
  }
  DeleteTree(HKEY_CURRENT_USER, key);
  EXPECT_EQ(ReadSnapdeckWindow(), nullptr) << "no key";
}

TEST_F(Snapdeck, IsAskedToCloseOnlyWhileItsAtomExists) {
  // A message-only window is enough, since the tray tool is reached through its stored handle and
  // not through FindWindow; the test therefore needs no display.
  RecordingWindow tray("KvChecksTray", "", WM_COMMAND, true);
  StoreHandle(tray.handle);
  CloseSnapdeck();
  EXPECT_EQ(RecordingWindow::Count, 0) << "no atom: nothing is sent, even with a handle stored";

  GlobalAddAtomA("Kavrin Snapdeck Active");
  CloseSnapdeck();
  EXPECT_EQ(RecordingWindow::Count, 1);
  EXPECT_EQ(RecordingWindow::LastWParam, 3u);
  EXPECT_EQ(RecordingWindow::LastLParam, 0);

  DeleteTree(HKEY_CURRENT_USER, key);
  CloseSnapdeck();  // atom but no handle: nothing to send to
  EXPECT_EQ(RecordingWindow::Count, 1);
}

// ---- File Manager's add-on ----

class FileManagerAddOn : public ::testing::Test {
 protected:
  // A null value deletes the entry, so the next test starts without one.
  void TearDown() override { WritePrivateProfileStringA("AddOns", "Kavrin", nullptr, "winfile.ini"); }
  static std::string Entry() {
    char text[260];
    // The empty default makes a missing entry read as "", which is how ReleasedAddOnLosesItsEntry
    // recognises the removal.
    GetPrivateProfileStringA("AddOns", "Kavrin", "", text, sizeof text, "winfile.ini");
    return text;
  }
};

TEST_F(FileManagerAddOn, EntryStaysWhileFileManagerIsNotRunning) {
  const std::string addOn = TempFile("kvfmext.dll");
  WritePrivateProfileStringA("AddOns", "Kavrin", addOn.c_str(), "winfile.ini");
  EXPECT_EQ(CloseFileManagerExtension(), 1);
  EXPECT_EQ(Entry(), addOn);
}

TEST_F(FileManagerAddOn, NoEntryMeansNothingIsPosted) {
  REQUIRE_TOP_LEVEL_WINDOWS();
  RecordingWindow fileManager("WFS_Frame", "File Manager", WM_USER + 519);
  EXPECT_EQ(CloseFileManagerExtension(), 1);
  EXPECT_EQ(RecordingWindow::Count, 0);
}

TEST_F(FileManagerAddOn, ReleasedAddOnLosesItsEntry) {
  REQUIRE_TOP_LEVEL_WINDOWS();
  const std::string addOn = TempFile("kvfmext.dll");
  WritePrivateProfileStringA("AddOns", "Kavrin", addOn.c_str(), "winfile.ini");
  RecordingWindow fileManager("WFS_Frame", "File Manager", WM_USER + 519);
  // The file must exist before it can be held, and the window must exist before it is given the
  // handle. From here on the add-on stays in use until the watched message arrives, as if File
  // Manager had it loaded.
  RecordingWindow::ReleaseOnWatched = HoldExclusively(addOn);  // let go on message 1543
  EXPECT_EQ(CloseFileManagerExtension(), 1);
  EXPECT_EQ(RecordingWindow::Count, 1);
  EXPECT_EQ(RecordingWindow::LastWParam, 0u);
  EXPECT_EQ(Entry(), "");
}

// ---- running copies ----

struct BoxLog {
  static inline int Boxes;
  static inline int RetriesLeft;         // answers Retry this many times, then Cancel
  static inline HWND CloseAfterRetries;  // destroyed when the retries are used up
  // Stands in for the message box and answers at once. With RetriesLeft 3 and a window to close,
  // the boxes leave 2, 1 and 0; the third destroys the window and still answers Retry, so the next
  // search finds nothing and the wait returns 1 after 3 boxes.
  static int Answer(HWND, const char*, const char*, UINT style) {
    EXPECT_EQ(style, UINT(MB_RETRYCANCEL | MB_ICONERROR));
    ++Boxes;
    if (RetriesLeft > 0) {
      if (--RetriesLeft == 0 && CloseAfterRetries) DestroyWindow(CloseAfterRetries);
      return IDRETRY;
    }
    return IDCANCEL;
  }
};

TEST(RunningCopies, AskAgainAfterEachRetryUntilTheWindowIsGone) {
  REQUIRE_TOP_LEVEL_WINDOWS();
  SetMessageBoxHook(BoxLog::Answer);
  struct Case {
    const char* className;
    int retries;
    bool closes;
    int result;
    int boxes;
  };
  const Case cases[] = {
      {"KavrinWClass", 3, true, 1, 3},  // three Retries, closed before the third
      {"Kavrin2WClass", 1, true, 1, 1},
      {"Kavrin2WClass", 2, false, 0, 3},  // never closed: Cancel on the third box
      {"KavrinWClass", 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    // Made anew for each row and destroyed at the end of it, so a search finds only this row's
    // window, and none after the loop.
    RecordingWindow product(c.className, "Kavrin", 0);
    BoxLog::Boxes = 0;
    BoxLog::RetriesLeft = c.retries;
    BoxLog::CloseAfterRetries = c.closes ? product.handle : nullptr;
    EXPECT_EQ(WaitForRunningCopies(), c.result) << c.className << " retries " << c.retries;
    EXPECT_EQ(BoxLog::Boxes, c.boxes) << c.className << " retries " << c.retries;
    // Answer has already destroyed this window; the destructor must then only unregister the
    // class.
    if (c.closes) product.handle = nullptr;
  }
  BoxLog::Boxes = 0;
  EXPECT_EQ(WaitForRunningCopies(), 1);
  EXPECT_EQ(BoxLog::Boxes, 0) << "nothing runs: no box";
  // The hook is global to the process, so it is taken out again before other tests run.
  SetMessageBoxHook(nullptr);
}

}  // namespace
