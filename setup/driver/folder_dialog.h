// The install-folder dialog (template 100).
#pragma once
#include <windows.h>

INT_PTR CALLBACK FolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int HasSixteenBitProgram(const char* folder);   // 1 when "kavrin.exe" lies in the folder
