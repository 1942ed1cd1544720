// The install-folder dialog: the proposed folder, typed or picked in the system's folder
// browser, validated when OK is pressed, created, and handed over to the shell-extension
// handover, which ends the dialog.
#include "setup/driver/folder_dialog.h"

#include <direct.h>
#include <string.h>
#include "setup/driver/checks.h"
#include "setup/driver/handover.h"
#include "setup/driver/loose_files.h"
#include "setup/driver/medium_check.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/window_helpers.h"
#include "setup/driver/sequence.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"
#include "setup/base/product_name.h"
#include "setup/base/runtime_binding.h"

ShellBrowseFunctions ShellBrowse;

namespace {

constexpr int kFolderRoom = 260;        // the field's text and every path built here
constexpr int kFieldLimit = 259;        // characters the field takes
constexpr size_t kLongestFolder = 247;  // longest accepted folder, without its separator
constexpr int kBrowsePathRoom = 264;    // what the folder browser may hand back
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;  // 9

constexpr char kShellLibrary[] = "Shell32.dll";
constexpr char kOldHelpFile[] = "kavrin.hlp";
constexpr char kOldProgram[] = "kavrin.exe";
constexpr char kProposedName[] = "Kavrin";

// Binds the folder browser's entry points: Shell32.dll from the system folder, else from the
// Windows folder, never by its bare name (a Shell32.dll beside the installer is not run).
void BindShellBrowseFunctions() {
  ShellBrowse = ShellBrowseFunctions{};
  ShellBrowse.Shell32 = LoadFromSystemOrWindowsFolder(kShellLibrary);
  if (!ShellBrowse.Shell32) return;
  ShellBrowse.SHBrowseForFolder =
      AsFunction<BrowseForFolderFunction>(GetProcAddress(ShellBrowse.Shell32, "SHBrowseForFolder"));
  ShellBrowse.SHGetMalloc = AsFunction<GetMallocFunction>(GetProcAddress(ShellBrowse.Shell32, "SHGetMalloc"));
  ShellBrowse.SHGetPathFromIDList =
      AsFunction<GetPathFromIDListFunction>(GetProcAddress(ShellBrowse.Shell32, "SHGetPathFromIDList"));
}

// WM_INITDIALOG: Browse only with a usable folder browser; the caption, centred, the proposed
// folder in the field, which takes at most 259 characters.
void InitFolderDialog(HWND dialog) {
  BindShellBrowseFunctions();
  if (!IsShellBrowseUsable(ShellBrowse)) DestroyWindow(GetDlgItem(dialog, IDC_BROWSE));
  SetWindowTextA(dialog, Setup.Caption);
  CenterWindow(dialog);
  SetDlgItemTextA(dialog, IDC_INSTALL_FOLDER, Setup.DefaultFolder);
  SendDlgItemMessageA(dialog, IDC_INSTALL_FOLDER, EM_LIMITTEXT, kFieldLimit, 0);
}

// OK can be pressed exactly while the field holds a character.
void UpdateOkButton(HWND dialog) {
  const LRESULT length = SendDlgItemMessageA(dialog, IDC_INSTALL_FOLDER, EM_LINELENGTH, 0, 0);
  EnableWindow(GetDlgItem(dialog, IDOK), length != 0);
}

// Browse: the system's folder browser over the whole namespace; the chosen folder, with
// "\Kavrin" below it as a rule, goes into the field. Nothing changes when the user cancels.
void BrowseForInstallFolder(HWND dialog) {
  IMalloc* allocator = nullptr;
  if (FAILED(ShellBrowse.SHGetMalloc(&allocator)) || !allocator) return;

  char displayName[kBrowsePathRoom];  // required by the browser, not used
  BROWSEINFOA info = {};
  info.hwndOwner = dialog;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = LoadMessage(IDS_BROWSE_TITLE);
  info.ulFlags = kBrowseFlags;
  info.lpfn = BrowseCallback;
  info.lParam = 0;
  LPITEMIDLIST item = ShellBrowse.SHBrowseForFolder(&info);
  if (item) {
    // Room for the longest path the browser gives plus "\Kavrin".
    char path[kBrowsePathRoom + sizeof kProposedName + 1] = "";
    if (ShellBrowse.SHGetPathFromIDList(item, path)) {
      ProposeBrowsedFolder(path, sizeof path);
      SetDlgItemTextA(dialog, IDC_INSTALL_FOLDER, path);
    }
    allocator->Free(item);
  }
  allocator->Release();
}

// "X:" alone (the drive's root once a separator is appended) or "X:" and a separator: a path
// from a drive's root.
int IsFullDrivePath(const char* folder) {
  if (!IsAsciiLetter(folder[0]) || folder[1] != ':') return 0;
  return !folder[2] || IsPathSeparator(folder[2]);
}

// Two equal separators, a server's name, a separator and a share's name: a path from a share.
// A server alone ("\\srv") or an empty name ("\\\srv", "\\srv\\share") names no folder.
int IsFullNetworkPath(const char* folder) {
  if (!IsPathSeparator(folder[0]) || folder[1] != folder[0]) return 0;
  if (!folder[2] || IsPathSeparator(folder[2])) return 0;
  const char* serverEnd = SkipToSeparator(folder + 2);
  return *serverEnd && serverEnd[1] && !IsPathSeparator(serverEnd[1]);
}

// Refusal of one attempt: the message over the dialog, which stays open for another try.
void Refuse(HWND dialog, UINT messageId) { ShowMessage(dialog, messageId, MB_ICONERROR); }

// A folder that is a link to another place, or lies in one: refused with 1070, which names the
// folder as typed, before anything in it is deleted or created (a folder yet to be made is
// judged by the parents that exist).
int IsLinkedFolder(const char* folder) {
  DWORD attributes[kFolderRoom];  // a folder of 259 characters has fewer components
  return IsFolderChainLinked(attributes, ReadFolderChainAttributes(folder, attributes, kFolderRoom));
}
void RefuseLinkedFolder(HWND dialog) {
  ShowMessage(dialog, IDS_FOLDER_IS_LINK, MB_ICONERROR, Setup.InstallFolderAsTyped);
}

// Length of the part of a full path that the walk up its parents never cuts: the drive ("C:",
// "C:\") or the share ("\\srv\share", with its separator when one follows).
size_t RootLength(const char* folder) {
  const char* end = folder;
  if (IsAsciiLetter(folder[0]) && folder[1] == ':') {
    end = folder + 2;
  } else if (IsPathSeparator(folder[0]) && folder[1] == folder[0]) {
    const char* serverEnd = SkipToSeparator(folder + 2);
    end = *serverEnd ? SkipToSeparator(serverEnd + 1) : serverEnd;
  }
  if (IsPathSeparator(*end)) ++end;
  return size_t(end - folder);
}

// The old 16-bit program in the chosen folder: deleted only when the user says Yes twice.
// 1 go on, 0 the user keeps it (the dialog stays open).
int ConfirmDeleteSixteenBitProgram(HWND dialog) {
  if (ShowMessage(dialog, IDS_SIXTEEN_BIT_FOUND, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES) return 0;
  if (ShowMessage(dialog, IDS_SIXTEEN_BIT_DELETE, MB_YESNO | MB_ICONQUESTION, Setup.InstallFolderAsTyped) != IDYES) {
    return 0;
  }
  char path[kFolderRoom];
  if (JoinPath(path, sizeof path, Setup.InstallFolder, kOldProgram)) DeleteFileA(path);
  return 1;
}

// The install size in kilobytes: the loose files' expanded sizes and the archive's size.
// 1 worked out, 0 a file is missing (its message shown).
int WorkOutInstallTotal(HWND dialog) {
  Setup.InstallTotal = 0;
  if (!CheckOrCopyLooseFiles(dialog, LOOSE_FILES_TEST)) return 0;

  char archive[kFolderRoom];
  WIN32_FIND_DATAA record;
  if (!JoinPath(archive, sizeof archive, Setup.SetupFolder, SETUP_ARCHIVE_NAME) || !FindFile(archive, &record)) {
    MessageBoxA(nullptr, "setup.kv is missing", nullptr, MB_OK);
    return 0;
  }
  Setup.InstallTotal = (Setup.InstallTotal + record.nFileSizeLow) / 1024;
  return 1;
}

// Makes the install folder the current folder, creating it with its missing parents when it
// cannot be entered. 1 done, 0 refused with message 1004. The folders are created from a copy:
// the creation cuts the text at its separators and puts backslashes back, and the message
// names the folder as the user typed it.
int EnterInstallFolder(HWND dialog) {
  if (_chdir(Setup.InstallFolderAsTyped) == 0) return 1;
  char creation[kFolderRoom];
  lstrcpynA(creation, Setup.InstallFolderAsTyped, sizeof creation);
  if (CreateFolderPath(creation) == 0 && _chdir(Setup.InstallFolderAsTyped) == 0) return 1;
  ShowMessage(dialog, IDS_FOLDER_NOT_CREATED, MB_ICONINFORMATION, Setup.InstallFolderAsTyped);
  return 0;
}

}  // namespace

int IsShellBrowseUsable(const ShellBrowseFunctions& functions) {
  return functions.Shell32 && functions.SHBrowseForFolder && functions.SHGetMalloc && functions.SHGetPathFromIDList;
}

UINT NormalizeTypedFolder(const char* typed, char* folder) {
  lstrcpynA(folder, typed, kFolderRoom);
  const size_t length = strlen(folder);
  if (length < 2) return IDS_INVALID_FOLDER;

  // Only a full path is taken: anything else would be resolved against the current folder
  // (of the process, or of the drive as in "C:Kavrin") and install wherever that happens to be.
  if (!IsFullDrivePath(folder) && !IsFullNetworkPath(folder)) return IDS_INVALID_FOLDER;

  if (length == 2) {  // "X:", the one full path of two characters
    folder[2] = '\\';
    folder[3] = 0;
  } else {
    char* last = LastCharPointer(folder);
    if (IsPathSeparator(*last)) *last = 0;
  }
  if (strlen(folder) > kLongestFolder) return IDS_INVALID_FOLDER;
  return 0;
}

int IsFolderChainLinked(const DWORD* attributes, int count) {
  for (int i = 0; i < count; ++i) {
    // INVALID_FILE_ATTRIBUTES, nothing there yet, has every bit set, the reparse point's too.
    if (attributes[i] != INVALID_FILE_ATTRIBUTES && (attributes[i] & FILE_ATTRIBUTE_REPARSE_POINT)) return 1;
  }
  return 0;
}

int ReadFolderChainAttributes(const char* folder, DWORD* attributes, int room) {
  char path[kFolderRoom];
  lstrcpynA(path, folder, sizeof path);
  const size_t root = RootLength(path);
  int count = 0;
  while (count < room && strlen(path) > root) {
    attributes[count++] = GetFileAttributesA(path);
    char* separator = FindLastSeparator(path);
    if (!separator || size_t(separator - path) < root) break;
    *separator = '\0';
  }
  return count;
}

void ProposeBrowsedFolder(char* path, int room) {
  const char* separator = FindLastSeparator(path);
  if (separator && BeginsWithProductName(separator + 1)) return;
  // When the name does not fit into the caller's room, the text stays as chosen.
  char proposed[kBrowsePathRoom + sizeof kProposedName + 1];
  lstrcpynA(proposed, path, sizeof proposed);
  if (AppendSeparator(proposed, sizeof proposed)) JoinPath(path, size_t(room), proposed, kProposedName);
}

// Dialog 100. Returns TRUE for every command it handles but OK (FALSE, as it always has).
INT_PTR CALLBACK FolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitFolderDialog(dialog);
      return TRUE;  // the dialog manager focuses the first control that takes it
    case WM_COMMAND:
      if (wParam == IDOK) {
        AcceptInstallFolder(dialog);
        return FALSE;
      }
      if (wParam == IDCANCEL) {
        EndFolderDialog(dialog, FOLDER_NOT_INSTALLED);
      } else if (LOWORD(wParam) == IDC_INSTALL_FOLDER) {
        UpdateOkButton(dialog);
      } else if (wParam == IDC_BROWSE) {
        if (IsShellBrowseUsable(ShellBrowse)) BrowseForInstallFolder(dialog);
      }
      return TRUE;
  }
  return FALSE;
}

