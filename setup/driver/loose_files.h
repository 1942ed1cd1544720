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

// Results of CopyFileWithProgress; ReportCopyResult shows the message of a failure.
enum CopyResult {
  COPY_OK,                    // copied (or stopped at a cancel)
  COPY_CANNOT_OPEN_SOURCE,    // "Cannot open %s" (the source path)
  COPY_CANNOT_CREATE_TARGET,  // "Cannot open %s for writing" (the target path)
  COPY_WRITE_FAILED,          // "Error writing to %s" (the target path)
};

// Piece size of the copy; the bar moves after every UNZIP_PROGRESS_UNIT bytes.
#define LOOSE_COPY_PIECE 15360

int CheckOrCopyLooseFiles(HWND owner, LooseFileMode mode);                // 1 all passed, 0 stopped
int MoveMainProgramIntoPlace(const char* folder, const char* finalName);  // 1 or 0 (1018 shown)

DWORD GetExpandedSize(const char* path, DWORD defaultSize);  // SZDD size, else the default
int HasSetupTimeStamp(const WIN32_FIND_DATAA* found);        // last-write time == SetupTime
int CopyLooseFile(const char* source, int index);            // 1 copied, 0 failed (shown)
CopyResult CopyFileWithProgress(const char* source, const char* target);
int ReportCopyResult(CopyResult result, const char* source, const char* target);  // 1 no failure, 0
