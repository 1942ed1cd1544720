// The stub DLL that the installer carries as a resource: finding it, comparing its version with
// the file in the install folder, and writing it there.
#pragma once
#include <windows.h>

// The stub's file name in the install folder.
extern const char STUB_FILE_NAME[];

// Finds the stub DLL's resource: 1 and Setup.StubData / Setup.StubSize set, 0 when missing.
int LoadStubResource();
// When the file at `stubPath` has the carried stub's file version: empties the text and sets
// Setup.StubUpToDate. Otherwise (also without version information) leaves both alone.
void CheckStubUpToDate(char* stubPath);
// The first 52-byte fixed file-information record in `bytes` whose file and product version
// parts are each at most `limit`: 1 and a copy in *record, or 0.
int FindFixedFileInfo(const BYTE* bytes, DWORD count, DWORD limit, VS_FIXEDFILEINFO* record);
// Writes the carried stub as "KVSHLSTB.DLL" into the install folder with SetupTime as all
// three times: 1 written, 0 not (a partial file stays).
int WriteStubFile();
