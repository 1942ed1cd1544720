// The extraction job: the guard against a second job, the buffers, the one non-local exit and
// the clean-up, the archive's opening and the engine's messages.
#include <cstdarg>
#include <cstring>
#include "setup/unzip/unzip_state.h"
#include "setup/codec/inflate.h"
#include "setup/codec/zip_crypt.h"

UnzipState Unzip = {};

namespace {

// The last password copy a request put in force; a later copy replaces (and frees) it.
char* PasswordCopy = nullptr;

// Formats numbered text id with the arguments into MessageText, cut at its end when longer.
void FormatMessageText(unsigned id, ...) {
  char format[UNZIP_MESSAGE_ROOM];
  PlatformLoadText(id, format, sizeof format);
  va_list arguments;
  va_start(arguments, id);
  PlatformFormatText(Unzip.MessageText, sizeof Unzip.MessageText, format, arguments);
  va_end(arguments);
}

// ArchiveName = ArchivePath, with ".ZIP" appended when it holds no "." anywhere.
// Returns 0 when that does not fit in ArchiveName; ArchiveName then holds as much as fits.
int MakeArchiveName(const char* path) {
  if (path == nullptr) path = "";
  const char* suffix = std::strchr(path, '.') ? "" : ".ZIP";
  const size_t pathLength = std::strlen(path), suffixLength = std::strlen(suffix);
  const size_t room = sizeof Unzip.ArchiveName - 1;
  const size_t pathCopied = pathLength < room ? pathLength : room;
  const size_t suffixCopied = suffixLength < room - pathCopied ? suffixLength : room - pathCopied;
  std::memcpy(Unzip.ArchiveName, path, pathCopied);
  std::memcpy(Unzip.ArchiveName + pathCopied, suffix, suffixCopied);
  Unzip.ArchiveName[pathCopied + suffixCopied] = '\0';
  return pathLength + suffixLength <= room;
}

// Allocates the window and the two buffers of the job; any missing: message 1035, job fails.
void AllocateJobBuffers() {
  Unzip.Window = static_cast<uint8_t*>(PlatformAllocateWindow(UNZIP_WINDOW_SIZE));
  if (Unzip.Window != nullptr) {
    Unzip.InputBuffer = static_cast<uint8_t*>(PlatformAllocate(UNZIP_BUFFER_SIZE));
    if (Unzip.InputBuffer != nullptr) Unzip.OutputBuffer = static_cast<uint8_t*>(PlatformAllocate(UNZIP_BUFFER_SIZE));
  }
  if (Unzip.Window == nullptr || Unzip.InputBuffer == nullptr || Unzip.OutputBuffer == nullptr)
    FailUnzip(UNZIP_MSG_NO_MEMORY);
}

// Puts a copy of the request's Password in force for this and every later job.
void ReplacePassword(const char* password) {
  if (password == nullptr) password = "";
  size_t length = std::strlen(password);
  char* copy = static_cast<char*>(PlatformAllocate(length + 1));
  if (copy == nullptr) FailUnzip(UNZIP_MSG_NO_MEMORY);
  std::memcpy(copy, password, length + 1);
  ArchivePassword = reinterpret_cast<const unsigned char*>(copy);
  // The copy it replaces is no longer referred to by anyone.
  if (PasswordCopy != nullptr) PlatformFree(PasswordCopy);
  PasswordCopy = copy;
}

// Opens ArchiveName for reading and moves to the request's ArchiveOffset.
// A path that does not fit in ArchiveName (".ZIP" included) is never opened cut: it fails like
// a missing archive, with message 1031.
void OpenArchive() {
  int fits = MakeArchiveName(Unzip.CurrentRequest->ArchivePath);
  if (fits) Unzip.ArchiveFile = PlatformOpenArchive(Unzip.ArchiveName);
  if (Unzip.ArchiveFile == PLATFORM_NO_FILE) {
    PlatformAnsiToOem(Unzip.ArchiveName);
    FailUnzipWithText(UNZIP_MSG_CANT_OPEN, Unzip.ArchiveName);
  }
  // Not looked at: an offset past the end shows up as a read error in the walk, a negative one
  // leaves the position at the start.
  PlatformSeekFile(Unzip.ArchiveFile, Unzip.CurrentRequest->ArchiveOffset, PLATFORM_SEEK_BEGIN);
}

void OpenAndWalkArchive() {
  if (Unzip.CurrentRequest->UsePassword != 0) ReplacePassword(Unzip.CurrentRequest->Password);
  OpenArchive();
  WalkArchive();
  PlatformCloseFile(Unzip.ArchiveFile);
  Unzip.ArchiveFile = PLATFORM_NO_FILE;
}

// Releases what the job holds, as it stands after a complete job or an abort (the decoder's
// tables of a block left in the middle included). Reports nothing.
void CleanUpJob() {
  InflateReleaseTables();
  if (Unzip.ArchiveFile != PLATFORM_NO_FILE) PlatformCloseFile(Unzip.ArchiveFile);
  Unzip.ArchiveFile = PLATFORM_NO_FILE;
  if (Unzip.OutputFile != PLATFORM_NO_FILE) {
    PlatformCloseFile(Unzip.OutputFile);
    PlatformDeleteFile(Unzip.CreatedName);
  }
  Unzip.OutputFile = PLATFORM_NO_FILE;
  if (Unzip.Window != nullptr) PlatformReleaseWindow(Unzip.Window);
  Unzip.Window = nullptr;
  if (Unzip.InputBuffer != nullptr) PlatformFree(Unzip.InputBuffer);
  Unzip.InputBuffer = nullptr;
  if (Unzip.OutputBuffer != nullptr) PlatformFree(Unzip.OutputBuffer);
  Unzip.OutputBuffer = nullptr;
  Unzip.Busy = 0;
}

}  // namespace

