// The environment checks of the setup sequence: the Windows version, the HTML Help viewer, the
// right to register software, running copies of the product and its sibling self-extractor, the
// tray tool, and the old File Manager add-on. Each either lets the run go on or shows its message.
#include "setup/driver/checks.h"

#include <shellapi.h>
#include "build_settings.h"
#include "setup/base/file_version.h"
#include "setup/base/file_waits.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/runtime_binding.h"
#include "setup/base/scoped_win.h"
#include "setup/base/system_family.h"
#include "setup/base/window_helpers.h"
#include "setup/base/registry.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

namespace {

// The lowest accepted HTML Help viewer: 4.72.7325.0, as the two halves of a file version.
constexpr DWORD kViewerMostSignificant = MAKELONG(72, 4);
constexpr DWORD kViewerLeastSignificant = MAKELONG(0, 7325);
constexpr char kViewerFile[] = "hhctrl.ocx";
constexpr char kViewerPage[] = SETUP_MAKER_SITE "/htmlhelp.htm";

// The write probe: a key that exists on no system and a value name that no program uses.
constexpr char kProbeParent[] = "CLSID";
constexpr char kMachineProbeParent[] = "Software\\Classes\\CLSID";  // the same, named from HKLM
constexpr char kProbeChild[] = "{00000000-0000-0000-0000-000000000000}";
constexpr char kProbeValue[] = "X13D5SY3FG7KV";
constexpr REGSAM kProbeAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

constexpr int kWrapcraftTitleRoom = 300;  // 299 characters and the NUL

constexpr char kSnapdeckAtom[] = "Kavrin Snapdeck Active";
constexpr char kSnapdeckKey[] = "Software\\Tessaly\\Kavrin\\Kavrin";
constexpr char kSnapdeckValue[] = "Snapdeck Window Handle";
constexpr WPARAM kSnapdeckCloseCommand = 3;
constexpr UINT kSnapdeckWait = 5000;  // milliseconds the tray tool gets to handle its close

constexpr char kFileManagerProfile[] = "winfile.ini";
constexpr char kFileManagerSection[] = "AddOns";
constexpr char kFileManagerKey[] = "Kavrin";
constexpr char kFileManagerClass[] = "WFS_Frame";
constexpr UINT kFileManagerReleaseAddOn = WM_USER + 519;  // 1543: unload the add-on DLL
constexpr DWORD kFileManagerWait = 2000;

// 1 when a top-level window of one of the product's classes exists (looked for in this order).
int ProductWindowExists() { return FindWindowA("Kavrin2WClass", nullptr) || FindWindowA("KavrinWClass", nullptr); }

// Asks with a Retry/Cancel box while `exists` gives 1. 1 once it gives 0, 0 when the user
// does not choose Retry (Cancel, Escape).
template <typename Exists>
int WaitWhileRunning(Exists exists, UINT messageId) {
  while (exists()) {
    if (ShowMessage(nullptr, messageId, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY) return 0;
  }
  return 1;
}

}  // namespace

// Platform id, major and minor version as GetVersionExA reports them -> 1 when the installer
// runs on that system: Windows 98 and Me of the 95 family, Windows 2000 and later of the NT
// family, and any platform that did not exist when the rule was made.
int IsSupportedWindowsVersion(DWORD platformId, DWORD majorVersion, DWORD minorVersion) {
  switch (platformId) {
    case VER_PLATFORM_WIN32s: return 0;
    case VER_PLATFORM_WIN32_WINDOWS: return minorVersion >= 10;
    case VER_PLATFORM_WIN32_NT: return majorVersion >= 5;
    default: return 1;
  }
}

int CheckWindowsVersion(HWND owner) {
  OSVERSIONINFOA version;
  if (QueryWindowsVersion(&version) &&
      IsSupportedWindowsVersion(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion)) {
    return 1;
  }
  MessageBoxA(owner, LoadMessage(IDS_WRONG_WINDOWS), Setup.Caption, MB_ICONERROR);
  return 0;
}

// A file version as its two halves -> 1 when it is at least 4.72.7325.0. Comparing the halves
// as one 64-bit number compares major, minor, build and revision in that order.
int IsHelpViewerRecent(DWORD mostSignificant, DWORD leastSignificant) {
  const ULONGLONG found = (ULONGLONG(mostSignificant) << 32) | leastSignificant;
  const ULONGLONG lowest = (ULONGLONG(kViewerMostSignificant) << 32) | kViewerLeastSignificant;
  return found >= lowest;
}

// The viewer's control is the system folder's: a file of that name beside the installer, in the
// current folder or along the search path is never the one asked.
int CheckHelpViewer() {
  char viewer[MAX_PATH];
  DWORD mostSignificant = 0, leastSignificant = 0;
  if (SystemFilePath(kViewerFile, viewer) && GetFileVersion(viewer, &mostSignificant, &leastSignificant) &&
      IsHelpViewerRecent(mostSignificant, leastSignificant)) {
    return 1;
  }
  // Missing, without version information or too old: the user is told, and the run ends
  // whichever button closes the dialog.
  DialogBoxParamA(Setup.Instance, MAKEINTRESOURCEA(IDD_HELP_VIEWER), nullptr, HelpViewerDlgProc, 0);
  return 0;
}

// Dialog 400: the error icon, centred, with the error beep; OK and Escape end it, Web opens the
// maker's page about the help viewer and leaves the dialog open. A failed ShellExecuteA is not
// reported: the page's address is in the dialog's text as well.
INT_PTR CALLBACK HelpViewerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendMessageA(GetDlgItem(dialog, IDC_HELP_ICON), STM_SETICON, WPARAM(LoadIconA(nullptr, IDI_ERROR)), 0);
      CenterWindow(dialog);
      MessageBeep(MB_ICONERROR);
      break;
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) {
        EndDialog(dialog, INT_PTR(wParam));
      } else if (wParam == IDC_HELP_WEB) {
        ShellExecuteA(dialog, nullptr, kViewerPage, nullptr, nullptr, SW_SHOWNORMAL);
      }
      break;
  }
  return FALSE;
}

