// The engine's platform seam: every operation the extraction engine needs from the system.
// platform_win32.cpp implements it with the Windows calls the installer relies on
// (_lopen, _lread, MessageBoxA, SendMessageA...); platform_posix.cpp serves the native build,
// the tools and the tests (with the hooks of posix_hooks.h).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// An open file: what _lopen/_lcreat return on Windows, a descriptor on posix.
using PlatformFile = int;
constexpr PlatformFile PLATFORM_NO_FILE = -1;  // none, and the error value of open and create

// Origins of PlatformSeekFile (the values of FILE_BEGIN and FILE_CURRENT).
constexpr int PLATFORM_SEEK_BEGIN = 0;
constexpr int PLATFORM_SEEK_CURRENT = 1;

// Opens an existing file for reading; other programs may read but not write it meanwhile.
// Returns the file or PLATFORM_NO_FILE.
PlatformFile PlatformOpenArchive(const char* path);

// Reads up to count bytes at the file position. Returns the number read (short at the end of
// the file) or -1.
int32_t PlatformReadFile(PlatformFile file, void* buffer, uint32_t count);

// Moves the file position by offset from origin. Returns 1, or 0 when the move fails (a position
// before the start of the file); the position is then unchanged.
int PlatformSeekFile(PlatformFile file, int32_t offset, int origin);

// Closes a file opened or created here.
void PlatformCloseFile(PlatformFile file);

// Creates a normal file of its own for writing, emptying an existing one of one name; a link at
// the name (symbolic, or one of several names of one file) is removed first, never written
// through. Returns it or PLATFORM_NO_FILE.
PlatformFile PlatformCreateFile(const char* path);

// Writes count bytes. Returns the number written or -1; fewer than count is a failure.
int32_t PlatformWriteFile(PlatformFile file, const void* buffer, uint32_t count);

// Deletes a file; a failure is not reported.
void PlatformDeleteFile(const char* path);

// Sets the file's last-write time from an MS-DOS date and time in local time; the creation and
// access times are left alone. A failure is not reported.
void PlatformSetFileTime(PlatformFile file, uint16_t dosDate, uint16_t dosTime);

// Shows text in an error box owned by owner, with the system's default caption and an OK button;
// returns when the user has closed it.
void PlatformShowError(void* owner, const char* text);

// Sends a message to the owner window and returns its reply.
intptr_t PlatformSendToOwner(void* owner, unsigned message, uintptr_t wParam, intptr_t lParam);

// Dispatches every message waiting for the thread, then returns the installer's cancel flag.
int PlatformPumpMessages();

// Copies the numbered text id of the program's string table into buffer (room bytes with the
// NUL). Returns its length, 0 when there is no such text (buffer then holds "").
int PlatformLoadText(unsigned id, char* buffer, int room);

// Formats `format` with `arguments` (the %s, %lx and %08lx of the engine's texts) into `buffer`
// of `room` bytes: cut at its end when longer, and always ended by a NUL.
void PlatformFormatText(char* buffer, size_t room, const char* format, va_list arguments);

// Converts a text in place between the OEM and the ANSI character sets.
void PlatformOemToAnsi(char* text);
void PlatformAnsiToOem(char* text);

// Compares two texts without regard to case: 0 when equal.
int PlatformCompareNoCase(const char* left, const char* right);

// The job's window buffer: size bytes, zero-filled, at a fixed address, or nullptr.
void* PlatformAllocateWindow(size_t size);
void PlatformReleaseWindow(void* block);

// A heap block of size bytes (contents undefined), or nullptr.
void* PlatformAllocate(size_t size);
void PlatformFree(void* block);

// Each implementation also answers the codec's PlatformSavesVectorRegisters (crc32.h).
