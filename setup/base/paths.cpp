// Path and character helpers. Every scan advances with CharNextA and tests a character only
// when its first byte is not a lead byte of the ANSI code page (the same code page CharNextA
// works in), so a trail byte equal to "\" is never taken for a separator.
#include "setup/base/paths.h"

#include <direct.h>
#include <errno.h>
#include <string.h>
#include "setup/base/runtime_binding.h"
#include "setup/base/scoped_win.h"
#include "setup/base/system_family.h"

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

// 1 when `text` holds nothing but separators (or nothing at all).
int IsOnlySeparators(const char* text) {
  for (; *text; ++text)
    if (!IsPathSeparator(*text)) return 0;
  return 1;
}

// The text after a UNC name's two leading separators -> 1 when it names a server alone or a
// share as a whole ("srv", "srv\share", "srv\share\").
int IsServerOrShare(const char* server) {
  const char* serverEnd = SkipToSeparator(server);
  if (!*serverEnd) return 1;
  return IsOnlySeparators(SkipToSeparator(serverEnd + 1));
}

// The type of the drive that holds the full path `full`: a UNC name's is DRIVE_REMOTE; a
// "\\?\" name that names no drive is DRIVE_UNKNOWN.
UINT DriveTypeOf(const char* full) {
  const char* rest = full;
  if (IsPathSeparator(rest[0]) && IsPathSeparator(rest[1])) {
    if (!((rest[2] == '?' || rest[2] == '.') && IsPathSeparator(rest[3]))) return DRIVE_REMOTE;
    rest += 4;
  }
  if (!(IsAsciiLetter(rest[0]) && rest[1] == ':')) return _strnicmp(rest, "UNC", 3) == 0 ? DRIVE_REMOTE : DRIVE_UNKNOWN;
  const char root[] = {rest[0], ':', '\\', '\0'};
  return GetDriveTypeA(root);
}

// `folder` with exactly one trailing separator joined with `name` into `path` (MAX_PATH bytes);
// 0 when it does not fit.
int JoinFolderAndName(const char* folder, const char* name, char* path) {
  if (strlen(folder) >= MAX_PATH) return 0;
  lstrcpynA(path, folder, MAX_PATH);
  return AppendSeparator(path, MAX_PATH) && JoinPath(path, MAX_PATH, path, name);
}

// Whether `writtenIn` and `lookedIn` are one folder, shown by a file: a name that neither holds
// (8.3, so that every family takes it as it is) is created in `writtenIn` as a new file (never
// opening what is there, a link included), looked for in `lookedIn`, and deleted again. 1 when
// it showed there; 0 when it did not, or when no marker could be made (a missing or read-only
// folder: the installer cannot write there either). Nothing else in either folder is touched.
int ShowsMarker(const char* writtenIn, const char* lookedIn) {
  const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 12);
  for (DWORD attempt = 0; attempt < 8; ++attempt) {
    char name[16];
    wsprintfA(name, "KV%06lX.TMP", static_cast<unsigned long>((seed + attempt * 0x9E3779u) & 0xFFFFFF));
    char marker[MAX_PATH], seen[MAX_PATH];
    if (!JoinFolderAndName(writtenIn, name, marker) || !JoinFolderAndName(lookedIn, name, seen)) return 0;
    WIN32_FIND_DATAA record;
    if (FindFile(seen, &record)) continue;  // taken where it will be looked for
    HANDLE created = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return 0;
    }
    CloseHandle(created);
    const int shown = FindFile(seen, &record);
    DeleteFileA(marker);
    return shown;
  }
  return 0;
}

}  // namespace

int ReadPathIdentity(const char* path, int windowsNT, PathIdentity* identity) {
  *identity = PathIdentity{};
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return 0;
  const int volumeRoot = NamesVolumeRoot(full);
  RemoveTrailingSeparator(full);
  if (!ExpandToLongPath(full, identity->LongPath)) lstrcpynA(identity->LongPath, full, MAX_PATH);
  if (CanTrustFileIndex(windowsNT, volumeRoot, DriveTypeOf(full))) ReadFileIndex(full, identity);
  return 1;
}

