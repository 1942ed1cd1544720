// The shell-extension handover: the second half of the folder dialog's OK. Before the product's
// files are overwritten, the running shell extension must let go of them. The stub DLL is put
// down (unless the one there is current), the stub's and the real extension's files are waited
// for, the user may turn the extension off when they stay busy, and the product's files must
// not be in use. Every path ends the folder dialog. Also here: the removal of the shell
// extension's registrations, which the setup sequence runs again before the launch.
#include "setup/driver/handover.h"

#include <stdint.h>
#include <string.h>
#include "setup/base/file_waits.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/runtime_binding.h"
#include "setup/base/scoped_win.h"
#include "setup/base/window_helpers.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"
#include "setup/unzip/own_file.h"

const char* const InUseFileList[] = {
    "kavrin32.exe", "kvsnapdk.exe", "kvwrcf32.exe", "kvcab3.dll", "kvshlex1.dll", "",
};

namespace {

constexpr char kStubFileName[] = "KVSHLSTB.DLL";
constexpr char kRealExtensionFileName[] = "kvshlex1.dll";
constexpr int kPathRoom = 260;

// The waits: a first short one, then up to 15 rounds of a second (one asterisk each), then a last.
constexpr DWORD kFirstWait = 500;
constexpr int kWaitRounds = 15;
constexpr DWORD kRoundWait = 1000;

// The carried stub's version record is found by a scan; a chance signature is passed over when
// one of its version parts exceeds this (the stub is 4.1.0.0 / 10.0.0.0).
constexpr DWORD kVersionPartLimit = 20;
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr DWORD kFixedFileInfoSize = 52;
static_assert(sizeof(VS_FIXEDFILEINFO) == kFixedFileInfoSize, "the record is 52 bytes");

// The turn-off mark, which makes the product leave its shell extension off until it runs again.
constexpr char kTurnOffKey[] = "Software\\Tessaly\\Kavrin\\fm";
constexpr char kTurnOffValue[] = "shlExt";

// The trees under HKEY_CLASSES_ROOT that register the shell extension: eight classes (the
// first is the stub's), then the handler keys and last the ".ZIP" info-tip handler, deleted in
// this order.
const char* const kShellExtensionClasses[] = {
    "{e0d79304-84be-11ce-9641-444553540000}", "{e0d79305-84be-11ce-9641-444553540000}",
    "{e0d79306-84be-11ce-9641-444553540000}", "{e0d79307-84be-11ce-9641-444553540000}",
    "{e0d79300-84be-11ce-9641-444553540000}", "{e0d79301-84be-11ce-9641-444553540000}",
    "{e0d79302-84be-11ce-9641-444553540000}", "{e0d79303-84be-11ce-9641-444553540000}",
};
const char* const kShellExtensionHandlerKeys[] = {
    "Kavrin\\shellex\\DropHandler",
    "Directory\\shellex\\DragDropHandlers\\Kavrin",
    "Drive\\shellex\\DragDropHandlers\\Kavrin",
    "Folder\\shellex\\DragDropHandlers\\Kavrin",
    "*\\shellex\\ContextMenuHandlers\\Kavrin",
    "Folder\\shellex\\ContextMenuHandlers\\Kavrin",
    "Directory\\shellex\\ContextMenuHandlers\\Kavrin",
};
// The info-tip handler of ".ZIP" files is a slot that any archiver may fill: its key is the
// product's only while its default value names one of the product's classes.
constexpr char kZipInfoTipKey[] = ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}";

// text = key + "\\" + name when that fits into `room` bytes: 1, else 0.
int JoinKeyPath(char* text, size_t room, const char* key, const char* name) {
  const size_t keyLength = strlen(key);
  if (keyLength + 1 >= room) return 0;
  memcpy(text, key, keyLength);
  text[keyLength] = '\\';
  return JoinPath(text + keyLength + 1, room - keyLength - 1, "", name);
}

