// The installer's entry point: one run of the setup sequence, step by step, on one thread.
// A step that refuses has shown its message (or the sequence shows 1006) and the run ends;
// nothing written so far is undone; the exit code is 0 on every path.
#include <windows.h>

#include "setup/controls/meter.h"
#include "setup/driver/progress_window.h"
#include "setup/driver/checks.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/loose_files.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/runtime_binding.h"
#include "setup/driver/sequence.h"
#include "setup/setup_context.h"
#include "setup/offers/offers.h"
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

// Sends `message` with `wParam` to the Meter, control 100 of the progress window.
void SendToMeter(UINT message, WPARAM wParam) {
  SendDlgItemMessageA(Setup.ProgressWindow, IDC_PROGRESS_METER, message, wParam, 0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  // Before any DLL can be loaded: the program's and the current folder leave the search order,
  // and the DLLs that the system's own DLLs load later by name come from the system folder.
  // (SETUP_TEST_UNHARDENED: a test build without both, which the planted-DLL scenario catches.)
#ifndef SETUP_TEST_UNHARDENED
  RestrictDllSearchOrder();
  PreloadSystemLibraries();
#endif

  // 1-3: start-up.
  Setup.Instance = instance;
  BoundInitCommonControls();
  LoadStringA(Setup.Instance, IDS_CAPTION, Setup.Caption, sizeof Setup.Caption);
  Setup.CurrentCursor = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(Setup.CurrentCursor);

  // 4-9: environment checks.
  if (!CheckWindowsVersion(nullptr)) return 0;
  if (!CheckHelpViewer()) return 0;
  if (LacksAdminRights()) {
    ShowMessage(nullptr, 1057, MB_ICONERROR);
    return 0;
  }
  if (!WaitForRunningCopies()) return 0;
  CloseSnapdeck();
  if (!CloseFileManagerExtension()) return 0;

  // 10-14: preparation.
  ParseArgv0(commandLine);
  ReadSetupFile();
  ProposeDefaultFolder();
  RegisterMeterClass(Setup.Instance);
  CheckInstallVolume();

  // 15: the folder dialog.
  INT_PTR folderResult = DialogBoxParamA(Setup.Instance, MAKEINTRESOURCEA(IDD_INSTALL_FOLDER),
                                         nullptr, FolderDlgProc, 0);
  switch (JudgeFolderDialogResult(folderResult)) {
    case FOLDER_END_WITH_1006:
      ShowMessage(nullptr, 1006, MB_TASKMODAL | MB_ICONINFORMATION);
      return 0;
    case FOLDER_END_QUIETLY:
      return 0;
    case FOLDER_GO_ON:
      break;
  }

  // 16-18: the offer.
  Setup.CurrentCursor = LoadCursorA(nullptr, IDC_WAIT);
  DetectWindowsNT();
  if (OfferStep() == 2) {
    ShowMessage(nullptr, 1006, MB_ICONINFORMATION);
    return 0;
  }

  // 19-23: extraction and copy under the progress window.
  Setup.ProgressWindow = CreateDialogParamA(Setup.Instance, MAKEINTRESOURCEA(IDD_PROGRESS),
                                            nullptr, ProgressDlgProc, 0);
  if (!Setup.ProgressWindow) {
    // Without its window the extraction could be neither watched nor cancelled: nothing is
    // extracted, and the user hears that the software is not installed.
    ShowMessage(nullptr, 1006, MB_TASKMODAL | MB_ICONINFORMATION);
    return 0;
  }
  ShowWindow(Setup.ProgressWindow, SW_SHOW);
  Setup.SavedCursor = SetCursor(Setup.CurrentCursor);
  UpdateWindow(Setup.ProgressWindow);
  SendToMeter(MTR_SETPOS, 0);
  SendToMeter(MTR_SETRANGE, Setup.InstallTotal / 10);

  int ok = RunExtraction();
  if (ok) {
    char packed[MAX_PATH + 16];
    wsprintfA(packed, "%s%s", Setup.InstallFolder, SETUP_PACKED_MAIN_PROGRAM);
    WIN32_FIND_DATAA record;
    if (FindFile(packed, &record)) Setup.LooseFileTime = record.ftLastWriteTime;
    ok = CheckOrCopyLooseFiles(Setup.ProgressWindow, LOOSE_FILES_COPY);
  }
  Setup.CurrentCursor = Setup.SavedCursor;
  SetCursor(Setup.CurrentCursor);
  SendToMeter(MTR_SETPOS, Setup.InstallTotal / 10);

  // 24-26: finalisation.
  if (ok && !MoveMainProgramIntoPlace(Setup.InstallFolder, SETUP_MAIN_PROGRAM)) {
    ShowMessage(nullptr, 1006, MB_ICONINFORMATION);
    return 0;
  }
  HWND progressWindow = Setup.ProgressWindow;
  ShowWindow(progressWindow, SW_HIDE);
  Setup.ProgressWindow = nullptr;
  DestroyWindow(progressWindow);
  if (!ok) {
    ShowMessage(nullptr, 1006, MB_TASKMODAL | MB_ICONINFORMATION);
    return 0;
  }

  // 27: launch.
  LaunchMainProgram();
  return 0;
}