int IsSameEntry(const PathIdentity& a, const PathIdentity& b) {
  if (a.LongPath[0] && lstrcmpiA(a.LongPath, b.LongPath) == 0) return 1;
  return a.HasFileIndex && b.HasFileIndex && a.VolumeSerial == b.VolumeSerial && a.FileIndexHigh == b.FileIndexHigh &&
         a.FileIndexLow == b.FileIndexLow;
}

int NamesVolumeRoot(const char* full) {
  const char* rest = full;
  if (IsPathSeparator(rest[0]) && IsPathSeparator(rest[1]) && (rest[2] == '?' || rest[2] == '.') &&
      IsPathSeparator(rest[3])) {
    rest += 4;
    if (_strnicmp(rest, "UNC", 3) == 0 && IsPathSeparator(rest[3])) return IsServerOrShare(rest + 4);
    if (!(IsAsciiLetter(rest[0]) && rest[1] == ':')) return 1;  // a device or a volume by its name
  }
  if (IsAsciiLetter(rest[0]) && rest[1] == ':') return IsOnlySeparators(rest + 2);
  if (IsPathSeparator(rest[0]) && IsPathSeparator(rest[1])) return IsServerOrShare(rest + 2);
  return 0;
}

int CanTrustFileIndex(int windowsNT, int namesVolumeRoot, UINT driveType) {
  if (!windowsNT || namesVolumeRoot) return 0;
  return driveType == DRIVE_FIXED || driveType == DRIVE_REMOVABLE || driveType == DRIVE_CDROM ||
         driveType == DRIVE_RAMDISK;
}

namespace {

// 1 when the identities decide: the same entry, or two entries that both carry a trusted
// file index. 0 leaves the question open; `same` then holds 0.
int IdentitiesDecide(const PathIdentity& a, const PathIdentity& b, int* same) {
  *same = IsSameEntry(a, b);
  return *same || (a.HasFileIndex && b.HasFileIndex);
}

// The folder form of the question: the identities, else the marker.
int IsSameFolderOnFamily(const char* target, const char* existing, int windowsNT) {
  PathIdentity a, b;
  if (!ReadPathIdentity(target, windowsNT, &a) || !ReadPathIdentity(existing, windowsNT, &b)) return 0;
  int same = 0;
  if (IdentitiesDecide(a, b, &same)) return same;
  return ShowsMarker(target, existing);
}

// `path`'s folder, ending with its separator, into `folder` (MAX_PATH bytes); 0 when the path
// has no separator.
int ParentFolder(const char* path, char* folder) {
  const char* separator = FindLastSeparator(path);
  if (!separator) return 0;
  lstrcpynA(folder, path, static_cast<int>(separator - path) + 2);
  return 1;
}

}  // namespace

int IsSamePathOnFamily(const char* target, const char* existing, int windowsNT) {
  const char* last = LastCharPointer(target);
  if (*last && IsPlainChar(last) && IsPathSeparator(*last)) return IsSameFolderOnFamily(target, existing, windowsNT);

  PathIdentity a, b;
  if (!ReadPathIdentity(target, windowsNT, &a) || !ReadPathIdentity(existing, windowsNT, &b)) return 0;
  int same = 0;
  if (IdentitiesDecide(a, b, &same)) return same;
  // The same file only under the same name (its long form where it exists) in the same folder.
  const char* nameA = FindLastSeparator(a.LongPath);
  const char* nameB = FindLastSeparator(b.LongPath);
  if (!nameA || !nameB || lstrcmpiA(nameA + 1, nameB + 1) != 0) return 0;
  char folderA[MAX_PATH], folderB[MAX_PATH];
  if (!ParentFolder(a.LongPath, folderA) || !ParentFolder(b.LongPath, folderB)) return 0;
  return IsSameFolderOnFamily(folderA, folderB, windowsNT);
}

int IsSamePath(const char* target, const char* existing) {
  return IsSamePathOnFamily(target, existing, RunsOnWindowsNT());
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
