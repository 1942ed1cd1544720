// The install-folder dialog: the proposed folder, typed or picked in the system's folder
// browser; OK runs the folder's checks and preparation (install_folder.cpp) in order and hands
// over to the shell-extension handover, which ends the dialog.
#include "setup/driver/folder_dialog.h"

#include <string.h>
#include "setup/driver/handover.h"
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

constexpr int kFolderRoom = 260;      // the field's text and every path built here
constexpr int kFieldLimit = 259;      // characters the field takes
constexpr int kBrowsePathRoom = 264;  // what the folder browser may hand back
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;  // 9

constexpr char kShellLibrary[] = "Shell32.dll";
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

// Refusal of one attempt: the message over the dialog, which stays open for another try.
void Refuse(HWND dialog, UINT messageId) { ShowMessage(dialog, messageId, MB_ICONERROR); }

// A folder that is, or lies in, a link: 1070 names the folder as typed, before anything in it is
// deleted or created.
void RefuseLinkedFolder(HWND dialog) {
  ShowMessage(dialog, IDS_FOLDER_IS_LINK, MB_ICONERROR, Setup.InstallFolderAsTyped);
}

}  // namespace

int IsShellBrowseUsable(const ShellBrowseFunctions& functions) {
  return functions.Shell32 && functions.SHBrowseForFolder && functions.SHGetMalloc && functions.SHGetPathFromIDList;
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
  if (IsInstallFolderLinked()) return RefuseLinkedFolder(dialog);
  if (IsHelpFileLocked(Setup.InstallFolder)) return Refuse(dialog, IDS_FOLDER_READ_ONLY);
  if (HasSixteenBitProgram(Setup.InstallFolder) && !ConfirmDeleteSixteenBitProgram(dialog)) return;
  if (!WorkOutInstallTotal(dialog)) return;
  if (!EnterInstallFolder(dialog)) return;
  // A folder made just now is held and judged too: a link put at its name, or at a parent's,
  // since the first look is caught before anything is written into it.
  if (IsInstallFolderLinked()) return RefuseLinkedFolder(dialog);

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
