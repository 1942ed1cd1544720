// SETUP.exe made usable when GDSCompatibilityCheck is entered from a program that loaded
// SETUP.exe as a library. The loader does not resolve the static imports of an executable mapped
// that way (as with DONT_RESOLVE_DLL_REFERENCES): every import slot still holds its hint/name
// entry. Wine moreover leaves such an image unrelocated where it maps it away from its preferred
// base (the caller's own program sits there), so every absolute address in its code and data is
// off by the same displacement. Both are mended here, once, before the export's first Windows
// call; nothing here calls through the import table.
#pragma once
#include <windows.h>

// The kernel32 functions that relocating and binding an image need, found without any import.
struct LoaderApi {
  FARPROC(WINAPI* GetProcAddress)(HMODULE, LPCSTR);
  HMODULE(WINAPI* LoadLibraryA)(LPCSTR);
  UINT(WINAPI* GetSystemDirectoryA)(LPSTR, UINT);
  BOOL(WINAPI* VirtualProtect)(LPVOID, SIZE_T, DWORD, PDWORD);
};

// The family of Windows the caller runs on, told without a Windows call (none can be made
// before kernel32 is found) and without reading memory that may not be mapped.
enum WindowsFamily { FAMILY_UNKNOWN, FAMILY_NT, FAMILY_9X };
// The decision over the two values it reads: the code segment's selector and the process block
// address that the thread block holds at 0x30. FAMILY_UNKNOWN when they do not agree.
int DecideWindowsFamily(DWORD codeSelector, DWORD processBlock);
int DetectWindowsFamily();  // the decision over the running thread's values

// The system's kernel32 as mapped in the calling process, found by reading process memory only
// (no Windows call): on the NT family through the loader's module list in the process
// environment block, on Windows 95/98/Me through FindBelowOutermostHandler. `name` is
// "kernel32.dll" (passed in: see FindLoaderApi). nullptr when it can't be found, and when the
// family is not known for sure.
HMODULE FindLoadedKernel32(const char* name);
// The Windows 95/98/Me way: the image named `name` that holds the thread's outermost exception
// handler, found from the handler's address down, reading only the stack's own records and the
// module that holds the handler. nullptr when that module is another one (on the NT family).
HMODULE FindBelowOutermostHandler(const char* name);

// The address that `module`'s export table gives for `name`, read from the table itself.
// nullptr when the name is missing or its entry forwards to another DLL.
FARPROC FindExport(HMODULE module, const char* name);

// Fills every field of `api` from the loaded kernel32: GetProcAddress from its export table, the
// others through that. It may run in this image before its base relocations are applied: then
// `displacement` is how far the image lies from its preferred base, and every text it uses is
// moved by it (0 once the image is relocated). FALSE when kernel32 or a function can't be found.
BOOL FindLoaderApi(LoaderApi* api, DWORD displacement);

// Applies the base relocations of `image`, mapped `displacement` bytes from its preferred base
// but not relocated, through api.VirtualProtect (each page made writable and executable for its
// writes only, then given back its protection). Checks the whole relocation table first: FALSE,
// with nothing written, when it is missing or holds an entry other than a 32-bit address inside
// the image; FALSE, after some pages, when a page can't be made writable.
BOOL ApplyRelocations(HMODULE image, DWORD displacement, const LoaderApi& api);

// TRUE when some import slot of `image` still holds its hint/name entry, that is, the loader
// left it unresolved. A resolved slot holds an address in another module, which can't equal
// an entry's value: that is an offset inside this image, below its size.
BOOL HasUnboundImports(HMODULE image);

// Resolves every import slot of `image` that still holds its hint/name entry, by name or
// ordinal, through `api`: each DLL is loaded by its full path in the system folder (a module
// already mapped is found again, with its reference count raised; the references are kept
// while `image` is mapped, as the loader's own are). Slots already resolved are left alone.
// FALSE, with the slots before the failure written, when a DLL or a function is missing or a
// slot can't be made writable.
BOOL BindImports(HMODULE image, const LoaderApi& api);

// Makes SETUP.exe itself usable, once per mapping of the image: TRUE at once when the loader
// relocated it and resolved its imports (the installer's own run: nothing is written), else TRUE
// when it could be relocated and bound. Any number of threads may call it at once: one does the
// work, the others wait for its outcome. Once it has failed it keeps answering FALSE.
BOOL EnsureOwnImageUsable();
