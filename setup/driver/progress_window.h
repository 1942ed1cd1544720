// The modeless progress window (template 300).
#pragma once
#include <windows.h>
#include "setup/unzip/unzip.h"

// Dialog procedure of template 300: caption and centring on WM_INITDIALOG, a fresh name line
// and an enabled Cancel button whenever the window is shown, the engine's WM_SETUP_SETFILE and
// WM_SETUP_PROGRESS (whose reply is CancelRequested), and the cancel question (message 1005).
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the bar of `progressWindow` to the extraction's units plus the loose-file bytes copied
// so far, in units of UNZIP_PROGRESS_UNIT bytes.
void MoveProgressBar(HWND progressWindow, unsigned archiveUnits);
