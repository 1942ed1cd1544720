// The modeless progress window (template 300).
#pragma once
#include <windows.h>
#include "setup/controls/setup_messages.h"

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
