// The message catalogue: numbered texts from the string table, with "!" continuation.
#pragma once
#include <windows.h>

const char* LoadMessage(UINT id);
int ShowMessage(HWND owner, UINT id, UINT style, ...);
