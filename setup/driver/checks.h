// Environment checks run by the sequence before anything is proposed.
#pragma once
#include <windows.h>

int CheckWindowsVersion(HWND owner);  // 1 go on, 0 refused (message 1052 shown)
int CheckHelpViewer();                // 1 go on, 0 refused (dialog 400 shown)
INT_PTR CALLBACK HelpViewerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int LacksAdminRights();  // 1 the user may not install (caller shows 1057)
int CanChangeRegistryKey(HKEY root, const char* parent, const char* child);  // 1 a change succeeded
int WaitForRunningCopies();                                                  // 1 go on, 0 the user cancelled
void CloseSnapdeck();                                                        // asks the tray tool to close, if it runs
HWND ReadSnapdeckWindow();                                         // the tray tool's window from the registry, or 0
int CloseFileManagerExtension();                                   // 1 go on, 0 refused (message 1044 shown)
int WaitForExclusiveAccess(const char* path, DWORD milliseconds);  // 1 opened, 0 time is up

// The decisions of the checks over plain values, beside the platform queries that feed them,
// so that states Wine cannot be put in (no rights, an old platform id) are tested as well.
int IsSupportedWindowsVersion(DWORD platformId, DWORD majorVersion, DWORD minorVersion);
int IsHelpViewerRecent(DWORD mostSignificant, DWORD leastSignificant);
int DecideLacksAdminRights(int classesReadable, int probeChanged);
LONG ParseLeadingDecimal(const char* text);  // atol-like; 0 when there is no number
