// Path and character helpers. Every scan advances with CharNextA and tests a character only
// when its first byte is not a lead byte of the ANSI code page (the same code page CharNextA
// works in), so a trail byte equal to "\" is never taken for a separator.
#include "setup/base/paths.h"

#include <direct.h>
#include <errno.h>
#include <string.h>
#include "setup/base/runtime_binding.h"
#include "setup/base/scoped_win.h"

namespace {

// The byte at `p` starts a single-byte character that may be tested.
bool IsPlainChar(const char* p) { return !IsDBCSLeadByte(static_cast<BYTE>(*p)); }

// Run-time folder creation, with an existing folder counted as created: a level that is
// already there lets the chain go on below it.
int MakeFolder(const char* path) {
  if (_mkdir(path) == 0) return 0;
  if (errno == EEXIST) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  }
  return -1;
}

}  // namespace

int IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int IsPathSeparator(int c) { return c == '\\' || c == '/'; }

const char* SkipToSeparator(const char* position) {
  while (*position && !(IsPlainChar(position) && IsPathSeparator(*position))) position = CharNextA(position);
  return position;
}

const char* FindCharOrEnd(const char* position, char c) {
  while (*position && !(IsPlainChar(position) && *position == c)) position = CharNextA(position);
  return position;
}

const char* FindLastSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = CharNextA(p))
    if (IsPlainChar(p) && IsPathSeparator(*p)) last = p;
  return last;
}

const char* FindLastChar(const char* text, char c) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = CharNextA(p))
    if (IsPlainChar(p) && *p == c) last = p;
  return last;
}

const char* LastCharPointer(const char* text) {
  const char* last = text;
  for (const char* p = text; *p; p = CharNextA(p)) last = p;
  return last;
}

int AppendSeparator(char* text, size_t size) {
  const char* last = LastCharPointer(text);
  if (*last && IsPlainChar(last) && IsPathSeparator(*last)) return 1;
  size_t length = strlen(text);
  if (length + 2 > size) return 0;
  text[length] = '\\';
  text[length + 1] = '\0';
  return 1;
}

int FindFile(const char* path, WIN32_FIND_DATAA* record) {
  HANDLE search = FindFirstFileA(path, record);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return 1;
}

namespace {

// Length of the prefix that ExpandLongPath copies as written: "C:\" 3, "C:" 2, a UNC name up
// to and including the separator after its share name (all of it when it has no more), else 0.
int WrittenPrefixLength(const char* path) {
  if (IsAsciiLetter(path[0]) && path[1] == ':') return IsPathSeparator(path[2]) ? 3 : 2;
  if (IsPathSeparator(path[0]) && path[1] == path[0]) {
    const char* serverEnd = SkipToSeparator(path + 2);
    if (!*serverEnd) return static_cast<int>(strlen(path));
    const char* shareEnd = SkipToSeparator(serverEnd + 1);
    if (!*shareEnd) return static_cast<int>(strlen(path));
    return static_cast<int>(shareEnd - path) + 1;
  }
  return 0;
}

// Appends `name` to `output` (of `length` characters, room `room`); false when it does not fit.
bool AppendBounded(char* output, int* length, int room, const char* name) {
  int nameLength = static_cast<int>(strlen(name));
  if (*length + nameLength > room) return false;
  memcpy(output + *length, name, nameLength + 1);
  *length += nameLength;
  return true;
}

}  // namespace

// Each room test measures what is really appended (the stored name and its backslash): a short
// name's long form can be far longer than the text it replaces.
int ExpandLongPath(const char* path, char* output, int room) {
  output[0] = '\0';
  int prefix = WrittenPrefixLength(path);
  if (prefix > room) return 0;
  memcpy(output, path, prefix);
  output[prefix] = '\0';
  int length = prefix;

  char part[MAX_PATH];
  WIN32_FIND_DATAA record;
  const char* componentStart = path + prefix;
  for (const char* separator = SkipToSeparator(componentStart); *separator;
       separator = SkipToSeparator(separator + 1)) {
    size_t partLength = separator - path;
    if (partLength >= sizeof part) return 0;
    memcpy(part, path, partLength);
    part[partLength] = '\0';
    if (!FindFile(part, &record)) return 0;
    if (!AppendBounded(output, &length, room, record.cFileName)) return 0;
    if (!AppendBounded(output, &length, room, "\\")) return 0;
    componentStart = separator + 1;
  }

  // The last component: a wildcard pattern stays as written, a name takes its stored form.
  const char* lastName = componentStart;
  // An empty one (a path ending with a separator, a bare root, server or share) names no
  // entry: 0, also where the file system would report the share itself as found.
  if (!*componentStart) return 0;
  bool wildcard = *FindCharOrEnd(componentStart, '*') || *FindCharOrEnd(componentStart, '?');
  if (!wildcard) {
    if (!FindFile(path, &record)) return 0;
    lastName = strcmp(record.cFileName, ".") == 0 ? "" : record.cFileName;
  }
  if (!AppendBounded(output, &length, room, lastName)) return 0;
  return length;
}

