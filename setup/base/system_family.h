// Which family of Windows the installer runs on, for the steps that must tell them apart before
// the sequence records it (the proposal of the install folder, the rights probe, folder identity).
#pragma once
#include <windows.h>

// 1 on the Windows NT family (GetVersionExA's platform id VER_PLATFORM_WIN32_NT), 0 on Windows
// 95/98/Me and when the version cannot be read.
int RunsOnWindowsNT();
