// The steps of the setup sequence that WinMain runs, and its decisions over plain values, kept
// apart from WinMain so that they are tested without a display.
#pragma once
#include <windows.h>

// Fixed names of the payload beside the installer and in the install folder.
#define SETUP_ARCHIVE_NAME "setup.kv"
#define SETUP_PACKED_MAIN_PROGRAM "kavrin32.ex_"
#define SETUP_MAIN_PROGRAM "KAVRIN32.EXE"

void ParseArgv0(const char* commandLine);
void CheckInstallVolume();
void DetectWindowsNT();

// What the run does after the folder dialog (template 100) returned `result`.
enum FolderDialogOutcome {
  FOLDER_GO_ON,              // 1: the folder is accepted, the stub is in place
  FOLDER_END_QUIETLY,        // 0: the user turned the shell extension off and has been told
  FOLDER_END_NOT_INSTALLED,  // 1006 (refused or cancelled), or the dialog could not be shown (-1)
};
FolderDialogOutcome JudgeFolderDialogResult(INT_PTR result);
