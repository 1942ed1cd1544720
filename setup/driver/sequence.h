// Decisions of the setup sequence over plain values, kept apart from WinMain so that they are
// tested without a display.
#pragma once
#include <windows.h>

// What the run does after the folder dialog (template 100) returned `result`.
enum FolderDialogOutcome {
  FOLDER_GO_ON,          // 1: the folder is accepted, the stub is in place
  FOLDER_END_QUIETLY,    // 0: the user turned the shell extension off and has been told
  FOLDER_END_WITH_1006,  // 1006 (refused or cancelled), or the dialog could not be shown (-1)
};
FolderDialogOutcome JudgeFolderDialogResult(INT_PTR result);
