// Environment checks run by the sequence before anything is proposed.
#pragma once
#include <windows.h>

int CheckWindowsVersion(HWND owner);       // 1 go on, 0 refused (message 1052 shown)
int CheckHelpViewer();                     // 1 go on, 0 refused (dialog 400 shown)
int LacksAdminRights();                    // 1 the user may not install (caller shows 1057)
int WaitForRunningCopies();                // 1 go on, 0 the user cancelled
void CloseSnapdeck();                      // asks the tray tool to close, if it runs
int CloseFileManagerExtension();           // 1 go on, 0 refused (message 1044 shown)
int WaitForExclusiveAccess(const char* path, DWORD milliseconds); // 1 opened, 0 time is up
