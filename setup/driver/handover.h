// Handing over a running shell extension and writing the stub DLL.
#pragma once
#include <windows.h>

// Ends the folder dialog with 1 (stub in place), 1006 (refused) or 0 (extension turned off).
void HandOverShellExtension(HWND folderDialog);
int RemoveShellExtensionRegistrations();        // always 1
int GetFileVersion(const char* path, DWORD* mostSignificant, DWORD* leastSignificant); // 1 or 0