// text = InstallFolder + name when the file exists there; otherwise an empty text. The install
// folder may hold 248 characters, so folder + a 12-character name can need 261 bytes; such a
// path cannot name a file and is taken as none.
void FindInInstallFolder(char* text, const char* name) {
  WIN32_FIND_DATAA record;
  if (!JoinPath(text, kPathRoom, Setup.InstallFolder, name) || !FindFile(text, &record)) {
    text[0] = '\0';
  }
}

uint32_t ReadLittleEndian32(const BYTE* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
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
// told to restart) and ends the dialog with 0; No ends it with IDS_NOT_INSTALLED.
void OfferToTurnOffShellExtension(HWND dialog) {
  if (MessageBoxA(dialog, LoadMessage(IDS_SHELL_EXTENSION_STUCK), Setup.Caption, MB_YESNO | MB_ICONERROR) != IDYES) {
    EndDialog(dialog, IDS_NOT_INSTALLED);
    return;
  }
  RemoveShellExtensionRegistrations();
  WriteTurnOffMark();
  MessageBoxA(dialog, LoadMessage(IDS_SHELL_EXTENSION_OFF), Setup.Caption, MB_ICONINFORMATION);
  EndDialog(dialog, 0);
}

// A failure of the handover: its message over the dialog, then the dialog ends with
// IDS_NOT_INSTALLED (the sequence shows that message).
void RefuseHandover(HWND dialog, const char* text, UINT style) {
  MessageBoxA(dialog, text, Setup.Caption, style);
  EndDialog(dialog, IDS_NOT_INSTALLED);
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
  FindInInstallFolder(stubPath, kStubFileName);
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
    EndDialog(dialog, 1);
    return;
  }
  RefuseHandover(dialog, LoadMessage(IDS_STUB_NOT_CREATED), MB_TASKMODAL | MB_ICONERROR);
}

int LoadStubResource() {
  HRSRC resource = FindResourceA(Setup.Instance, STUB_RESOURCE_NAME, STUB_RESOURCE_TYPE);
  if (!resource) return 0;
  Setup.StubSize = SizeofResource(Setup.Instance, resource);
  HGLOBAL loaded = LoadResource(Setup.Instance, resource);
  if (!loaded) return 0;
  Setup.StubData = static_cast<const BYTE*>(LockResource(loaded));
  return Setup.StubData != nullptr;
}

// Only the file version is compared: an older and a newer stub on disk are replaced alike.
void CheckStubUpToDate(char* stubPath) {
  DWORD mostSignificant, leastSignificant;
  if (!GetFileVersion(stubPath, &mostSignificant, &leastSignificant)) return;
  VS_FIXEDFILEINFO carried;
  if (!FindFixedFileInfo(Setup.StubData, Setup.StubSize, kVersionPartLimit, &carried)) return;
  if (mostSignificant == carried.dwFileVersionMS && leastSignificant == carried.dwFileVersionLS) {
    stubPath[0] = '\0';
    Setup.StubUpToDate = 1;
  }
}

