// Minimal bodies for operations that have not landed yet, so that the sequence runs end to end.
// Each block goes away when its real implementation lands.
#include <windows.h>
#include "setup/driver/setup_context.h"
#include "setup/driver/checks.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/handover.h"
#include "setup/driver/loose_files.h"
#include "setup/controls/meter.h"
#include "setup/controls/progress_window.h"
#include "setup/offers/offers.h"

// ---- checks ----
int CheckWindowsVersion(HWND) { return 1; }
int CheckHelpViewer() { return 1; }
int LacksAdminRights() { return 0; }
int WaitForRunningCopies() { return 1; }
void CloseSnapdeck() {}
int CloseFileManagerExtension() { return 1; }
int WaitForExclusiveAccess(const char*, DWORD) { return 1; }
// ---- end checks ----

// ---- folder dialog ----
// OK takes the field's text, makes the folder and ends the dialog with 1; Cancel ends it with 1006.
INT_PTR CALLBACK FolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextA(dialog, Setup.Caption);
      SetDlgItemTextA(dialog, 102, Setup.DefaultFolder);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        GetDlgItemTextA(dialog, 102, Setup.InstallFolderAsTyped, 248);
        lstrcpyA(Setup.InstallFolder, Setup.InstallFolderAsTyped);
        lstrcatA(Setup.InstallFolder, "\\");
        CreateDirectoryA(Setup.InstallFolderAsTyped, nullptr);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 1006);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
int HasSixteenBitProgram(const char* folder) {
  char path[300];
  wsprintfA(path, "%s\\kavrin.exe", folder);
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
// ---- end folder dialog ----

// ---- offers ----
int OfferStep() { return 1; }
extern "C" int __stdcall GDSCompatibilityCheck(DWORD* reasons) {
  if (reasons) *reasons = 0;
  return 1;
}
// ---- end offers ----

// ---- extraction ----
int RunExtraction() { return 1; }
// ---- end extraction ----
