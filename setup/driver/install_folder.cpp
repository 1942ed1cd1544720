// The install folder's own checks and its preparation, as the folder dialog's OK runs them: the
// typed text taken as a full path, links in its chain, the old 16-bit version and its help file,
// the install size, and the folder's creation.
#include "setup/driver/install_folder.h"

#include <direct.h>
#include <string.h>
#include "setup/base/file_waits.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/system_family.h"
#include "setup/driver/checks.h"
#include "setup/driver/loose_files.h"
#include "setup/driver/sequence.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

namespace {

// The module's state: the install folder held open (HoldInstallFolder), INVALID_HANDLE_VALUE
// while none is.
struct InstallFolderState {
  HANDLE Held;
};
InstallFolderState InstallFolderHold = {INVALID_HANDLE_VALUE};

constexpr int kFolderRoom = 260;        // the field's text and every path built here
constexpr size_t kLongestFolder = 247;  // longest accepted folder, without its separator
constexpr char kOldHelpFile[] = "kavrin.hlp";
constexpr char kOldProgram[] = "kavrin.exe";

// "X:" alone (the drive's root once a separator is appended) or "X:" and a separator: a path
// from a drive's root.
int IsFullDrivePath(const char* folder) {
  if (!IsAsciiLetter(folder[0]) || folder[1] != ':') return 0;
  return !folder[2] || IsPathSeparator(folder[2]);
}

// Two equal separators, a server's name, a separator and a share's name: a path from a share.
// A server alone ("\\srv") or an empty name ("\\\srv", "\\srv\\share") names no folder.
int IsFullNetworkPath(const char* folder) {
  if (!IsPathSeparator(folder[0]) || folder[1] != folder[0]) return 0;
  if (!folder[2] || IsPathSeparator(folder[2])) return 0;
  const char* serverEnd = SkipToSeparator(folder + 2);
  return *serverEnd && serverEnd[1] && !IsPathSeparator(serverEnd[1]);
}

// Length of the part of a full path that the walk up its parents never cuts: the drive ("C:",
// "C:\") or the share ("\\srv\share", with its separator when one follows).
size_t RootLength(const char* folder) {
  const char* end = folder;
  if (IsAsciiLetter(folder[0]) && folder[1] == ':') {
    end = folder + 2;
  } else if (IsPathSeparator(folder[0]) && folder[1] == folder[0]) {
    const char* serverEnd = SkipToSeparator(folder + 2);
    end = *serverEnd ? SkipToSeparator(serverEnd + 1) : serverEnd;
  }
  if (IsPathSeparator(*end)) ++end;
  return size_t(end - folder);
}

}  // namespace

UINT NormalizeTypedFolder(const char* typed, char* folder) {
  lstrcpynA(folder, typed, kFolderRoom);
  const size_t length = strlen(folder);
  if (length < 2) return IDS_INVALID_FOLDER;

  // Only a full path is taken: anything else would be resolved against the current folder
  // (of the process, or of the drive as in "C:Kavrin") and install wherever that happens to be.
  if (!IsFullDrivePath(folder) && !IsFullNetworkPath(folder)) return IDS_INVALID_FOLDER;

  if (length == 2) {  // "X:", the one full path of two characters
    folder[2] = '\\';
    folder[3] = 0;
  } else {
    char* last = LastCharPointer(folder);
    if (IsPathSeparator(*last)) *last = 0;
  }
  if (strlen(folder) > kLongestFolder) return IDS_INVALID_FOLDER;
  return 0;
}

int IsFolderChainLinked(const DWORD* attributes, int count) {
  for (int i = 0; i < count; ++i) {
    // INVALID_FILE_ATTRIBUTES, nothing there yet, has every bit set, the reparse point's too.
    if (attributes[i] != INVALID_FILE_ATTRIBUTES && (attributes[i] & FILE_ATTRIBUTE_REPARSE_POINT)) return 1;
  }
  return 0;
}

int ReadFolderChainAttributes(const char* folder, DWORD* attributes, int room) {
  char path[kFolderRoom];
  lstrcpynA(path, folder, sizeof path);
  const size_t root = RootLength(path);
  int count = 0;
  while (count < room && strlen(path) > root) {
    attributes[count++] = GetFileAttributesA(path);
    char* separator = FindLastSeparator(path);
    if (!separator || size_t(separator - path) < root) break;
    *separator = '\0';
  }
  return count;
}