// Both halves are 0 unless the file's fixed file-information record could be read.
int GetFileVersion(const char* path, DWORD* mostSignificant, DWORD* leastSignificant) {
  *mostSignificant = 0;
  *leastSignificant = 0;
  DWORD unused;
  const DWORD size = BoundGetFileVersionInfoSizeA(path, &unused);
  if (size == 0) return 0;
  ScopedGlobalMemory block(GMEM_FIXED, size);  // the version information, freed on every way out
  if (!block.Bytes() || !BoundGetFileVersionInfoA(path, 0, size, block.Bytes())) return 0;
  void* value = nullptr;
  UINT length = 0;
  if (!BoundVerQueryValueA(block.Bytes(), "\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  const VS_FIXEDFILEINFO* record = static_cast<const VS_FIXEDFILEINFO*>(value);
  *mostSignificant = record->dwFileVersionMS;
  *leastSignificant = record->dwFileVersionLS;
  return 1;
}

// Scans the raw bytes of a DLL for its version record without loading it. The signature alone
// could occur by chance (in code or data), so the record must also look like a version: its
// file and product version parts, eight 16-bit numbers at offsets 8 to 23, within `limit`.
int FindFixedFileInfo(const BYTE* bytes, DWORD count, DWORD limit, VS_FIXEDFILEINFO* record) {
  if (!bytes || count < kFixedFileInfoSize) return 0;
  for (DWORD p = 0; p <= count - kFixedFileInfoSize; ++p) {
    if (bytes[p] != 0xBD || ReadLittleEndian32(bytes + p) != kFixedFileInfoSignature) continue;
    bool plausible = true;
    for (DWORD offset = 8; offset < 24; offset += 2) {
      const DWORD part = bytes[p + offset] | DWORD(bytes[p + offset + 1]) << 8;
      if (part > limit) plausible = false;
    }
    if (plausible) {
      memcpy(record, bytes + p, kFixedFileInfoSize);
      return 1;
    }
  }
  return 0;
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

int WriteStubFile() {
  char path[kPathRoom];
  if (!JoinPath(path, sizeof path, Setup.InstallFolder, kStubFileName)) return 0;
  // A file of its own: a link planted at the stub's name is replaced, never written through.
  ScopedFile file(CreateOwnFile(path));
  if (!file.IsOpen()) return 0;
  const UINT written = _lwrite(file.Get(), reinterpret_cast<LPCCH>(Setup.StubData), Setup.StubSize);
  if (written != Setup.StubSize) return 0;
  // The stub carries the installer's own time stamp, as every file that it puts down.
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file.Get()));
  SetFileTime(handle, &Setup.SetupTime, &Setup.SetupTime, &Setup.SetupTime);
  return 1;
}

// A key that cannot be created is not reported: the user is told the same either way.
void WriteTurnOffMark() {
  RegistryKey key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, kTurnOffKey, key.Receive()) != ERROR_SUCCESS) return;
  // One byte, the "0" without a terminating NUL, as the product reads it.
  RegSetValueExA(key.Get(), kTurnOffValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 1);
}

namespace {

// 1 when the default value of HKEY_CLASSES_ROOT `path` is a text that names one of the
// product's classes (without regard to case); 0 when it names another, is missing or no text.
int NamesProductClass(const char* path) {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return 0;
  char value[64] = "";  // room for a class identifier; a longer value names none
  DWORD type = 0;
  DWORD size = sizeof value - 1;
  const LONG status = RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
  value[size] = '\0';  // stored with or without its NUL
  for (const char* classId : kShellExtensionClasses) {
    if (lstrcmpiA(value, classId) == 0) return 1;
  }
  return 0;
}

}  // namespace

// Every tree is tried; one that is missing or cannot be deleted is passed over. The ".ZIP"
// info-tip handler is deleted only when it is the product's: another program's stays.
int RemoveShellExtensionRegistrations() {
  char key[512];
  for (const char* classId : kShellExtensionClasses) {
    wsprintfA(key, "CLSID\\%s", classId);
    DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
  }
  for (const char* handlerKey : kShellExtensionHandlerKeys) {
    DeleteRegistryTree(HKEY_CLASSES_ROOT, handlerKey);
  }
  if (NamesProductClass(kZipInfoTipKey)) DeleteRegistryTree(HKEY_CLASSES_ROOT, kZipInfoTipKey);
  return 1;
}

// Deletes the subkey at index 0 until none is left (a deleted subkey frees index 0 for the
// next), then the key itself. A child path that does not fit into 512 bytes stops the
// deletion like a key that cannot be deleted.
LONG DeleteRegistryTree(HKEY root, const char* path) {
  RegistryKey key;
  LONG result = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, key.Receive());
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    char name[513];
    if (RegEnumKeyA(key.Get(), 0, name, sizeof name) != ERROR_SUCCESS) {
      result = RegDeleteKeyA(root, path);
      break;
    }
    char child[512];
    if (!JoinKeyPath(child, sizeof child, path, name)) {
      result = ERROR_BUFFER_OVERFLOW;
      break;
    }
    result = DeleteRegistryTree(root, child);
    if (result != ERROR_SUCCESS) break;
  }
  return result;
}
