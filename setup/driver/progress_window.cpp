// The progress window: the dialog procedure of template 300. The extraction engine feeds it
// WM_SETUP_SETFILE and WM_SETUP_PROGRESS and learns of a cancel from the reply; the loose-file
// copy moves the Meter directly. All of it runs on the installer's one thread.
#include "setup/driver/progress_window.h"

#include "setup/controls/meter.h"
#include "setup/base/messages.h"
#include "setup/base/window_helpers.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

namespace {

// The two controls that the engine's messages change, looked up once per progress window: a
// look-up by id searches the window's children (under Wine a request to the server each time),
// and the engine sends a message for every member and every refill.
struct ProgressControls {
  HWND Dialog;    // the progress window they belong to; none before the first look-up
  HWND NameLine;  // control 104, the member-name line
  HWND Meter;     // control 100, the bar
};

ProgressControls Controls;

// The controls of `dialog`, looked up when they are not those of the window last asked for.
const ProgressControls& ControlsOf(HWND dialog) {
  if (Controls.Dialog != dialog)
    Controls = ProgressControls{dialog, GetDlgItem(dialog, IDC_PROGRESS_FILE), GetDlgItem(dialog, IDC_PROGRESS_METER)};
  return Controls;
}

// Sets `meter` to the extraction's units plus the loose-file bytes copied so far, in units.
void SetBarPosition(HWND meter, unsigned archiveUnits) {
  SendMessageA(meter, MTR_SETPOS, archiveUnits + Setup.BytesCopied / UNZIP_PROGRESS_UNIT, 0);
}

// Asks the cancel question; on Yes disables Cancel and sets CancelRequested for the senders to see.
void ConfirmCancel(HWND dialog) {
  if (ShowMessage(dialog, IDS_CANCEL_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
  Setup.CancelRequested = 1;
}

// Moves the bar, remembers the extraction's count and replies CancelRequested to the sender.
void ShowArchiveProgress(HWND dialog, WPARAM units) {
  SetBarPosition(ControlsOf(dialog).Meter, static_cast<unsigned>(units));
  Setup.ArchiveProgressUnits = static_cast<unsigned>(units);
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, Setup.CancelRequested);
}

}  // namespace

void StartProgressBar(HWND progressWindow) {
  HWND meter = ControlsOf(progressWindow).Meter;
  SendMessageA(meter, MTR_SETPOS, 0, 0);
  SendMessageA(meter, MTR_SETRANGE, Setup.InstallTotal / 10, 0);
}

void CountCopiedBytes(DWORD n) {
  Setup.BytesCopied += n;
  if (Setup.BytesCopied < Setup.LastMeterBytes + UNZIP_PROGRESS_UNIT) return;
  SetBarPosition(ControlsOf(Setup.ProgressWindow).Meter, Setup.ArchiveProgressUnits);
  Setup.LastMeterBytes = Setup.BytesCopied;
}

void FillProgressBar(HWND progressWindow) {
  SendMessageA(ControlsOf(progressWindow).Meter, MTR_SETPOS, Setup.InstallTotal / 10, 0);
}

int IsCancelRequested() { return Setup.CancelRequested; }

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextA(dialog, Setup.Caption);
      CenterWindow(dialog);
      return TRUE;
    case WM_SHOWWINDOW:
      if (wParam) {
        EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
        SetWindowTextA(ControlsOf(dialog).NameLine, "");
      }
      return FALSE;
    case WM_DESTROY:
      if (Controls.Dialog == dialog) Controls = ProgressControls{};
      return FALSE;
    case WM_COMMAND:
      // Only the Cancel button, Escape or the Close command (IDCANCEL), or IDOK, each with
      // notification code 0.
      if (wParam == IDOK || wParam == IDCANCEL) ConfirmCancel(dialog);
      return TRUE;
    case WM_SETUP_SETFILE:
      SetWindowTextA(ControlsOf(dialog).NameLine, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_SETUP_PROGRESS: ShowArchiveProgress(dialog, wParam); return TRUE;
    default: return FALSE;
  }
}
