// Path and character helpers. Texts are ANSI in the system's code page and are walked with
// CharNextA, so that no byte of a double-byte character is taken for a separator or for the
// character sought. A separator is "\" or "/"; what is written is "\".
//
// Results in base: int 1 (yes, done) or 0 (no, failed), as here; the folder creation below
// answers 0 (created) or -1 (failed), as the installer's folder steps have always read it, and the
// registry helpers pass on the registry's own error codes (registry.h).
#pragma once
#include <windows.h>
#include <stddef.h>

int IsAsciiLetter(int c);    // 1 for A-Z and a-z
int IsPathSeparator(int c);  // 1 for "\" and "/"

// First separator at or after `position`, else its terminating NUL.
const char* SkipToSeparator(const char* position);
// First `c` at or after `position`, else its terminating NUL.
const char* FindCharOrEnd(const char* position, char c);
// Last separator of `text`, or nullptr.
const char* FindLastSeparator(const char* text);
// Last `c` of `text`, or nullptr.
const char* FindLastChar(const char* text, char c);
// Where the last character of `text` begins; `text` itself when it is empty.
const char* LastCharPointer(const char* text);

// Writable forms of the scans above, for callers that cut their own text.
inline char* SkipToSeparator(char* position) {
  return const_cast<char*>(SkipToSeparator(static_cast<const char*>(position)));
}
inline char* FindCharOrEnd(char* position, char c) {
  return const_cast<char*>(FindCharOrEnd(static_cast<const char*>(position), c));
}
inline char* FindLastSeparator(char* text) {
  return const_cast<char*>(FindLastSeparator(static_cast<const char*>(text)));
}
inline char* FindLastChar(char* text, char c) {
  return const_cast<char*>(FindLastChar(static_cast<const char*>(text), c));
}
inline char* LastCharPointer(char* text) { return const_cast<char*>(LastCharPointer(static_cast<const char*>(text))); }

// Appends "\" unless the text ends with a separator; an empty text becomes "\". `size` is the
// buffer's size in bytes: when the backslash and the NUL do not fit, the text is left as it is
// and the result is 0; otherwise 1.
int AppendSeparator(char* text, size_t size);

// text = folder + name when that fits into the `room` bytes of `text`: 1; otherwise 0 and the
// text as it was. The folder is taken as it is (it ends with its separator, or is empty); `text`
// may be `folder` itself. A path that does not fit names no file (ANSI paths end at 259
// characters): callers treat it as none.
int JoinPath(char* text, size_t room, const char* folder, const char* name);

// Looks `path` up (wildcards allowed): 1 and the first match's directory record (its name as
// stored on disk, last-write time, low 32 bits of its size), or 0 when nothing matches.
int FindFile(const char* path, WIN32_FIND_DATAA* record);

// Rewrites `path` with the names of its components as the directory stores them (long names in
// their stored case) into `output`, which holds `room` characters plus the NUL. The drive or
// UNC prefix is copied as written; a wildcard last component is kept. Returns the result's
// length, or 0 when a component is missing, the path ends with a separator, is a bare root, or
// the result would not fit (output then holds a partial text).
int ExpandLongPath(const char* path, char* output, int room);
// ExpandLongPath into a temporary text with room 261; on success, and when the result fits in
// the `size` bytes of `path`, `path` is replaced by it; otherwise left as it was. Returns `path`.
char* ExpandLongPathInPlace(char* path, size_t size);

// What names a file or folder on disk whatever the spelling of its path ("C:/Medium",
// "C:\Medium\.", "C:\MEDIUM\", an 8.3 name): its full path with the long name of each existing
// component, and, where it can be trusted, its volume's serial number and its file index.
struct PathIdentity {
  char LongPath[MAX_PATH];  // full path, no trailing separator but a drive root's; "" unknown
  int HasFileIndex;         // 1 when the three numbers below were read and can be trusted
  DWORD VolumeSerial;       // serial number of the volume that holds the entry
  DWORD FileIndexHigh;      // the entry's index on that volume
  DWORD FileIndexLow;
};

// A full path (as GetFullPathNameA gives it) -> 1 when it names a volume or share as a whole
// rather than an entry on it: a drive ("M:", "M:\"), "\\?\M:\", a UNC server or share
// ("\\srv\share\"), "\\?\UNC\srv\share", or any other "\\?\" or "\\.\" name (a device, a
// volume). Opening such a name opens the volume, whose numbers tell nothing about the folder.
int NamesVolumeRoot(const char* full);
// The decision whether an entry's volume serial and file index tell it apart from every other
// entry: only on the Windows NT family (Windows 95/98/Me cannot open a folder), for an entry
// that is not a volume root, on a drive of this machine (DRIVE_FIXED, DRIVE_REMOVABLE,
// DRIVE_CDROM, DRIVE_RAMDISK: a network drive's server may number its files as it likes).
int CanTrustFileIndex(int windowsNT, int namesVolumeRoot, UINT driveType);

// Fills `identity` for `path` (a file or a folder; ".", ".." and "/" resolved). The long form
// is taken where every component exists (else the full path as resolved stays); the volume
// serial and file index are read only where CanTrustFileIndex allows it (`windowsNT` tells the
// family) and the entry can be opened. 1 when the full path could be worked out, else 0 and an
// empty identity.
int ReadPathIdentity(const char* path, int windowsNT, PathIdentity* identity);
// The decision: 1 when both identities name the same entry: the same long path (without regard
// to case), or, where both have them, the same volume serial and file index.
int IsSameEntry(const PathIdentity& a, const PathIdentity& b);

// 1 when `target`, which the installer is about to write, and the existing `existing` name the
// same folder (`target` ends with a separator) or the same file (it does not). The identities
// decide where both carry a trusted file index; where one does not (Windows 95/98/Me, a
// network drive, a volume root, a file not yet there) a marker does: a file of a new name is
// created in the target's folder, looked for in the existing one's and deleted again. A
// marker that cannot be created (a missing or read-only folder) shows nothing: 0. Files are the
// same only under the same name in the same folder. `windowsNT` as in ReadPathIdentity.
int IsSamePathOnFamily(const char* target, const char* existing, int windowsNT);
// IsSamePathOnFamily for the family the installer runs on.
int IsSamePath(const char* target, const char* existing);

// Creates `path` with every missing parent down from the deepest existing one, never cutting
// at a separator at or before `stop`. The text is restored before returning. 0 created (or an
// existing folder), -1 failed.
int CreateFolderChain(char* path, char* stop);
// Creates a folder with its missing parents: never tries a drive ("C:"), a UNC server
// ("\\srv") or a UNC share ("\\srv\share") itself. 0 created (or already there), -1 failed.
int CreateFolderPath(char* path);
