// The installer's entry point: one run of the setup sequence, step by step, on one thread.
// A step that refuses has shown its message (or the sequence shows 1006) and the run ends;
// nothing written so far is undone; the exit code is 0 on every path.
#include <windows.h>

#include "setup/controls/meter.h"
#include "setup/driver/progress_window.h"
#include "setup/driver/checks.h"
#include "setup/driver/default_folder.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/launch.h"
#include "setup/driver/loose_files.h"
#include "setup/driver/run_extraction.h"
#include "setup/driver/shell_registrations.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/runtime_binding.h"
#include "setup/driver/sequence.h"
#include "setup/setup_context.h"
#include "setup/offers/offers.h"
#include "setup/unzip/progress_timing.h"
#include "resource.h"

namespace {

// Reads the installer's own path, its last-write time (SetupTime) and its folder with the
// trailing separator (SetupFolder).
void ReadSetupFile() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(Setup.Instance, path, MAX_PATH);
  if (length >= MAX_PATH) length = 0;
  path[length] = '\0';
  WIN32_FIND_DATAA record;
  if (FindFile(path, &record)) Setup.SetupTime = record.ftLastWriteTime;
  char* separator = FindLastSeparator(path);
  if (separator) separator[1] = '\0';
  lstrcpynA(Setup.SetupFolder, separator ? path : "", sizeof Setup.SetupFolder);
}

// Before any DLL can be loaded: the program's and the current folder leave the search order,
// and the DLLs that the system's own DLLs load later by name come from the system folder.
// (SETUP_TEST_UNHARDENED: a test build without both, which the planted-DLL scenario catches.)
void HardenLibraryLoading() {
#ifndef SETUP_TEST_UNHARDENED
  RestrictDllSearchOrder();
  PreloadSystemLibraries();
#endif
}

// The record's module, the common controls, the caption of every box, the arrow cursor.
void StartUp(HINSTANCE instance) {
  Setup.Instance = instance;
  BoundInitCommonControls();
  LoadStringA(Setup.Instance, IDS_CAPTION, Setup.Caption, sizeof Setup.Caption);
  Setup.CurrentCursor = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(Setup.CurrentCursor);
}

// Refuses unsuitable systems and users, waits for running copies of the product, asks the tray
// tool to close and makes the File Manager add-on let go. 1 to go on; 0 when a check refused
// (it has shown its message).
int CheckEnvironment() {
  if (!CheckWindowsVersion(nullptr)) return 0;
  if (!CheckHelpViewer()) return 0;
  if (LacksAdminRights()) {
    ShowMessage(nullptr, IDS_NOT_ADMINISTRATOR, MB_ICONERROR);
    return 0;
  }
  if (!WaitForRunningCopies()) return 0;
  CloseSnapdeck();
  return CloseFileManagerExtension();
}

// What the folder dialog needs: the -argv0 text, the installer's own file, the proposed folder,
// the Meter's class and the installer's volume label.
void PrepareFolderChoice(const char* commandLine) {
  ParseArgv0(commandLine);
  ReadSetupFile();
  ProposeDefaultFolder();
  RegisterMeterClass(Setup.Instance);
  CheckInstallVolume();
}

// The folder dialog: accepts, creates and prepares the install folder (the stub included).
// 1 to go on; 0 when the run ends (with 1006 when the folder was refused or the dialog failed).
int ChooseInstallFolder() {
  INT_PTR folderResult =
      DialogBoxParamA(Setup.Instance, MAKEINTRESOURCEA(IDD_INSTALL_FOLDER), nullptr, FolderDlgProc, 0);
  switch (JudgeFolderDialogResult(folderResult)) {
    case FOLDER_NOT_INSTALLED: ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_TASKMODAL | MB_ICONINFORMATION); return 0;
    case FOLDER_EXTENSION_TURNED_OFF: return 0;
    case FOLDER_ACCEPTED: break;
  }
  return 1;
}

// The wait cursor from here on, the platform family, and the partner offers. 1 to go on; 0 when
// the user cancelled in an offer (1006 shown).
int OfferPartnerTools() {
  Setup.CurrentCursor = LoadCursorA(nullptr, IDC_WAIT);
  DetectWindowsNT();
  if (OfferStep() == OFFER_STEP_CANCELLED) {
    ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_ICONINFORMATION);
    return 0;
  }
  return 1;
}

// Shows the progress window with the bar at 0 and its range set to the install size in units of
// 10 kilobytes. 0 when the window cannot be made: without it the extraction could be neither
// watched nor cancelled, so nothing is extracted and the user hears that the software is not
// installed (1006).
int OpenProgressWindow() {
  Setup.ProgressWindow =
      CreateDialogParamA(Setup.Instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
  if (!Setup.ProgressWindow) {
    ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_TASKMODAL | MB_ICONINFORMATION);
    return 0;
  }
  ShowWindow(Setup.ProgressWindow, SW_SHOW);
  ProgressPhaseShown();
  Setup.SavedCursor = SetCursor(Setup.CurrentCursor);
  UpdateWindow(Setup.ProgressWindow);
  StartProgressBar(Setup.ProgressWindow);
  return 1;
}

// Extracts the archive, then copies the loose files with the extracted main program's time.
// 1 when both succeeded. Afterwards the cursor is restored and the bar stands at its end.
int ExtractAndCopyFiles() {
  const ProgressTicks since = ProgressClock();
  int ok = RunExtraction();
  ProgressTimed(PROGRESS_JOB, since);
  if (ok) {
    char packed[MAX_PATH + 16];
    JoinPath(packed, sizeof packed, Setup.InstallFolder, SETUP_PACKED_MAIN_PROGRAM);
    WIN32_FIND_DATAA record;
    if (FindFile(packed, &record)) Setup.LooseFileTime = record.ftLastWriteTime;
    ok = CheckOrCopyLooseFiles(Setup.ProgressWindow, LOOSE_FILES_COPY);
  }
  Setup.CurrentCursor = Setup.SavedCursor;
  SetCursor(Setup.CurrentCursor);
  FillProgressBar(Setup.ProgressWindow);
  return ok;
}

// Under the progress window: extraction, loose files and the main program moved into place; then
// the window goes. 1 when the installed files are complete; 0 when the run ends (1006 shown).
int InstallFiles() {
  if (!OpenProgressWindow()) return 0;
  const int ok = ExtractAndCopyFiles();
  if (ok && !MoveMainProgramIntoPlace(Setup.InstallFolder, SETUP_MAIN_PROGRAM)) {
    ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_ICONINFORMATION);
    return 0;
  }
  HWND progressWindow = Setup.ProgressWindow;
  ShowWindow(progressWindow, SW_HIDE);
  ProgressPhaseHidden();
  Setup.ProgressWindow = nullptr;
  DestroyWindow(progressWindow);
  if (!ok) {
    ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_TASKMODAL | MB_ICONINFORMATION);
    return 0;
  }
  return 1;
}

}  // namespace

// One run: each step either goes on or has told the user why the run ends.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  HardenLibraryLoading();
  StartUp(instance);
  if (!CheckEnvironment()) return 0;
  PrepareFolderChoice(commandLine);
  if (!ChooseInstallFolder()) return 0;
  if (!OfferPartnerTools()) return 0;
  if (!InstallFiles()) return 0;
  RemoveShellExtensionRegistrations();
  LaunchMainProgram();
  WriteProgressTimes();
  return 0;
}
