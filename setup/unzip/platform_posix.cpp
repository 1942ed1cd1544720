// The engine's platform on posix systems: files through descriptors (paths with "\" taken as
// "/"), the owner window and the message queue played by the hooks of posix_hooks.h, texts from
// the engine's own table, and no character-set conversion (OEM and ANSI are taken as one).
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "setup/codec/crc32.h"
#include "setup/unzip/posix_hooks.h"
#include "setup/unzip/unzip_platform.h"
#include "setup/unzip/unzip_state.h"

PosixHooks Hooks;

void ResetPosixHooks() { Hooks = PosixHooks(); }

std::vector<std::string> PosixHooks::Messages() const {
  std::vector<std::string> texts;
  for (const PosixEvent& event : Events)
    if (event.What == PosixEvent::Shown) texts.push_back(event.Text);
  return texts;
}

namespace {

// The descriptor that stands for MemoryArchive, and the position in it.
constexpr PlatformFile MEMORY_ARCHIVE_FILE = 1000000;
size_t MemoryPosition = 0;
// Descriptors handed out for discarded output files.
constexpr PlatformFile DISCARDED_FILE = 1000001;

// One event: to the listener if there is one, else into Events.
void Note(PosixEvent event) {
  if (Hooks.Listener)
    Hooks.Listener(event);
  else
    Hooks.Events.push_back(std::move(event));
}

void Record(PosixEvent::Kind what, std::string text, uint32_t count = 0) {
  Note(PosixEvent{what, std::move(text), 0, 0, count});
}

// The engine's paths use "\" as their separator; posix uses "/".
std::string PosixPath(const char* path) {
  std::string result(path);
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

// Counts down a hook's n-th event: true when this is it.
bool Due(int& countdown) { return countdown > 0 && --countdown == 0; }

// Creates `path` as a file of its own, as the Windows seam does (own_file.h): a new name is
// created exclusively, so a link made at it meanwhile fails the creation rather than being
// followed; at a taken name, a symbolic link (O_NOFOLLOW refuses to open it: ELOOP) or one of
// several names of one file is removed, never what it leads to, and the file created new; a
// plain file of one name is emptied through the descriptor it was judged by. Anything else at
// the name (a folder, a pipe, a device, a file that cannot be opened for writing) gets no file:
// PLATFORM_NO_FILE. O_NONBLOCK keeps the open of a pipe from waiting for a reader.
PlatformFile CreateOwnFile(const std::string& path) {
  constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path.c_str(), kNewFile, 0644);
  if (fd >= 0 || errno != EEXIST) return fd < 0 ? PLATFORM_NO_FILE : fd;
  fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ELOOP) return PLATFORM_NO_FILE;
  if (fd >= 0) {
    struct stat info;
    const bool plain = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (plain && info.st_nlink == 1 && ftruncate(fd, 0) == 0) return fd;
    close(fd);
    if (!plain || info.st_nlink == 1) return PLATFORM_NO_FILE;
  }
  unlink(path.c_str());
  fd = open(path.c_str(), kNewFile, 0644);
  return fd < 0 ? PLATFORM_NO_FILE : fd;
}

}  // namespace

PlatformFile PlatformOpenArchive(const char* path) {
  if (Hooks.MemoryArchive != nullptr) {
    MemoryPosition = 0;
    return MEMORY_ARCHIVE_FILE;
  }
  int fd = open(PosixPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PLATFORM_NO_FILE;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return PLATFORM_NO_FILE;
  }
  return fd;
}

int32_t PlatformReadFile(PlatformFile file, void* buffer, uint32_t count) {
  if (Hooks.RecordIo) Record(PosixEvent::Read, "", count);
  if (file == MEMORY_ARCHIVE_FILE) {
    size_t left = MemoryPosition < Hooks.MemoryArchiveSize ? Hooks.MemoryArchiveSize - MemoryPosition : 0;
    size_t taken = count < left ? count : left;
    if (taken > 0) std::memcpy(buffer, Hooks.MemoryArchive + MemoryPosition, taken);
    MemoryPosition += taken;
    return int32_t(taken);
  }
  uint32_t total = 0;
  while (total < count) {
    ssize_t got = read(file, static_cast<char*>(buffer) + total, count - total);
    if (got < 0) return total > 0 ? int32_t(total) : -1;
    if (got == 0) break;
    total += uint32_t(got);
  }
  return int32_t(total);
}

