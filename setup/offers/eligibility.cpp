// Partner eligibility: four registry tests for the toolbar, three system tests for Desktop
// Search (the latter also exported as GDSCompatibilityCheck). Every failure of the platform
// becomes one of the answers; nothing is reported and the registry is left as it was.
#include "setup/offers/eligibility.h"

#include "setup/base/runtime_binding.h"
#include "setup/base/scoped_win.h"
#include "setup/base/system_family.h"
#include "setup/base/registry.h"
#include "setup/offers/self_binding.h"
#include "setup/offers/offers.h"

namespace {

// The one shared text buffer of ReadRegistryText.
char RegistryText[REGISTRY_TEXT_SIZE];

const char kToolbarClassKey[] = "CLSID\\{00EF2092-6AC5-47c0-BD25-CF2D5D657FEB}\\InprocServer32";
const char kHttpOpenCommandKey[] = "http\\shell\\open\\command";
const char kBrowserMainKey[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kBrowserExtensionsValue[] = "Enable Browser Extensions";
const char kToolbarProbeKey[] = "SOFTWARE\\Google\\NavClient";
const char kDesktopSearchKey[] = "Software\\Google\\Google Desktop";

BOOL IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

const char* ReadRegistryText(HKEY root, const char* path, const char* valueName) {
  RegistryText[0] = '\0';
  RegistryKey key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return RegistryText;
  DWORD type = 0;
  DWORD size = REGISTRY_TEXT_SIZE;
  LONG status = RegQueryValueExA(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(RegistryText), &size);
  if (status == ERROR_SUCCESS && IsTextType(type)) {
    EndQueriedText(RegistryText, size, REGISTRY_TEXT_SIZE);
  } else {
    // Missing, too long (ERROR_MORE_DATA may leave part of the value behind) or not a text.
    RegistryText[0] = '\0';
  }
  return RegistryText;
}

// Writes probeText (without its zero, as REG_SZ), reads it back by the length returned and
// compares the texts exactly; the value is deleted whether or not the read succeeded, and a key
// that this call created is deleted through its own handle (a parent created with it stays).
// A value of that name that is there already belongs to someone else and is never touched: the
// key's opening with KEY_WRITE (which holds KEY_SET_VALUE) is then the answer.
BOOL IsRegistryKeyWritable(HKEY root, const char* path, const char* valueName, const char* probeText) {
  RegistryKey key;
  DWORD disposition = 0;
  if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, key.Receive(),
                      &disposition) != ERROR_SUCCESS) {
    return FALSE;
  }
  const ValueProbe probe = ProbeValueWrite(key.Get(), valueName, probeText, static_cast<DWORD>(lstrlenA(probeText)));
  if (probe.WasThere) return TRUE;
  const BOOL equal = probe.Written && probe.ReadBackEqual;
  if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyA(key.Get(), "");
  return equal;
}

const char* FindSubstring(const char* text, const char* pattern) {
  for (const char* start = text;; ++start) {
    const char* t = start;
    const char* p = pattern;
    while (*p && *t == *p) {
      ++t;
      ++p;
    }
    if (!*p) return start;
    if (!*start) return nullptr;
  }
}

// Runs the four toolbar tests, always all of them and in this order, and stores their bits
// through `reasons` when it is not null. TRUE when none is set.
BOOL CheckToolbarEligibility(DWORD* reasons) {
  DWORD bits = 0;
  if (*ReadRegistryText(HKEY_CLASSES_ROOT, kToolbarClassKey, "")) bits |= TOOLBAR_ALREADY_INSTALLED;
  if (!FindSubstring(ReadRegistryText(HKEY_CLASSES_ROOT, kHttpOpenCommandKey, ""), "iexplore")) {
    bits |= TOOLBAR_BROWSER_NOT_IE;
  }
  if (lstrcmpiA(ReadRegistryText(HKEY_CURRENT_USER, kBrowserMainKey, kBrowserExtensionsValue), "no") == 0) {
    bits |= TOOLBAR_EXTENSIONS_OFF;
  }
  if (!IsRegistryKeyWritable(HKEY_LOCAL_MACHINE, kToolbarProbeKey, "test", "test")) {
    bits |= TOOLBAR_NO_WRITE_ACCESS;
  }
  if (reasons) *reasons = bits;
  return bits == 0;
}

