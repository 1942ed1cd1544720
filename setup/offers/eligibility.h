// Whether the partner tools may be offered on this machine: the toolbar's four registry tests
// and Desktop Search's three system tests. Nothing is shown and nothing lasting is written.
#pragma once
#include <windows.h>

// Reason bits of CheckToolbarEligibility; 0 means eligible.
#define TOOLBAR_ALREADY_INSTALLED 1  // the toolbar's class has a non-empty InprocServer32 text
#define TOOLBAR_NO_WRITE_ACCESS 2    // the probe under HKLM "SOFTWARE\Google\NavClient" failed
#define TOOLBAR_BROWSER_NOT_IE 4     // the http open command does not contain "iexplore"
#define TOOLBAR_EXTENSIONS_OFF 8     // "Enable Browser Extensions" is "no" in any case

// Reason bits of GDSCompatibilityCheck (offers.h); 0 means compatible. A contract with outside
// callers of the export: the values never change.
#define GDS_ALREADY_INSTALLED 1  // Desktop Search records a non-zero "timestamp"
#define GDS_NOT_ADMINISTRATOR 2  // the caller is not in the built-in Administrators group
#define GDS_OS_UNSUPPORTED 4     // Windows 9x/Me, NT 4, or Windows 2000 before service pack 3

// Size of ReadRegistryText's one shared buffer, terminating zero included.
#define REGISTRY_TEXT_SIZE 1024

BOOL CheckToolbarEligibility(DWORD* reasons);  // reasons may be null; TRUE when no bit is set
BOOL IsOsSuitableForDesktopSearch();
BOOL IsUserAdministrator();
BOOL IsDesktopSearchInstalled();

// The text of a registry value (value name "" for the key's default value) in the one shared
// buffer, which every call overwrites; empty when the key or value is missing, not a text, or
// longer than the buffer. Always zero-terminated.
const char* ReadRegistryText(HKEY root, const char* path, const char* valueName);

// TRUE when valueName could be written with probeText under root\path and read back unchanged.
// The value is deleted again, and the key too when this call created it.
BOOL IsRegistryKeyWritable(HKEY root, const char* path, const char* valueName, const char* probeText);

// The first occurrence of pattern in text (case-sensitive), or null; "" is found at the start.
const char* FindSubstring(const char* text, const char* pattern);

// ---- decisions over plain values (the platform queries above feed them) ----

// What the extended version query answered: whether it succeeded, and its three numbers.
struct OsVersionFacts {
  BOOL Queried;           // GetVersionExA with the extended record succeeded
  DWORD MajorVersion;     // dwMajorVersion
  DWORD MinorVersion;     // dwMinorVersion
  WORD ServicePackMajor;  // wServicePackMajor
};
BOOL DecideOsSuitability(const OsVersionFacts& facts);

// The three advapi32 functions that IsUserAdministrator binds at run time; any may be null.
typedef BOOL(WINAPI* AllocateAndInitializeSidFn)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD,
                                                 DWORD, DWORD, DWORD, PSID*);
typedef BOOL(WINAPI* CheckTokenMembershipFn)(HANDLE, PSID, PBOOL);
typedef PVOID(WINAPI* FreeSidFn)(PSID);
struct AdministratorApi {
  AllocateAndInitializeSidFn AllocateAndInitializeSid;  // builds the Administrators group's SID
  CheckTokenMembershipFn CheckTokenMembership;          // asks about the calling thread's token
  FreeSidFn FreeSid;                                    // frees the SID built above
};
// Membership of the built-in Administrators group asked through api: TRUE when a function is
// missing (systems without CheckTokenMembership), FALSE when the SID can't be built or the
// question fails.
BOOL AskAdministratorMembership(const AdministratorApi& api);

// The answer of GDSCompatibilityCheck from its three test outcomes; bits receive the reasons.
int CombineDesktopSearchTests(BOOL osSuitable, BOOL administrator, BOOL installed, DWORD* bits);
