// Handing over a running shell extension before the product's files are replaced.
#pragma once
#include <windows.h>

// Ends the folder dialog with FOLDER_ACCEPTED (stub in place), FOLDER_NOT_INSTALLED (refused) or
// FOLDER_EXTENSION_TURNED_OFF.
void HandOverShellExtension(HWND folderDialog);

// The product's files that must not be in use, in the order they are tested; ends with "".
extern const char* const InUseFileList[];

// Polls for up to `milliseconds`, draining the thread's queue: 1 once both paths can be opened
// exclusively (an empty path counts as free), 0 when the time is up.
int WaitForFilesFree(DWORD milliseconds, const char* path1, const char* path2);
// Index into InUseFileList of the first file that lies in the install folder and is busy, or -1.
int FindFileInUse();
// The turn-off mark: HKEY_CURRENT_USER "Software\Tessaly\Kavrin\fm", "shlExt" = "0" (REG_SZ,
// the one byte without a NUL), which keeps the product's shell extension off until it runs again.
void WriteTurnOffMark();
