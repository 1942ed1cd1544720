// The shell-extension handover: the second half of the folder dialog's OK. Before the product's
// files are overwritten, the running shell extension must let go of them. The stub DLL is put
// down (unless the one there is current), the stub's and the real extension's files are waited
// for, the user may turn the extension off when they stay busy, and the product's files must
// not be in use. Every path ends the folder dialog.
#include "setup/driver/handover.h"

#include "setup/base/file_waits.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/scoped_win.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/shell_registrations.h"
#include "setup/driver/stub_file.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

const char* const InUseFileList[] = {
    "kavrin32.exe", "kvsnapdk.exe", "kvwrcf32.exe", "kvcab3.dll", "kvshlex1.dll", "",
};

namespace {

constexpr char kRealExtensionFileName[] = "kvshlex1.dll";
constexpr int kPathRoom = 260;

// The waits: a first short one, then up to 15 rounds of a second (one asterisk each), then a last.
constexpr DWORD kFirstWait = 500;
constexpr int kWaitRounds = 15;
constexpr DWORD kRoundWait = 1000;

// The turn-off mark, which makes the product leave its shell extension off until it runs again.
constexpr char kTurnOffKey[] = "Software\\Tessaly\\Kavrin\\fm";
constexpr char kTurnOffValue[] = "shlExt";

// text = InstallFolder + name when the file exists there; otherwise an empty text. The install
// folder may hold 248 characters, so folder + a 12-character name can need 261 bytes; such a
// path cannot name a file and is taken as none.
void FindInInstallFolder(char* text, const char* name) {
  WIN32_FIND_DATAA record;
  if (!JoinPath(text, kPathRoom, Setup.InstallFolder, name) || !FindFile(text, &record)) {
    text[0] = '\0';
  }
}

// One more asterisk in the second line of the dialog.
void AddAsterisk(HWND dialog) {
  char text[258];  // the line as read (256 characters) and room for the asterisk
  GetDlgItemTextA(dialog, IDC_FOLDER_PROMPT, text, 257);
  lstrcatA(text, "*");
  SetDlgItemTextA(dialog, IDC_FOLDER_PROMPT, text);
}

// Waits for the stub's and the real extension's files, telling the user after the first half
// second and adding an asterisk each second. 1 both free, 0 still busy after about 16.5 s.
int WaitForShellExtension(HWND dialog, const char* stubPath, const char* extensionPath) {
  if (WaitForFilesFree(kFirstWait, stubPath, extensionPath)) return 1;
  char pleaseWait[256];
  if (!LoadStringA(Setup.Instance, IDS_PLEASE_WAIT, pleaseWait, sizeof pleaseWait)) pleaseWait[0] = '\0';
  SetDlgItemTextA(dialog, IDC_FOLDER_INTRO, pleaseWait);
  SetDlgItemTextA(dialog, IDC_FOLDER_PROMPT, "");
  for (int round = 0; round < kWaitRounds; ++round) {
    if (WaitForFilesFree(kRoundWait, stubPath, extensionPath)) return 1;
    AddAsterisk(dialog);
  }
  return WaitForFilesFree(kRoundWait, stubPath, extensionPath);
}

// The extension stays busy: Yes turns it off (registrations deleted, the mark written, the user
// told to restart) and ends the dialog with FOLDER_EXTENSION_TURNED_OFF; No ends it with
// FOLDER_NOT_INSTALLED.
void OfferToTurnOffShellExtension(HWND dialog) {
  if (MessageBoxA(dialog, LoadMessage(IDS_SHELL_EXTENSION_STUCK), Setup.Caption, MB_YESNO | MB_ICONERROR) != IDYES) {
    EndFolderDialog(dialog, FOLDER_NOT_INSTALLED);
    return;
  }
  RemoveShellExtensionRegistrations();
  WriteTurnOffMark();
  MessageBoxA(dialog, LoadMessage(IDS_SHELL_EXTENSION_OFF), Setup.Caption, MB_ICONINFORMATION);
  EndFolderDialog(dialog, FOLDER_EXTENSION_TURNED_OFF);
}

// A failure of the handover: its message over the dialog, then the dialog ends with
// FOLDER_NOT_INSTALLED (the sequence shows message 1006).
void RefuseHandover(HWND dialog, const char* text, UINT style) {
  MessageBoxA(dialog, text, Setup.Caption, style);
  EndFolderDialog(dialog, FOLDER_NOT_INSTALLED);
}

}  // namespace

// Runs when the folder is validated and created and the dialog's input controls are disabled.
void HandOverShellExtension(HWND dialog) {
  Setup.StubUpToDate = 0;
  if (!LoadStubResource()) {
    RefuseHandover(dialog, LoadMessage(IDS_STUB_NOT_ACCESSIBLE), MB_TASKMODAL | MB_ICONERROR);
    return;
  }

  char stubPath[kPathRoom];
  FindInInstallFolder(stubPath, STUB_FILE_NAME);
  if (stubPath[0]) CheckStubUpToDate(stubPath);  // a current stub is neither waited for nor written
  char extensionPath[kPathRoom];
  FindInInstallFolder(extensionPath, kRealExtensionFileName);

  if ((stubPath[0] || extensionPath[0]) && !WaitForShellExtension(dialog, stubPath, extensionPath)) {
    OfferToTurnOffShellExtension(dialog);
    return;
  }

  const int busy = FindFileInUse();
  if (busy != -1) {
    char text[1024];
    wsprintfA(text, LoadMessage(IDS_FILE_IN_USE), InUseFileList[busy]);
    RefuseHandover(dialog, text, MB_ICONERROR);
    return;
  }

  if (Setup.StubUpToDate || WriteStubFile()) {
    EndFolderDialog(dialog, FOLDER_ACCEPTED);
    return;
  }
  RefuseHandover(dialog, LoadMessage(IDS_STUB_NOT_CREATED), MB_TASKMODAL | MB_ICONERROR);
}

int WaitForFilesFree(DWORD milliseconds, const char* path1, const char* path2) {
  return PollWithoutSleeping(milliseconds,
                             [path1, path2] { return CanOpenExclusive(path1) && CanOpenExclusive(path2); });
}

int FindFileInUse() {
  for (int i = 0; InUseFileList[i][0]; ++i) {
    char path[kPathRoom];
    WIN32_FIND_DATAA record;
    if (!JoinPath(path, sizeof path, Setup.InstallFolder, InUseFileList[i])) continue;
    if (FindFile(path, &record) && !CanOpenExclusive(path)) return i;
  }
  return -1;
}

// A key that cannot be created is not reported: the user is told the same either way.
void WriteTurnOffMark() {
  RegistryKey key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, kTurnOffKey, key.Receive()) != ERROR_SUCCESS) return;
  // One byte, the "0" without a terminating NUL, as the product reads it.
  RegSetValueExA(key.Get(), kTurnOffValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 1);
}