char* ExpandLongPathInPlace(char* path, size_t size) {
  char expanded[262];
  int length = ExpandLongPath(path, expanded, 261);
  if (length > 0 && static_cast<size_t>(length) < size) memcpy(path, expanded, length + 1);
  return path;
}

namespace {

// Removes one trailing separator, except the one of a drive root ("C:\"), which names the root.
void RemoveTrailingSeparator(char* path) {
  char* last = LastCharPointer(path);
  if (!*last || !IsPlainChar(last) || !IsPathSeparator(*last)) return;
  if (last == path + 2 && path[1] == ':') return;
  *last = '\0';
}

// `full` (an existing path) with every component's long name into `output` (MAX_PATH bytes):
// through GetLongPathNameA, bound at run time because Windows 95 lacks it (the program must
// still start there to refuse the system), else through ExpandLongPath. 0 when neither can.
int ExpandToLongPath(const char* full, char* output) {
  const DWORD length = BoundGetLongPathNameA(full, output, MAX_PATH);
  if (length == 0 && GetLastError() == ERROR_PROC_NOT_FOUND) return ExpandLongPath(full, output, MAX_PATH - 1) > 0;
  return length > 0 && length < MAX_PATH;
}

// The volume serial and file index of the entry at `full`, opened for no data access (so that
// a file held with no sharing still answers) with backup semantics (so that a folder opens).
void ReadFileIndex(const char* full, PathIdentity* identity) {
  ScopedHandle entry(CreateFileA(full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (!entry.IsValid() || !GetFileInformationByHandle(entry.Get(), &information)) return;
  identity->HasFileIndex = 1;
  identity->VolumeSerial = information.dwVolumeSerialNumber;
  identity->FileIndexHigh = information.nFileIndexHigh;
  identity->FileIndexLow = information.nFileIndexLow;
}

}  // namespace

int ReadPathIdentity(const char* path, int withFileIndex, PathIdentity* identity) {
  *identity = PathIdentity{};
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return 0;
  RemoveTrailingSeparator(full);
  if (!ExpandToLongPath(full, identity->LongPath)) lstrcpynA(identity->LongPath, full, MAX_PATH);
  if (withFileIndex) ReadFileIndex(full, identity);
  return 1;
}

int IsSameEntry(const PathIdentity& a, const PathIdentity& b) {
  if (a.LongPath[0] && lstrcmpiA(a.LongPath, b.LongPath) == 0) return 1;
  return a.HasFileIndex && b.HasFileIndex && a.VolumeSerial == b.VolumeSerial && a.FileIndexHigh == b.FileIndexHigh &&
         a.FileIndexLow == b.FileIndexLow;
}

int IsSamePath(const char* a, const char* b) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  const int withFileIndex = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  PathIdentity first, second;
  if (!ReadPathIdentity(a, withFileIndex, &first) || !ReadPathIdentity(b, withFileIndex, &second)) {
    return 0;
  }
  return IsSameEntry(first, second);
}

int CreateFolderChain(char* path, char* stop) {
  if (MakeFolder(path) == 0) return 0;
  char* cut = FindLastSeparator(path);
  // A separator at stop or before it belongs to the drive or the UNC share: never cut there.
  if (!cut || cut <= stop) return -1;
  *cut = '\0';
  int result = CreateFolderChain(path, stop);
  *cut = '\\';
  if (result == -1) return -1;
  return MakeFolder(path);
}

int CreateFolderPath(char* path) {
  char* stop;
  if (path[0] == '\\' && path[1] == '\\') {
    char* serverEnd = FindCharOrEnd(path + 2, '\\');
    if (!*serverEnd) return _mkdir(path);  // a server name alone: never a folder to make
    stop = SkipToSeparator(serverEnd + 1);
  } else if (IsAsciiLetter(path[0]) && path[1] == ':') {
    stop = path + 2;
  } else {
    stop = path;
  }
  if (!*stop) return MakeFolder(path);
  return CreateFolderChain(path, stop);
}

int JoinPath(char* text, size_t room, const char* folder, const char* name) {
  const size_t folderLength = strlen(folder), nameLength = strlen(name);
  if (folderLength + nameLength + 1 > room) return 0;
  memmove(text, folder, folderLength);
  memcpy(text + folderLength, name, nameLength + 1);
  return 1;
}
