// The steps of the setup sequence that WinMain runs, and its decisions over plain values, kept
// apart from WinMain so that they are tested without a display.
//
// Results in the driver: a step answers int 1 (go on) or 0 (refused: it has shown its message);
// a step with more than two outcomes answers a named enum (FolderDialogResult, CopyResult); a
// check that finds a message to show answers its id, 0 for none (NormalizeTypedFolder).
#pragma once
#include <windows.h>

// Fixed names of the payload beside the installer and in the install folder.
#define SETUP_ARCHIVE_NAME "setup.kv"
#define SETUP_PACKED_MAIN_PROGRAM "kavrin32.ex_"
#define SETUP_MAIN_PROGRAM "KAVRIN32.EXE"

void ParseArgv0(const char* commandLine);
void CheckInstallVolume();
void DetectWindowsNT();
