// The file version of a program or DLL on disk, from its version information.
#pragma once
#include <windows.h>

// The fixed file version of the file at `path`: 1 and both halves set, or 0 with both halves 0
// when the file has no readable fixed file-information record.
int GetFileVersion(const char* path, DWORD* mostSignificant, DWORD* leastSignificant);
