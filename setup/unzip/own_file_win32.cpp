// Creation of files of their own (own_file.h). The one handle is closed by hand on every path:
// the engine's layer does not see the handle owners of setup/base.
#include "setup/unzip/own_file.h"

namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;  // as _lcreat shares its files

// The high bit of GetVersion is set on Windows 95, 98 and Me.
int IsWindowsNtFamily() { return (GetVersion() & 0x80000000) == 0; }

HFILE AsHfile(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? HFILE_ERROR : HFILE(reinterpret_cast<INT_PTR>(handle));
}

// A new file at `path`. FILE_FLAG_OPEN_REPARSE_POINT: a link that appeared at the name since it
// was looked at is not followed to create its target; the creation fails on it as on any name
// that is taken.
HFILE CreateNewFile(const char* path) {
  return AsHfile(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Opens what stands at `path` itself for writing, a link as the link, and reads its attributes
// and link count from the open file, so that the file judged is the file kept. When it cannot
// be opened (nothing there, a folder, a file that is read-only or in use), the attributes come
// from the name and the link count is unknown; `*existing` is then INVALID_HANDLE_VALUE.
void LookAtName(const char* path, HANDLE* existing, DWORD* attributes, DWORD* linkCount) {
  *existing = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION information;
  if (*existing != INVALID_HANDLE_VALUE && GetFileInformationByHandle(*existing, &information)) {
    *attributes = information.dwFileAttributes;
    *linkCount = information.nNumberOfLinks;
    return;
  }
  if (*existing != INVALID_HANDLE_VALUE) CloseHandle(*existing);
  *existing = INVALID_HANDLE_VALUE;
  *attributes = GetFileAttributesA(path);
  *linkCount = 0;
}

}  // namespace

OwnFileStep DecideOwnFileStep(DWORD attributes, DWORD linkCount) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return OWN_FILE_CREATE;  // every bit set: test it first
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OWN_FILE_REFUSE;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || linkCount > 1) return OWN_FILE_REMOVE_FIRST;
  return OWN_FILE_EMPTY;
}

HFILE CreateOwnFile(const char* path) {
  if (!IsWindowsNtFamily()) return _lcreat(path, 0);
  // Most names are new (a first installation): one call makes the file. Only a name that is
  // taken is looked at.
  const HFILE created = CreateNewFile(path);
  if (created != HFILE_ERROR) return created;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return HFILE_ERROR;
  HANDLE existing;
  DWORD attributes, linkCount;
  LookAtName(path, &existing, &attributes, &linkCount);
  const OwnFileStep step = DecideOwnFileStep(attributes, linkCount);
  if (step == OWN_FILE_EMPTY && existing != INVALID_HANDLE_VALUE) {
    // The plain file is kept and emptied through the handle it was judged by.
    if (SetEndOfFile(existing)) return AsHfile(existing);
  }
  if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  switch (step) {
    case OWN_FILE_CREATE: return CreateNewFile(path);
    case OWN_FILE_REMOVE_FIRST:
      // DeleteFileA removes the link's own name; what it leads to keeps its bytes and its other
      // names. When the name cannot be removed, the creation below fails on it.
      DeleteFileA(path);
      return CreateNewFile(path);
    case OWN_FILE_EMPTY:  // a plain file that could not be opened for writing or emptied
    case OWN_FILE_REFUSE: break;
  }
  return HFILE_ERROR;
}
