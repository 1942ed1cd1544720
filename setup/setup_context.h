// SetupContext: the one program-wide record of a run, in static storage. The steps of the
// sequence that fill it are declared in setup/driver/sequence.h.
#pragma once
#include <windows.h>

struct SetupContext {
  HINSTANCE Instance;              // the installer's own module (resources, dialogs)
  char Caption[29];                // string 1021, caption of every box and driver dialog
  HCURSOR CurrentCursor;           // arrow at start; IDC_WAIT once the folder is accepted
  HCURSOR SavedCursor;             // the cursor in force when the wait cursor went up
  char ArgvText[260];              // the text after "-argv0", passed on to the main program
  char SetupFolder[260];           // the installer's folder, ending with its separator
  FILETIME SetupTime;              // last-write time of the installer's own file
  char DefaultFolder[264];         // proposed install folder, initially "C:\Kavrin"
  char InstallFolderAsTyped[260];  // accepted install folder, as a rule without trailing separator (<= 247 chars)
  char InstallFolder[260];         // InstallFolderAsTyped ending with exactly one separator (<= 248 chars)
  DWORD InstallTotal;              // loose files' expanded sizes + archive size, then in kilobytes
  FILETIME LooseFileTime;          // last-write time of the extracted "kavrin32.ex_"
  HWND ProgressWindow;             // the progress window while it exists
  int CancelRequested;             // 1 once the user confirmed cancelling; never cleared
  unsigned ArchiveProgressUnits;   // last extraction progress count received, units of 10240 bytes
  DWORD BytesCopied;               // bytes copied so far by the loose-file copy
  DWORD LastMeterBytes;            // BytesCopied at the loose-file copy's last bar update
  BOOL IsWindowsNT;                // the system is of the Windows NT family
  BOOL VolumeLabelMatch;           // the installer's volume has the product's label: "R" not "S"
  const BYTE* StubData;            // the stub DLL's bytes in the installer's resources
  DWORD StubSize;                  // their count
  BOOL StubUpToDate;               // the stub on disk has the carried file version
};

extern SetupContext Setup;
