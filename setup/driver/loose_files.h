// The loose files beside the installer: tested by the folder dialog, copied after extraction
// into the install folder under the progress window; then the extracted main program is moved
// from its transport name to its final name.
#pragma once
#include <windows.h>

enum LooseFileMode { LOOSE_FILES_TEST = 0, LOOSE_FILES_COPY = 1 };

// One loose file of the medium.
struct LooseFileEntry {
  const char* Name;         // its name in the installer's folder; nullptr ends the table
  char SubstituteLastChar;  // when not 0, replaces the last character of the copy's name
};
extern const LooseFileEntry LooseFileTable[];

// Results of CopyFileWithProgress: 0 or the message id of the failure.
#define COPY_OK 0
#define COPY_CANNOT_OPEN_SOURCE 1017   // "Cannot open %s" (the source path)
#define COPY_CANNOT_CREATE_TARGET 1018 // "Cannot open %s for writing" (the target path)
#define COPY_WRITE_FAILED 1019         // "Error writing to %s" (the target path)

// Piece size of the copy, and the bytes per step of the bar.
#define LOOSE_COPY_PIECE 15360
#define LOOSE_COPY_METER_STEP 10240

int CheckOrCopyLooseFiles(HWND owner, LooseFileMode mode);  // 1 all passed, 0 stopped
int MoveMainProgramIntoPlace(const char* folder, const char* finalName);  // 1 or 0 (1018 shown)

DWORD GetExpandedSize(const char* path, DWORD defaultSize);  // SZDD size, else the default
int HasSetupTimeStamp(const WIN32_FIND_DATAA* found);         // last-write time == SetupTime
int CopyLooseFile(const char* source, int index);             // 1 copied, 0 failed (shown)
int CopyFileWithProgress(const char* source, const char* target);  // COPY_* result
int ReportCopyResult(int result, const char* source, const char* target);  // 1 no failure, 0
