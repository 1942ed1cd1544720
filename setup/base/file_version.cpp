// The file version of a program or DLL on disk, through version.dll as bound at run time.
#include "setup/base/file_version.h"

#include "setup/base/runtime_binding.h"
#include "setup/base/scoped_win.h"

int GetFileVersion(const char* path, DWORD* mostSignificant, DWORD* leastSignificant) {
  *mostSignificant = 0;
  *leastSignificant = 0;
  DWORD unused;
  const DWORD size = BoundGetFileVersionInfoSizeA(path, &unused);
  if (size == 0) return 0;
  ScopedGlobalMemory block(GMEM_FIXED, size);  // the version information, freed on every way out
  if (!block.Bytes() || !BoundGetFileVersionInfoA(path, 0, size, block.Bytes())) return 0;
  void* value = nullptr;
  UINT length = 0;
  if (!BoundVerQueryValueA(block.Bytes(), "\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  const VS_FIXEDFILEINFO* record = static_cast<const VS_FIXEDFILEINFO*>(value);
  *mostSignificant = record->dwFileVersionMS;
  *leastSignificant = record->dwFileVersionLS;
  return 1;
}