// Windows XP, Server 2003 and later pass; Windows 2000 needs service pack 3; anything older,
// and a system that doesn't know the extended version record, fails.
BOOL DecideOsSuitability(const OsVersionFacts& facts) {
  if (!facts.Queried) return FALSE;
  if (facts.MajorVersion < 5) return FALSE;
  if (facts.MajorVersion > 5) return TRUE;
  if (facts.MinorVersion >= 1) return TRUE;
  return facts.ServicePackMajor >= 3;
}

// Systems that only know the short version record (Windows 9x/Me, NT 4 before service pack
// 6) refuse the extended one: the query fails and the answer is no.
BOOL IsOsSuitableForDesktopSearch() {
  static_assert(sizeof(OSVERSIONINFOEXA) == 156, "the extended version record");
  OSVERSIONINFOEXA version;
  OsVersionFacts facts = {};
  facts.Queried = QueryWindowsVersionEx(&version);
  facts.MajorVersion = version.dwMajorVersion;
  facts.MinorVersion = version.dwMinorVersion;
  facts.ServicePackMajor = version.wServicePackMajor;
  return DecideOsSuitability(facts);
}

BOOL AskAdministratorMembership(const AdministratorApi& api) {
  if (!api.AllocateAndInitializeSid || !api.CheckTokenMembership || !api.FreeSid) return TRUE;
  SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
  PSID administrators = nullptr;
  if (!api.AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                    0, 0, &administrators)) {
    return FALSE;
  }
  BOOL member = FALSE;
  if (!api.CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  api.FreeSid(administrators);
  return member;
}

// Binds the three functions at run time, so that systems without CheckTokenMembership (Windows
// 9x/Me) still start the program; there every user counts as an administrator. advapi32 comes
// from the system folder by its full path, as every DLL the program loads itself.
BOOL IsUserAdministrator() {
  ScopedModule library(LoadSystemLibrary("advapi32.dll"));
  const HMODULE advapi = library.Get();
  if (!advapi) return TRUE;
  AdministratorApi api = {
      AsFunction<AllocateAndInitializeSidFn>(GetProcAddress(advapi, "AllocateAndInitializeSid")),
      AsFunction<CheckTokenMembershipFn>(GetProcAddress(advapi, "CheckTokenMembership")),
      AsFunction<FreeSidFn>(GetProcAddress(advapi, "FreeSid")),
  };
  return AskAdministratorMembership(api);
}

// A non-zero "timestamp" under the user's Desktop Search key means installed. A missing value
// leaves the number at 0; one longer than 4 bytes fails to read and is taken as 0 as well,
// whatever the platform left in the number.
BOOL IsDesktopSearchInstalled() {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopSearchKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
    return FALSE;
  }
  DWORD timestamp = 0;
  DWORD size = sizeof timestamp;
  if (RegQueryValueExA(key.Get(), "timestamp", nullptr, nullptr, reinterpret_cast<BYTE*>(&timestamp), &size) !=
      ERROR_SUCCESS) {
    timestamp = 0;
  }
  return timestamp != 0;
}

int CombineDesktopSearchTests(BOOL osSuitable, BOOL administrator, BOOL installed, DWORD* bits) {
  int result = 1;
  *bits = 0;
  if (!osSuitable) {
    *bits = GDS_OS_UNSUPPORTED;
    result = 0;
  }
  if (!administrator) {
    *bits |= GDS_NOT_ADMINISTRATOR;
    result = 0;
  }
  if (installed) {
    *bits |= GDS_ALREADY_INSTALLED;
    result = 0;
  }
  return result;
}

namespace {

// The three tests and their answer. Kept out of line: the export enters it only once its image
// is usable, so no address here may be taken before that.
__attribute__((noinline)) int RunDesktopSearchTests(DWORD* reasons) {
  BOOL osSuitable = IsOsSuitableForDesktopSearch();
  BOOL administrator = IsUserAdministrator();
  BOOL installed = IsDesktopSearchInstalled();
  DWORD bits = 0;
  int result = CombineDesktopSearchTests(osSuitable, administrator, installed, &bits);
  if (reasons) *reasons = bits;
  return result;
}

}  // namespace

// Touches no shared state, so outside callers may call it from any thread. A program that
// loaded SETUP.exe as a library gets the image unrelocated (under Wine) and its imports
// unresolved: both are mended first, once (self_binding.h); where that is impossible the answer
// is 0 and `reasons` is left as it was.
extern "C" int __stdcall GDSCompatibilityCheck(DWORD* reasons) {
  if (!EnsureOwnImageUsable()) return 0;
  return RunDesktopSearchTests(reasons);
}
