// The loose-file test and copy, and the move of the main program into place.
//
// Every loose file must carry exactly the installer's own last-write time. The copy goes in
// pieces of 15360 bytes through one buffer, moves the Meter after every 10240 bytes (counted
// across all loose files of the run, on top of the extraction's units) and stamps each copy
// with the time of the extracted main program.
#include "setup/driver/loose_files.h"

#include "setup/controls/meter.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

const LooseFileEntry LooseFileTable[] = {
    {"README.TXT", 0},
    {nullptr, 0},
};

namespace {

constexpr int kPathRoom = 260;   // bytes of a path text, NUL included
constexpr int kSzddHeader = 14;  // bytes of the SZDD header read
constexpr BYTE kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

// A file opened with _lopen or _lcreat, closed when it goes out of scope.
class LFile {
 public:
  explicit LFile(HFILE file) : file_(file) {}
  ~LFile() {
    if (is_open()) _lclose(file_);
  }
  LFile(const LFile&) = delete;
  LFile& operator=(const LFile&) = delete;
  bool is_open() const { return file_ != HFILE_ERROR; }
  HFILE get() const { return file_; }

 private:
  HFILE file_;  // the file, or HFILE_ERROR
};

// The copy buffer: moveable global memory, locked while it lives.
class CopyBuffer {
 public:
  explicit CopyBuffer(SIZE_T size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory) {
      bytes_ = static_cast<char*>(GlobalLock(memory));
      if (!bytes_) GlobalFree(memory);
    }
  }
  ~CopyBuffer() {
    if (!bytes_) return;
    HGLOBAL memory = GlobalHandle(bytes_);
    GlobalUnlock(memory);
    GlobalFree(memory);
  }
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  char* bytes() const { return bytes_; }

 private:
  char* bytes_ = nullptr;  // the locked buffer, or nullptr when it could not be had
};

// folder + name into `path` (kPathRoom bytes); 0 when it does not fit.
int JoinPath(char* path, const char* folder, const char* name) {
  if (lstrlenA(folder) + lstrlenA(name) >= kPathRoom) return 0;
  lstrcpyA(path, folder);
  lstrcatA(path, name);
  return 1;
}

// Hands every waiting message of the thread to its window (the progress window's input).
void DrainMessageQueue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Counts `n` copied bytes and moves the bar once at least 10240 more have been copied since
// its last move: to the extraction's units plus the copied bytes in units.
void CountCopiedBytes(DWORD n) {
  Setup.BytesCopied += n;
  if (Setup.BytesCopied < Setup.LastMeterBytes + LOOSE_COPY_METER_STEP) return;
  SendDlgItemMessageA(Setup.ProgressWindow, IDC_PROGRESS_METER, MTR_SETPOS,
                      Setup.BytesCopied / LOOSE_COPY_METER_STEP + Setup.ArchiveProgressUnits, 0);
  Setup.LastMeterBytes = Setup.BytesCopied;
}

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
  LFile file(_lopen(path, OF_READ));
  if (!file.is_open()) return defaultSize;
  BYTE header[kSzddHeader];
  if (_lread(file.get(), header, kSzddHeader) != kSzddHeader) return defaultSize;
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
int CopyFileWithProgress(const char* source, const char* target) {
  LFile input(_lopen(source, OF_READ));
  if (!input.is_open()) return COPY_CANNOT_OPEN_SOURCE;
  CopyBuffer buffer(LOOSE_COPY_PIECE);
  if (!buffer.bytes()) return COPY_CANNOT_OPEN_SOURCE;
  if (IsSamePath(source, target)) return COPY_CANNOT_CREATE_TARGET;
  LFile output(_lcreat(target, 0));
  if (!output.is_open()) return COPY_CANNOT_CREATE_TARGET;
  for (;;) {
    UINT n = _lread(input.get(), buffer.bytes(), LOOSE_COPY_PIECE);
    if (n == static_cast<UINT>(HFILE_ERROR)) return COPY_WRITE_FAILED;
    if (_lwrite(output.get(), buffer.bytes(), n) != n) return COPY_WRITE_FAILED;
    CountCopiedBytes(n);
    if (n < LOOSE_COPY_PIECE || Setup.CancelRequested) {
      StampWithLooseFileTime(output.get());
      return COPY_OK;
    }
  }
}

// Shows the message of a failed copy, owned by the progress window: 1017 names the source,
// 1018 and 1019 the target. 1 when there was no failure, else 0.
int ReportCopyResult(int result, const char* source, const char* target) {
  switch (result) {
    case COPY_CANNOT_OPEN_SOURCE:
      ShowMessage(Setup.ProgressWindow, result, MB_ICONERROR, source);
      return 0;
    case COPY_CANNOT_CREATE_TARGET:
    case COPY_WRITE_FAILED:
      ShowMessage(Setup.ProgressWindow, result, MB_ICONERROR, target);
      return 0;
    default:
      return 1;
  }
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
  if (!JoinPath(target, Setup.InstallFolder, name)) {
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
    if (!JoinPath(path, Setup.SetupFolder, name) || !FindFile(path, &found)) {
      ShowMessage(owner, 1013, MB_ICONERROR, name);
      return 0;
    }
    if (!HasSetupTimeStamp(&found)) {
      ShowMessage(owner, 1023, MB_ICONERROR, name);
      return 0;
    }
    if (mode == LOOSE_FILES_TEST) {
      Setup.InstallTotal += GetExpandedSize(path, found.nFileSizeLow);
    } else {
      DrainMessageQueue();
      SetCursor(Setup.CurrentCursor);
      if (!CopyLooseFile(path, index) || Setup.CancelRequested) return 0;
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
  if (!JoinPath(target, folder, finalName)) {
    ShowMessage(Setup.ProgressWindow, 1018, MB_ICONERROR, finalName);
    return 0;
  }
  lstrcpyA(source, target);
  *LastCharPointer(source) = '_';
  DeleteFileA(target);
  if (MoveFileA(source, target)) return 1;
  ShowMessage(Setup.ProgressWindow, 1018, MB_ICONERROR, target);
  DeleteFileA(source);
  return 0;
}
