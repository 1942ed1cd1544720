// The loose files beside the installer: tested by the folder dialog, copied after extraction.
#pragma once
#include <windows.h>

enum LooseFileMode { LOOSE_FILES_TEST = 0, LOOSE_FILES_COPY = 1 };

int CheckOrCopyLooseFiles(HWND owner, LooseFileMode mode);  // 1 all passed, 0 stopped
int MoveMainProgramIntoPlace(const char* folder, const char* finalName);  // 1 or 0 (1018 shown)