// Whether HKEY_CLASSES_ROOT "CLSID" could be opened for reading and whether the write probe
// changed something -> 1 when the user may not install. A system whose class registry cannot
// even be read is not judged: the check is passed over.
int DecideLacksAdminRights(int classesReadable, int probeChanged) {
  if (!classesReadable) return 0;
  return !probeChanged;
}

// On the NT family the probe goes to the machine's own classes, HKEY_LOCAL_MACHINE
// "Software\Classes": on Windows 2000 and later a write through HKEY_CLASSES_ROOT lands in
// HKEY_CURRENT_USER "Software\Classes" once the user has a "CLSID" key there, and a standard
// user would pass. On Windows 98/Me HKEY_CLASSES_ROOT is the machine's classes itself.
int LacksAdminRights() {
  const int nt = RunsOnWindowsNT();
  const HKEY root = nt ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
  const char* parent = nt ? kMachineProbeParent : kProbeParent;
  int classesReadable = 0;
  {
    RegistryKey classes;
    classesReadable = RegOpenKeyExA(root, parent, 0, KEY_READ, classes.Receive()) == ERROR_SUCCESS;
  }
  if (!classesReadable) return DecideLacksAdminRights(0, 0);
  return DecideLacksAdminRights(1, CanChangeRegistryKey(root, parent, kProbeChild));
}

// root\parent\child: 1 when a change below root\parent succeeded and was taken back. An
// existing child gets the probe value set and deleted; a missing child is created and deleted.
// A probe value that is there already is never touched: the child's opening with KEY_SET_VALUE
// is then the answer. The registry is left as it was found in either outcome.
int CanChangeRegistryKey(HKEY root, const char* parent, const char* child) {
  RegistryKey parentKey;
  if (RegOpenKeyExA(root, parent, 0, kProbeAccess, parentKey.Receive()) != ERROR_SUCCESS) return 0;

  int changed = 0;
  RegistryKey childKey;
  if (RegOpenKeyExA(parentKey.Get(), child, 0, kProbeAccess, childKey.Receive()) == ERROR_SUCCESS) {
    const ValueProbe probe = ProbeValueWrite(childKey.Get(), kProbeValue, "0", 2);  // "0" and its NUL
    changed = probe.WasThere || (probe.Written && probe.Deleted);
    childKey.Close();
  } else {
    // The child could not be opened. Only a key that this probe created itself is deleted
    // again: when the child exists but refused the access asked for, creating it merely opens
    // it, and deleting it then would remove a key that was there before.
    DWORD disposition = 0;
    if (RegCreateKeyExA(parentKey.Get(), child, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                        childKey.Receive(), &disposition) == ERROR_SUCCESS) {
      childKey.Close();
      if (disposition == REG_CREATED_NEW_KEY && RegDeleteKeyA(parentKey.Get(), child) == ERROR_SUCCESS) {
        changed = 1;
      }
    }
  }
  return changed;
}

