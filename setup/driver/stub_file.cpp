// The carried stub DLL: its resource, the scan of its version record, and its file in the
// install folder.
#include "setup/driver/stub_file.h"

#include <stdint.h>
#include <string.h>
#include "setup/base/file_version.h"
#include "setup/base/paths.h"
#include "setup/base/scoped_win.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"
#include "setup/unzip/own_file.h"

const char STUB_FILE_NAME[] = "KVSHLSTB.DLL";

namespace {

constexpr int kPathRoom = 260;

// The carried stub's version record is found by a scan; a chance signature is passed over when
// one of its version parts exceeds this (the stub is 4.1.0.0 / 10.0.0.0).
constexpr DWORD kVersionPartLimit = 20;
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr DWORD kFixedFileInfoSize = 52;
static_assert(sizeof(VS_FIXEDFILEINFO) == kFixedFileInfoSize, "the record is 52 bytes");

uint32_t ReadLittleEndian32(const BYTE* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int LoadStubResource() {
  HRSRC resource = FindResourceA(Setup.Instance, STUB_RESOURCE_NAME, STUB_RESOURCE_TYPE);
  if (!resource) return 0;
  Setup.StubSize = SizeofResource(Setup.Instance, resource);
  HGLOBAL loaded = LoadResource(Setup.Instance, resource);
  if (!loaded) return 0;
  Setup.StubData = static_cast<const BYTE*>(LockResource(loaded));
  return Setup.StubData != nullptr;
}

// Only the file version is compared: an older and a newer stub on disk are replaced alike.
void CheckStubUpToDate(char* stubPath) {
  DWORD mostSignificant, leastSignificant;
  if (!GetFileVersion(stubPath, &mostSignificant, &leastSignificant)) return;
  VS_FIXEDFILEINFO carried;
  if (!FindFixedFileInfo(Setup.StubData, Setup.StubSize, kVersionPartLimit, &carried)) return;
  if (mostSignificant == carried.dwFileVersionMS && leastSignificant == carried.dwFileVersionLS) {
    stubPath[0] = '\0';
    Setup.StubUpToDate = 1;
  }
}

// Scans the raw bytes of a DLL for its version record without loading it. The signature alone
// could occur by chance (in code or data), so the record must also look like a version: its
// file and product version parts, eight 16-bit numbers at offsets 8 to 23, within `limit`.
int FindFixedFileInfo(const BYTE* bytes, DWORD count, DWORD limit, VS_FIXEDFILEINFO* record) {
  if (!bytes || count < kFixedFileInfoSize) return 0;
  for (DWORD p = 0; p <= count - kFixedFileInfoSize; ++p) {
    if (bytes[p] != 0xBD || ReadLittleEndian32(bytes + p) != kFixedFileInfoSignature) continue;
    bool plausible = true;
    for (DWORD offset = 8; offset < 24; offset += 2) {
      const DWORD part = bytes[p + offset] | DWORD(bytes[p + offset + 1]) << 8;
      if (part > limit) plausible = false;
    }
    if (plausible) {
      memcpy(record, bytes + p, kFixedFileInfoSize);
      return 1;
    }
  }
  return 0;
}

int WriteStubFile() {
  char path[kPathRoom];
  if (!JoinPath(path, sizeof path, Setup.InstallFolder, STUB_FILE_NAME)) return 0;
  // A file of its own: a link planted at the stub's name is replaced, never written through.
  ScopedFile file(CreateOwnFile(path));
  if (!file.IsOpen()) return 0;
  const UINT written = _lwrite(file.Get(), reinterpret_cast<LPCCH>(Setup.StubData), Setup.StubSize);
  if (written != Setup.StubSize) return 0;
  // The stub carries the installer's own time stamp, as every file that it puts down.
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file.Get()));
  SetFileTime(handle, &Setup.SetupTime, &Setup.SetupTime, &Setup.SetupTime);
  return 1;
}
