// Which Windows the installer runs on: the one version query of the program, and the family that
// the steps tell apart before the sequence records it (the proposal of the install folder, the
// rights probe, folder identity).
#pragma once
#include <windows.h>

// GetVersionExA with the 148-byte record: 1 and `version` filled, or 0 when the query failed.
int QueryWindowsVersion(OSVERSIONINFOA* version);
// The same with the extended 156-byte record, which adds the service pack's numbers.
int QueryWindowsVersionEx(OSVERSIONINFOEXA* version);

// 1 on the Windows NT family (GetVersionExA's platform id VER_PLATFORM_WIN32_NT), 0 on Windows
// 95/98/Me and when the version cannot be read.
int RunsOnWindowsNT();