void HoldInstallFolder(const char* folder) {
  HANDLE held = INVALID_HANDLE_VALUE;
  if (RunsOnWindowsNT()) {
    // Read access, so that the share mode counts; without FILE_SHARE_DELETE, an opening for a
    // rename or removal fails. The link itself is held if one stands there: it is judged next.
    held = CreateFileA(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (InstallFolderHold.Held != INVALID_HANDLE_VALUE) CloseHandle(InstallFolderHold.Held);
  InstallFolderHold.Held = held;
}

int IsInstallFolderLinked() {
  HoldInstallFolder(Setup.InstallFolderAsTyped);
  return IsLinkedFolder(Setup.InstallFolderAsTyped);
}

// Folder text -> 1 when "kavrin.exe" lies in it. A folder too long for a path with the name
// cannot hold it as far as the system's file functions can tell, and gives 0.
int HasSixteenBitProgram(const char* folder) {
  if (!folder[0]) return 0;
  char path[kFolderRoom];
  if (strlen(folder) >= sizeof path) return 0;
  lstrcpynA(path, folder, sizeof path);
  WIN32_FIND_DATAA record;
  return AppendSeparator(path, sizeof path) && JoinPath(path, sizeof path, path, kOldProgram) &&
         FindFile(path, &record);
}

// Folder ending with a separator -> 1 when the old help file lies in it and cannot be opened
// exclusively for reading and writing within 250 ms: a read-only medium, a write-protected
// file or one in use. Such a folder would not take the new files either.
int IsHelpFileLocked(const char* folder) {
  char path[kFolderRoom];
  WIN32_FIND_DATAA record;
  if (!JoinPath(path, sizeof path, folder, kOldHelpFile) || !FindFile(path, &record)) return 0;
  return !WaitForExclusiveAccess(path, 250);
}

int IsLinkedFolder(const char* folder) {
  DWORD attributes[kFolderRoom];  // a folder of 259 characters has fewer components
  return IsFolderChainLinked(attributes, ReadFolderChainAttributes(folder, attributes, kFolderRoom));
}

int ConfirmDeleteSixteenBitProgram(HWND dialog) {
  if (ShowMessage(dialog, IDS_SIXTEEN_BIT_FOUND, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES) return 0;
  if (ShowMessage(dialog, IDS_SIXTEEN_BIT_DELETE, MB_YESNO | MB_ICONQUESTION, Setup.InstallFolderAsTyped) != IDYES) {
    return 0;
  }
  char path[kFolderRoom];
  if (JoinPath(path, sizeof path, Setup.InstallFolder, kOldProgram)) DeleteFileA(path);
  return 1;
}

int WorkOutInstallTotal(HWND dialog) {
  Setup.InstallTotal = 0;
  if (!CheckOrCopyLooseFiles(dialog, LOOSE_FILES_TEST)) return 0;

  char archive[kFolderRoom];
  WIN32_FIND_DATAA record;
  if (!JoinPath(archive, sizeof archive, Setup.SetupFolder, SETUP_ARCHIVE_NAME) || !FindFile(archive, &record)) {
    MessageBoxA(nullptr, "setup.kv is missing", nullptr, MB_OK);
    return 0;
  }
  Setup.InstallTotal = (Setup.InstallTotal + record.nFileSizeLow) / 1024;
  return 1;
}

// The folders are created from a copy: the creation cuts the text at its separators and puts
// backslashes back, and the message names the folder as the user typed it.
int EnterInstallFolder(HWND dialog) {
  if (_chdir(Setup.InstallFolderAsTyped) == 0) return 1;
  char creation[kFolderRoom];
  lstrcpynA(creation, Setup.InstallFolderAsTyped, sizeof creation);
  if (CreateFolderPath(creation) == 0 && _chdir(Setup.InstallFolderAsTyped) == 0) return 1;
  ShowMessage(dialog, IDS_FOLDER_NOT_CREATED, MB_ICONINFORMATION, Setup.InstallFolderAsTyped);
  return 0;
}
