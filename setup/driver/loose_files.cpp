// The loose-file test and copy, and the move of the main program into place.
//
// Every loose file must carry exactly the installer's own last-write time. The copy goes in
// pieces of 15360 bytes through one buffer, moves the Meter after every progress unit (counted
// across all loose files of the run, on top of the extraction's units) and stamps each copy
// with the time of the extracted main program.
#include "setup/driver/loose_files.h"

#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/scoped_win.h"
#include "setup/base/window_helpers.h"
#include "setup/driver/progress_window.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"
#include "setup/unzip/own_file.h"

const LooseFileEntry LooseFileTable[] = {
    {"README.TXT", 0},
    {nullptr, 0},
};

namespace {

constexpr int kPathRoom = 260;   // bytes of a path text, NUL included
constexpr int kSzddHeader = 14;  // bytes of the SZDD header read
constexpr BYTE kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

// Gives the copy LooseFileTime as its creation, last-access and last-write time.
void StampWithLooseFileTime(HFILE target) {
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(target));
  SetFileTime(handle, &Setup.LooseFileTime, &Setup.LooseFileTime, &Setup.LooseFileTime);
}

}  // namespace

// 1 exactly when the found file's last-write time equals SetupTime in all 64 bits.
int HasSetupTimeStamp(const WIN32_FIND_DATAA* found) {
  return found->ftLastWriteTime.dwLowDateTime == Setup.SetupTime.dwLowDateTime &&
         found->ftLastWriteTime.dwHighDateTime == Setup.SetupTime.dwHighDateTime;
}

// The size the file has once expanded: the size in its SZDD header when it has a complete one
// with both magic values, else `defaultSize`.
DWORD GetExpandedSize(const char* path, DWORD defaultSize) {
  ScopedFile file(_lopen(path, OF_READ));
  if (!file.IsOpen()) return defaultSize;
  BYTE header[kSzddHeader];
  if (_lread(file.Get(), header, kSzddHeader) != kSzddHeader) return defaultSize;
  for (int i = 0; i < 8; ++i) {
    if (header[i] != kSzddMagic[i]) return defaultSize;
  }
  return header[10] | header[11] << 8 | header[12] << 16 | static_cast<DWORD>(header[13]) << 24;
}

// Copies `source` to `target` (created or truncated) in pieces of 15360 bytes, moving the bar
// as it goes. The copy ends after the piece that reaches the source's end (a source whose size
// is a multiple of the piece ends with a read of 0 bytes) or after the piece in hand when a
// cancel is requested; the target then gets LooseFileTime. A short write, and a failing read,
// give COPY_WRITE_FAILED; the partial target stays. A target that is the source itself, under
// whatever spelling, is never opened (creating it would truncate the source):
// COPY_CANNOT_CREATE_TARGET.
CopyResult CopyFileWithProgress(const char* source, const char* target) {
  ScopedFile input(_lopen(source, OF_READ));
  if (!input.IsOpen()) return COPY_CANNOT_OPEN_SOURCE;
  ScopedGlobalMemory buffer(GMEM_MOVEABLE, LOOSE_COPY_PIECE);
  if (!buffer.Bytes()) return COPY_CANNOT_OPEN_SOURCE;
  if (IsSamePath(target, source)) return COPY_CANNOT_CREATE_TARGET;
  ScopedFile output(CreateOwnFile(target));  // a link at the target's name is replaced, not followed
  if (!output.IsOpen()) return COPY_CANNOT_CREATE_TARGET;
  for (;;) {
    UINT n = _lread(input.Get(), buffer.Bytes(), LOOSE_COPY_PIECE);
    if (n == static_cast<UINT>(HFILE_ERROR)) return COPY_WRITE_FAILED;
    if (_lwrite(output.Get(), buffer.Bytes(), n) != n) return COPY_WRITE_FAILED;
    CountCopiedBytes(n);
    if (n < LOOSE_COPY_PIECE || IsCancelRequested()) {
      StampWithLooseFileTime(output.Get());
      return COPY_OK;
    }
  }
}

