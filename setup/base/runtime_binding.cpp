// Run-time binding of the functions whose DLLs are not on Windows' known-DLL list. A static
// import of version.dll or comctl32.dll would let a DLL of that name beside the installer (in a
// download folder, say) be mapped before the system's own; here each is loaded from the system
// folder (or through side-by-side lookup), once, and kept for the whole run.
#include "setup/base/runtime_binding.h"

#include <string.h>
#include "setup/base/paths.h"

namespace {

// One run-time-bound DLL: loaded on first use, kept until the process ends.
struct BoundLibrary {
  HMODULE Module;  // the loaded module, nullptr when not loaded (yet)
  bool Tried;      // a load was attempted: a failure is not retried
};

BoundLibrary Version;         // version.dll
BoundLibrary CommonControls;  // comctl32.dll

FARPROC BindFunction(BoundLibrary& library, const char* dllName, const char* function, HMODULE (*load)(const char*)) {
  if (!library.Tried) {
    library.Tried = true;
    library.Module = load(dllName);
  }
  return library.Module ? GetProcAddress(library.Module, function) : nullptr;
}

FARPROC BindVersionFunction(const char* function) {
  return BindFunction(Version, "version.dll", function, LoadSystemLibrary);
}

// kernel32 is mapped into every process; its handle needs no load.
FARPROC Kernel32Function(const char* function) {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  return kernel32 ? GetProcAddress(kernel32, function) : nullptr;
}

HMODULE LoadCommonControls(const char* dllName) {
  if (Kernel32Function("CreateActCtxA")) return LoadLibraryA(dllName);
  return LoadSystemLibrary(dllName);
}

}  // namespace

int RestrictDllSearchOrder() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
  typedef BOOL(WINAPI * SetDllDirectoryFunction)(LPCSTR);
  auto setDefault = AsFunction<SetDefaultDllDirectoriesFunction>(Kernel32Function("SetDefaultDllDirectories"));
  if (setDefault && setDefault(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */)) return 2;
  auto setDirectory = AsFunction<SetDllDirectoryFunction>(Kernel32Function("SetDllDirectoryA"));
  if (setDirectory && setDirectory("")) return 1;
  return 0;
}

void PreloadSystemLibraries() {
  static const char* const names[] = {"uxtheme.dll", "dwmapi.dll", "msimg32.dll"};
  for (const char* name : names) LoadSystemLibrary(name);
}

int SystemFilePath(const char* name, char* path) {
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  size_t nameLength = strlen(name);
  bool needsSeparator = path[length - 1] != '\\';
  if (length + needsSeparator + nameLength >= MAX_PATH) return 0;
  if (needsSeparator) path[length++] = '\\';
  memcpy(path + length, name, nameLength + 1);
  return 1;
}

HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  if (!SystemFilePath(name, path)) return nullptr;
  return LoadLibraryA(path);
}

int MakeLibraryPath(const char* folder, UINT length, const char* name, char* path, int room) {
  if (length < 1 || length > 247) return 0;
  char withSeparator[MAX_PATH];
  lstrcpynA(withSeparator, folder, sizeof withSeparator);
  AppendSeparator(withSeparator, sizeof withSeparator);
  return JoinPath(path, size_t(room), withSeparator, name);
}

HMODULE LoadFromSystemOrWindowsFolder(const char* name) {
  char folder[MAX_PATH], path[MAX_PATH];
  if (MakeLibraryPath(folder, GetSystemDirectoryA(folder, sizeof folder), name, path, sizeof path)) {
    if (HMODULE module = LoadLibraryA(path)) return module;
  }
  if (!MakeLibraryPath(folder, GetWindowsDirectoryA(folder, sizeof folder), name, path, sizeof path)) return nullptr;
  return LoadLibraryA(path);
}

DWORD BoundGetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
  typedef DWORD(WINAPI * Function)(LPCSTR, LPDWORD);
  auto function = AsFunction<Function>(BindVersionFunction("GetFileVersionInfoSizeA"));
  if (!function) {
    if (handle) *handle = 0;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return function(path, handle);
}

BOOL BoundGetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data) {
  typedef BOOL(WINAPI * Function)(LPCSTR, DWORD, DWORD, LPVOID);
  auto function = AsFunction<Function>(BindVersionFunction("GetFileVersionInfoA"));
  if (!function) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return function(path, handle, size, data);
}

BOOL BoundVerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  typedef BOOL(WINAPI * Function)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  auto function = AsFunction<Function>(BindVersionFunction("VerQueryValueA"));
  if (!function) {
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return function(block, subBlock, buffer, length);
}

DWORD BoundGetLongPathNameA(LPCSTR path, LPSTR longPath, DWORD room) {
  typedef DWORD(WINAPI * Function)(LPCSTR, LPSTR, DWORD);
  auto function = AsFunction<Function>(Kernel32Function("GetLongPathNameA"));
  if (!function) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return function(path, longPath, room);
}

int BoundInitCommonControls() {
  typedef void(WINAPI * Function)();
  auto function =
      AsFunction<Function>(BindFunction(CommonControls, "comctl32.dll", "InitCommonControls", LoadCommonControls));
  if (!function) return 0;
  function();
  return 1;
}