int CALLBACK BrowseCallback(HWND browser, UINT event, LPARAM, LPARAM) {
  if (event == BFFM_INITIALIZED) CenterWindow(browser);
  return 0;
}

// The OK button. Validates the field's text as the install folder, works out the install size,
// creates and enters the folder, then locks the dialog and hands over to the shell-extension
// handover, which ends it. A refusal shows its message and leaves the dialog open and enabled,
// so that each attempt starts again from the field's text.
void AcceptInstallFolder(HWND dialog) {
  char typed[kFolderRoom] = "";
  GetDlgItemTextA(dialog, IDC_INSTALL_FOLDER, typed, sizeof typed);
  char folder[kFolderRoom];
  if (UINT refusal = NormalizeTypedFolder(typed, folder)) return Refuse(dialog, refusal);
  // Before anything is written into the folder or beside it.
  if (!CheckMediumArchive(dialog)) return;

  lstrcpynA(Setup.InstallFolderAsTyped, folder, sizeof Setup.InstallFolderAsTyped);
  lstrcpynA(Setup.InstallFolder, folder, sizeof Setup.InstallFolder);
  AppendSeparator(Setup.InstallFolder, sizeof Setup.InstallFolder);

  // The same folder however it is spelled (another drive letter onto it, a share, "\\?\"):
  // installing there would overwrite the medium's own files (README.TXT with an empty copy of
  // itself).
  if (IsSamePath(Setup.InstallFolder, Setup.SetupFolder)) return Refuse(dialog, IDS_SAME_FOLDER);
  if (IsLinkedFolder(Setup.InstallFolderAsTyped)) return RefuseLinkedFolder(dialog);
  if (IsHelpFileLocked(Setup.InstallFolder)) return Refuse(dialog, IDS_FOLDER_READ_ONLY);
  if (HasSixteenBitProgram(Setup.InstallFolder) && !ConfirmDeleteSixteenBitProgram(dialog)) return;
  if (!WorkOutInstallTotal(dialog)) return;
  if (!EnterInstallFolder(dialog)) return;

  // From here on the dialog takes no input; the handover ends it.
  EnableWindow(GetDlgItem(dialog, IDC_INSTALL_FOLDER), FALSE);
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
  HandOverShellExtension(dialog);
}

