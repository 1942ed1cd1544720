#include "setup/base/system_family.h"

int QueryWindowsVersion(OSVERSIONINFOA* version) {
  *version = OSVERSIONINFOA{};
  version->dwOSVersionInfoSize = sizeof *version;
  return GetVersionExA(version) != FALSE;
}

int QueryWindowsVersionEx(OSVERSIONINFOEXA* version) {
  *version = OSVERSIONINFOEXA{};
  version->dwOSVersionInfoSize = sizeof *version;
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(version)) != FALSE;
}

int RunsOnWindowsNT() {
  OSVERSIONINFOA version;
  return QueryWindowsVersion(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}