int PlatformSeekFile(PlatformFile file, int32_t offset, int origin) {
  if (file == MEMORY_ARCHIVE_FILE) {
    int64_t target = (origin == PLATFORM_SEEK_BEGIN ? 0 : int64_t(MemoryPosition)) + offset;
    if (target < 0) return 0;
    MemoryPosition = size_t(target);
    return 1;
  }
  return lseek(file, offset, origin == PLATFORM_SEEK_BEGIN ? SEEK_SET : SEEK_CUR) >= 0;
}

void PlatformCloseFile(PlatformFile file) {
  if (file == MEMORY_ARCHIVE_FILE || file == DISCARDED_FILE) return;
  close(file);
}

PlatformFile PlatformCreateFile(const char* path) {
  Record(PosixEvent::Created, path);
  if (Hooks.DiscardOutput) return DISCARDED_FILE;
  return CreateOwnFile(PosixPath(path));
}

int32_t PlatformWriteFile(PlatformFile file, const void* buffer, uint32_t count) {
  if (Hooks.RecordIo) Record(PosixEvent::Written, "", count);
  if (Due(Hooks.FailWriteAt)) return -1;
  uint32_t wanted = count;
  if (Due(Hooks.ShortWriteAt) && wanted > 0) --wanted;
  if (file == DISCARDED_FILE) return int32_t(wanted);
  uint32_t total = 0;
  while (total < wanted) {
    ssize_t put = write(file, static_cast<const char*>(buffer) + total, wanted - total);
    if (put <= 0) return total > 0 ? int32_t(total) : -1;
    total += uint32_t(put);
  }
  return int32_t(total);
}

void PlatformDeleteFile(const char* path) {
  Record(PosixEvent::Deleted, path);
  if (!Hooks.DiscardOutput) unlink(PosixPath(path).c_str());
}

void PlatformSetFileTime(PlatformFile file, uint16_t dosDate, uint16_t dosTime) {
  if (file == DISCARDED_FILE) return;
  struct tm local = {};
  local.tm_year = 80 + (dosDate >> 9);
  local.tm_mon = ((dosDate >> 5) & 15) - 1;
  local.tm_mday = dosDate & 31;
  local.tm_hour = dosTime >> 11;
  local.tm_min = (dosTime >> 5) & 63;
  local.tm_sec = (dosTime & 31) * 2;
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  if (when == time_t(-1)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // access time left alone
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  futimens(file, times);
}

void PlatformShowError(void*, const char* text) { Record(PosixEvent::Shown, text); }

intptr_t PlatformSendToOwner(void*, unsigned message, uintptr_t wParam, intptr_t lParam) {
  PosixEvent event{PosixEvent::Sent, "", message, wParam, 0};
  if (message == WM_SETUP_SETFILE) event.Text = reinterpret_cast<const char*>(lParam);
  Note(event);
  return Hooks.Owner ? Hooks.Owner(message, wParam, lParam) : 0;
}

int PlatformPumpMessages() {
  if (Hooks.Pump) Hooks.Pump();
  return Hooks.CancelRequested;
}

int PlatformLoadText(unsigned id, char* buffer, int room) {
  buffer[0] = '\0';
  for (const UnzipMessageText* entry = UnzipMessageTexts; entry->Id != 0; ++entry) {
    if (entry->Id == id) {
      std::strncpy(buffer, entry->Text, size_t(room) - 1);
      buffer[room - 1] = '\0';
      return int(std::strlen(buffer));
    }
  }
  return 0;
}

void PlatformFormatText(char* buffer, size_t room, const char* format, va_list arguments) {
  if (room > 0) std::vsnprintf(buffer, room, format, arguments);
}

void PlatformOemToAnsi(char*) {}
void PlatformAnsiToOem(char*) {}

int PlatformCompareNoCase(const char* left, const char* right) { return strcasecmp(left, right); }

// The posix systems on x86 this runs on save the vector registers with every thread.
bool PlatformSavesVectorRegisters() { return true; }

void* PlatformAllocateWindow(size_t size) {
  if (Due(Hooks.FailAllocationAt)) return nullptr;
  return std::calloc(1, size);
}
void PlatformReleaseWindow(void* block) { std::free(block); }

void* PlatformAllocate(size_t size) {
  if (Due(Hooks.FailAllocationAt)) return nullptr;
  return std::malloc(size);
}
void PlatformFree(void* block) { std::free(block); }