// Shows the message of a failed copy, owned by the progress window: the source's name when it
// cannot be opened, else the target's. 1 when there was no failure, else 0.
int ReportCopyResult(CopyResult result, const char* source, const char* target) {
  switch (result) {
    case COPY_CANNOT_OPEN_SOURCE:
      ShowMessage(Setup.ProgressWindow, IDS_CANNOT_OPEN_SOURCE, MB_ICONERROR, source);
      return 0;
    case COPY_CANNOT_CREATE_TARGET:
      ShowMessage(Setup.ProgressWindow, IDS_CANNOT_OPEN_TARGET, MB_ICONERROR, target);
      return 0;
    case COPY_WRITE_FAILED: ShowMessage(Setup.ProgressWindow, IDS_WRITE_FAILED, MB_ICONERROR, target); return 0;
    case COPY_OK: break;
  }
  return 1;
}

// Copies loose file `index` of the table from `source` into the install folder under its
// copy's name, which the progress window's name line shows meanwhile.
int CopyLooseFile(const char* source, int index) {
  const LooseFileEntry& entry = LooseFileTable[index];
  char name[kPathRoom];
  lstrcpynA(name, entry.Name, kPathRoom);
  if (entry.SubstituteLastChar) *LastCharPointer(name) = entry.SubstituteLastChar;
  SetDlgItemTextA(Setup.ProgressWindow, IDC_PROGRESS_FILE, name);
  char target[kPathRoom];
  if (!JoinPath(target, sizeof target, Setup.InstallFolder, name)) {
    return ReportCopyResult(COPY_CANNOT_CREATE_TARGET, source, Setup.InstallFolder);
  }
  return ReportCopyResult(CopyFileWithProgress(source, target), source, target);
}

// For every loose file in order: it must lie beside the installer (else 1013) with the
// installer's time stamp (else 1023), both shown to `owner` with the file's name. Test mode
// adds each file's expanded size to InstallTotal; copy mode drains the queue, puts up the
// current cursor and copies the file, stopping on a failure or a cancel. 1 when all passed.
int CheckOrCopyLooseFiles(HWND owner, LooseFileMode mode) {
  for (int index = 0; LooseFileTable[index].Name; ++index) {
    const char* name = LooseFileTable[index].Name;
    char path[kPathRoom];
    WIN32_FIND_DATAA found;
    if (!JoinPath(path, sizeof path, Setup.SetupFolder, name) || !FindFile(path, &found)) {
      ShowMessage(owner, IDS_LOOSE_FILE_MISSING, MB_ICONERROR, name);
      return 0;
    }
    if (!HasSetupTimeStamp(&found)) {
      ShowMessage(owner, IDS_LOOSE_FILE_TIME, MB_ICONERROR, name);
      return 0;
    }
    if (mode == LOOSE_FILES_TEST) {
      Setup.InstallTotal += GetExpandedSize(path, found.nFileSizeLow);
    } else {
      DrainMessageQueue(DRAIN_TRANSLATE_KEYS);
      SetCursor(Setup.CurrentCursor);
      if (!CopyLooseFile(path, index) || IsCancelRequested()) return 0;
    }
  }
  return 1;
}

// Replaces `folder` + `finalName` by the extracted file of the same name with "_" as its last
// character. When the rename fails (the final name is held by a running program, say), shows
// 1018 with the final path and deletes the extracted file, so that neither name remains.
int MoveMainProgramIntoPlace(const char* folder, const char* finalName) {
  char target[kPathRoom];
  char source[kPathRoom];
  if (!JoinPath(target, sizeof target, folder, finalName)) {
    ShowMessage(Setup.ProgressWindow, IDS_CANNOT_OPEN_TARGET, MB_ICONERROR, finalName);
    return 0;
  }
  lstrcpyA(source, target);
  *LastCharPointer(source) = '_';
  // A link at the final name goes with its deletion (DeleteFileA removes the link's own name,
  // never what it leads to), and the rename follows nothing that stands at its target: it fails.
  DeleteFileA(target);
  if (MoveFileA(source, target)) return 1;
  ShowMessage(Setup.ProgressWindow, IDS_CANNOT_OPEN_TARGET, MB_ICONERROR, target);
  DeleteFileA(source);
  return 0;
}
