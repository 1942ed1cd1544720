// The modeless progress window (template 300).
#pragma once
#include <windows.h>
#include "setup/unzip/unzip.h"

// Dialog procedure of template 300: caption and centring on WM_INITDIALOG, a fresh name line
// and an enabled Cancel button whenever the window is shown, the engine's WM_SETUP_SETFILE and
// WM_SETUP_PROGRESS (whose reply is CancelRequested), and the cancel question (message 1005).
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The bar's arithmetic, in one place. Its range is the install size (Setup.InstallTotal, in
// kilobytes) in units of UNZIP_PROGRESS_UNIT bytes; its position the extraction's units plus the
// loose-file bytes copied so far in the same units.

// A freshly shown progress window: the bar at 0, its range set.
void StartProgressBar(HWND progressWindow);
// Counts `n` bytes that the loose-file copy has written and moves the bar of Setup.ProgressWindow
// once at least a unit more has been copied since its last move.
void CountCopiedBytes(DWORD n);
// The bar at its end, once the files are in place (or the installation has ended).
void FillProgressBar(HWND progressWindow);

// Whether the user has confirmed the cancel question. The engine learns it through its two
// channels (the reply to WM_SETUP_PROGRESS, and the flag that the extraction step hands it);
// every other reader asks here.
int IsCancelRequested();