int WaitForRunningCopies() {
  if (!WaitWhileRunning(ProductWindowExists, IDS_PRODUCT_RUNNING)) return 0;

  char title[kWrapcraftTitleRoom] = "";
  LoadStringA(Setup.Instance, IDS_WRAPCRAFT_TITLE, title, kWrapcraftTitleRoom);
  // An empty title would match any untitled top-level window; without the string there is
  // nothing to look for.
  if (!title[0]) return 1;
  return WaitWhileRunning([&title] { return FindWindowA(nullptr, title) != nullptr; }, IDS_WRAPCRAFT_RUNNING);
}

// Sent, not posted: the installer goes on once the tray tool has handled its close, but waits
// no longer than kSnapdeckWait, and not at all for a tool that has stopped answering. A tool
// that does not answer counts as asked; its program file is still checked for use before any
// file is written. A handle left behind by a tool that has ended names no window (or, once
// reused, another program's): nothing is sent to a window that does not exist.
void CloseSnapdeck() {
  if (!GlobalFindAtomA(kSnapdeckAtom)) return;  // the tray tool is not running
  HWND window = ReadSnapdeckWindow();
  if (!window || !IsWindow(window)) return;
  DWORD_PTR reply = 0;
  SendMessageTimeoutA(window, WM_COMMAND, kSnapdeckCloseCommand, 0, SMTO_ABORTIFHUNG, kSnapdeckWait, &reply);
}

// Text -> its leading decimal number: blanks skipped, an optional sign, digits up to the first
// other character; 0 when there is none. A number beyond the 32-bit range stops growing at
// the range's end instead of overflowing.
LONG ParseLeadingDecimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') {
    ++text;
  }
  int negative = 0;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  LONGLONG value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) return LONG(-value);
  return value > 0x7FFFFFFFLL ? 0x7FFFFFFF : LONG(value);
}

// The window handle that the tray tool left in the registry as a decimal text (at most 31
// characters), or 0 when it cannot be read. The value's type is not looked at.
HWND ReadSnapdeckWindow() {
  char text[33] = "";
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSnapdeckKey, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS) {
    DWORD size = sizeof text - 1;
    if (RegQueryValueExA(key.Get(), kSnapdeckValue, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) ==
        ERROR_SUCCESS) {
      EndQueriedText(text, size, sizeof text);
    } else {
      text[0] = 0;
    }
  }
  return reinterpret_cast<HWND>(LONG_PTR(ParseLeadingDecimal(text)));
}

int CloseFileManagerExtension() {
  char addOn[260] = "";
  GetPrivateProfileStringA(kFileManagerSection, kFileManagerKey, "", addOn, sizeof addOn, kFileManagerProfile);
  if (!addOn[0]) return 1;
  HWND fileManager = FindWindowA(kFileManagerClass, nullptr);
  if (!fileManager) return 1;  // File Manager does not run: its add-on holds nothing

  // The entry goes first, so that File Manager does not load the add-on again.
  WritePrivateProfileStringA(kFileManagerSection, kFileManagerKey, nullptr, kFileManagerProfile);
  PostMessageA(fileManager, kFileManagerReleaseAddOn, 0, 0);
  if (WaitForExclusiveAccess(addOn, kFileManagerWait)) return 1;

  MessageBoxA(nullptr, LoadMessage(IDS_FILE_MANAGER_STUCK), Setup.Caption, MB_ICONERROR);
  return 0;
}

// Polls until `path` opens for reading and writing with nobody else sharing it, or until
// `milliseconds` have passed.
int WaitForExclusiveAccess(const char* path, DWORD milliseconds) {
  return PollWithoutSleeping(milliseconds, [path] { return CanOpenExclusive(path); });
}
