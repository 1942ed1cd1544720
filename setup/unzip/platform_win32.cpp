// The engine's platform on Windows: the installer's own calls, as thin as they can be.
// The cancel flag is the owner's (the installer hands its CancelRequested, which the progress
// window sets).
#include <windows.h>
#include <stdio.h>
#include "setup/codec/crc32.h"
#include "setup/unzip/own_file.h"
#include "setup/unzip/progress_timing.h"
#include "setup/unzip/unzip.h"
#include "setup/unzip/unzip_platform.h"

namespace {
const int* CancelFlag = nullptr;  // the owner's cancel flag, or none
}  // namespace

void UnzipUseCancelFlag(const int* flag) { CancelFlag = flag; }

PlatformFile PlatformOpenArchive(const char* path) {
  HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
  return file == HFILE_ERROR ? PLATFORM_NO_FILE : PlatformFile(file);
}

int32_t PlatformReadFile(PlatformFile file, void* buffer, uint32_t count) {
  UINT got = _lread(HFILE(file), buffer, count);
  return got == UINT(HFILE_ERROR) ? -1 : int32_t(got);
}

int PlatformSeekFile(PlatformFile file, int32_t offset, int origin) {
  return _llseek(HFILE(file), offset, origin == PLATFORM_SEEK_BEGIN ? FILE_BEGIN : FILE_CURRENT) != HFILE_ERROR;
}

void PlatformCloseFile(PlatformFile file) { _lclose(HFILE(file)); }

// A member is a file of its own: a link at its name is replaced, never written through.
PlatformFile PlatformCreateFile(const char* path) {
  HFILE file = CreateOwnFile(path);
  return file == HFILE_ERROR ? PLATFORM_NO_FILE : PlatformFile(file);
}

int32_t PlatformWriteFile(PlatformFile file, const void* buffer, uint32_t count) {
  UINT written = _lwrite(HFILE(file), static_cast<LPCCH>(buffer), count);
  return written == UINT(HFILE_ERROR) ? -1 : int32_t(written);
}

void PlatformDeleteFile(const char* path) { DeleteFileA(path); }

void PlatformSetFileTime(PlatformFile file, uint16_t dosDate, uint16_t dosTime) {
  FILETIME local, utc;
  DosDateTimeToFileTime(dosDate, dosTime, &local);
  LocalFileTimeToFileTime(&local, &utc);
  // An HFILE of CreateOwnFile, as one of _lcreat, is the file's handle value.
  SetFileTime(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file)), nullptr, nullptr, &utc);
}

void PlatformShowError(void* owner, const char* text) {
  MessageBoxA(static_cast<HWND>(owner), text, nullptr, MB_ICONERROR);
}

intptr_t PlatformSendToOwner(void* owner, unsigned message, uintptr_t wParam, intptr_t lParam) {
  const ProgressTicks since = ProgressClock();
  const intptr_t reply = SendMessageA(static_cast<HWND>(owner), message, wParam, lParam);
  ProgressTimed(message == WM_SETUP_SETFILE ? PROGRESS_NAME : PROGRESS_POSITION, since);
  return reply;
}

int PlatformPumpMessages() {
  const ProgressTicks since = ProgressClock();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  ProgressTimed(PROGRESS_DRAIN, since);
  return CancelFlag != nullptr ? *CancelFlag : 0;
}

int PlatformLoadText(unsigned id, char* buffer, int room) {
  buffer[0] = '\0';
  return LoadStringA(GetModuleHandleA(nullptr), id, buffer, room);
}

// The system's own formatting (msvcrt), which leaves a text cut at the end of the buffer without
// its NUL: the last byte is set here.
void PlatformFormatText(char* buffer, size_t room, const char* format, va_list arguments) {
  if (room == 0) return;
  _vsnprintf(buffer, room - 1, format, arguments);
  buffer[room - 1] = '\0';
}

void PlatformOemToAnsi(char* text) { OemToCharA(text, text); }
void PlatformAnsiToOem(char* text) { CharToOemA(text, text); }

int PlatformCompareNoCase(const char* left, const char* right) { return lstrcmpiA(left, right); }

// Windows reports SSE2 as usable, its XMM registers saved with each thread, as the processor
// feature PF_XMMI64_INSTRUCTIONS_AVAILABLE. IsProcessorFeaturePresent is bound at run time:
// kernel32 of the oldest systems may lack it, and then the answer is no. (The engine lies below
// the installer's base layer, so it binds this one function itself rather than through
// runtime_binding.h.)
bool PlatformSavesVectorRegisters() {
  typedef BOOL(WINAPI * Function)(DWORD);
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  auto isPresent = reinterpret_cast<Function>(
      reinterpret_cast<void*>(kernel32 ? GetProcAddress(kernel32, "IsProcessorFeaturePresent") : nullptr));
  return isPresent && isPresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
}

// Moveable global memory, locked for the job's whole life. Not a scoped owner
// (ScopedGlobalMemory): the job keeps the block in its state across the engine's non-local exit,
// which skips destructors, and its clean-up gives it back here.
void* PlatformAllocateWindow(size_t size) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (handle == nullptr) return nullptr;
  void* block = GlobalLock(handle);
  if (block == nullptr) GlobalFree(handle);
  return block;
}

void PlatformReleaseWindow(void* block) {
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

void* PlatformAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void PlatformFree(void* block) { HeapFree(GetProcessHeap(), 0, block); }
