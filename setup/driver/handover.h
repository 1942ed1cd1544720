// Handing over a running shell extension and writing the stub DLL.
#pragma once
#include <windows.h>

// Ends the folder dialog with 1 (stub in place), 1006 (refused) or 0 (extension turned off).
void HandOverShellExtension(HWND folderDialog);
int RemoveShellExtensionRegistrations();                                                // always 1
int GetFileVersion(const char* path, DWORD* mostSignificant, DWORD* leastSignificant);  // 1 or 0

// The product's files that must not be in use, in the order they are tested; ends with "".
extern const char* const InUseFileList[];

// Finds the stub DLL's resource: 1 and Setup.StubData / Setup.StubSize set, 0 when missing.
int LoadStubResource();
// When the file at `stubPath` has the carried stub's file version: empties the text and sets
// Setup.StubUpToDate. Otherwise (also without version information) leaves both alone.
void CheckStubUpToDate(char* stubPath);
// The first 52-byte fixed file-information record in `bytes` whose file and product version
// parts are each at most `limit`: 1 and a copy in *record, or 0.
int FindFixedFileInfo(const BYTE* bytes, DWORD count, DWORD limit, VS_FIXEDFILEINFO* record);
// Polls for up to `milliseconds`, draining the thread's queue: 1 once both paths can be opened
// exclusively (an empty path counts as free), 0 when the time is up.
int WaitForFilesFree(DWORD milliseconds, const char* path1, const char* path2);
// Index into InUseFileList of the first file that lies in the install folder and is busy, or -1.
int FindFileInUse();
// Writes the carried stub as "KVSHLSTB.DLL" into the install folder with SetupTime as all
// three times: 1 written, 0 not (a partial file stays).
int WriteStubFile();
// The turn-off mark: HKEY_CURRENT_USER "Software\Tessaly\Kavrin\fm", "shlExt" = "0" (REG_SZ,
// the one byte without a NUL), which keeps the product's shell extension off until it runs again.
void WriteTurnOffMark();
// Deletes root\path with all its subkeys, deepest first: 0 deleted, else the registry's error
// code of the first key that could not be opened or deleted (the rest is left in place).
LONG DeleteRegistryTree(HKEY root, const char* path);