int UnzipArchive(UnzipRequest& request) {
  if (Unzip.Busy) return 0;
  Unzip.Busy = 1;
  Unzip.ArchiveFile = PLATFORM_NO_FILE;
  Unzip.OutputFile = PLATFORM_NO_FILE;
  Unzip.TestOnly = request.TargetFolder == nullptr;
  Unzip.CurrentRequest = &request;
  Unzip.BytesRead = 0;
  Unzip.LastReported = 0;
  // The engine's one non-local exit comes back here with its exit code. Nothing between here and
  // any AbortUnzip keeps an object with a destructor on the stack: whatever the job holds is in
  // UnzipState and the decoder's state, and CleanUpJob releases it.
  // setjmp stands alone in the test, as the language allows it; the exit code comes in AbortCode.
  if (setjmp(Unzip.AbortPoint) == 0) {
    AllocateJobBuffers();
    OpenAndWalkArchive();
  } else {
    request.Result = Unzip.AbortCode;
  }
  CleanUpJob();
  return 1;
}

void AbortUnzip(int exitCode) {
  Unzip.AbortCode = exitCode;
  std::longjmp(Unzip.AbortPoint, 1);
}

void ShowUnzipError(const char* text) { PlatformShowError(Unzip.CurrentRequest->OwnerWindow, text); }

void FailUnzip(unsigned id) {
  PlatformLoadText(id, Unzip.MessageText, sizeof Unzip.MessageText);
  ShowUnzipError(Unzip.MessageText);
  AbortUnzip(UNZIP_FAILED);
}

void FailUnzipWithText(unsigned id, const char* argument) {
  FormatMessageText(id, argument);
  ShowUnzipError(Unzip.MessageText);
  AbortUnzip(UNZIP_FAILED);
}

void FailUnzipBadCrc(unsigned long computed, unsigned long expected) {
  FormatMessageText(UNZIP_MSG_BAD_CRC, Unzip.MemberName, computed, expected);
  ShowUnzipError(Unzip.MessageText);
  AbortUnzip(UNZIP_FAILED);
}

void ReportReadError() {
  const char* path = Unzip.CurrentRequest->ArchivePath;
  FailUnzipWithText(UNZIP_MSG_READ_ERROR, path ? path : "");
}

// The engine's texts, the same as the string table's.
const UnzipMessageText UnzipMessageTexts[] = {
    {UNZIP_MSG_CANT_CREATE, UNZIP_TEXT_CANT_CREATE},
    {UNZIP_MSG_CANT_OPEN, UNZIP_TEXT_CANT_OPEN},
    {UNZIP_MSG_UNKNOWN_METHOD, UNZIP_TEXT_UNKNOWN_METHOD},
    {UNZIP_MSG_BAD_CRC, UNZIP_TEXT_BAD_CRC},
    {UNZIP_MSG_BAD_HEADER, UNZIP_TEXT_BAD_HEADER},
    {UNZIP_MSG_NO_MEMORY, UNZIP_TEXT_NO_MEMORY},
    {UNZIP_MSG_WRITE_ERROR, UNZIP_TEXT_WRITE_ERROR},
    {UNZIP_MSG_READ_ERROR, UNZIP_TEXT_READ_ERROR},
    {0, nullptr},
};