void EndFolderDialog(HWND dialog, FolderDialogResult result) { EndDialog(dialog, result); }

// DialogBoxParamA gives -1, or 0, when the dialog could not be made: nothing was installed, and
// the user is told so rather than left with no window at all.
FolderDialogResult JudgeFolderDialogResult(INT_PTR result) {
  if (result == FOLDER_ACCEPTED || result == FOLDER_EXTENSION_TURNED_OFF) return FolderDialogResult(result);
  return FOLDER_NOT_INSTALLED;
}

// Folder text -> 1 when "kavrin.exe" lies in it. A folder too long for a path with the name
// cannot hold it as far as the system's file functions can tell, and gives 0.
int HasSixteenBitProgram(const char* folder) {
  if (!folder[0]) return 0;
  char path[kFolderRoom];
  if (strlen(folder) >= sizeof path) return 0;
  lstrcpynA(path, folder, sizeof path);
  WIN32_FIND_DATAA record;
  return AppendSeparator(path, sizeof path) && JoinPath(path, sizeof path, path, kOldProgram) &&
         FindFile(path, &record);
}

// Folder ending with a separator -> 1 when the old help file lies in it and cannot be opened
// exclusively for reading and writing within 250 ms: a read-only medium, a write-protected
// file or one in use. Such a folder would not take the new files either.
int IsHelpFileLocked(const char* folder) {
  char path[kFolderRoom];
  WIN32_FIND_DATAA record;
  if (!JoinPath(path, sizeof path, folder, kOldHelpFile) || !FindFile(path, &record)) return 0;
  return !WaitForExclusiveAccess(path, 250);
}
