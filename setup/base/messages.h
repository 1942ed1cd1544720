// The message catalogue: numbered texts from the string table, with "!" continuation.
#pragma once
#include <windows.h>

// Entry `id` with its "!" chain joined; valid until the third following call.
const char* LoadMessage(UINT id);
// Formats entry `id` with the arguments and shows it under Caption; returns the answer.
int ShowMessage(HWND owner, UINT id, UINT style, ...);

// Tests only: a function that receives this module's message boxes (ShowMessage's and both
// internal-error boxes) in place of MessageBoxA; nullptr restores the real boxes.
typedef int (*MessageBoxHook)(HWND owner, const char* text, const char* caption, UINT style);
void SetMessageBoxHook(MessageBoxHook hook);
