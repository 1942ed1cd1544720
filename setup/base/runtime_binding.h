// Functions of DLLs that Windows does not map from its known-DLL list, bound at run time so that
// a DLL of the same name planted beside the installer is never loaded, and the DLL search order
// of the process. Each entry binds its function on first use and behaves as the function's own
// failure when the binding fails.
#pragma once
#include <windows.h>

// GetProcAddress's answer as a function pointer of type Function (nullptr stays nullptr): the one
// cast of every function that the program binds at run time.
template <typename Function>
Function AsFunction(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

// First thing in WinMain: takes the program's folder and the current folder out of the DLL
// search order, through SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) where the
// system has it, else SetDllDirectoryA(""); neither (Windows 98, 2000 before SP1): nothing.
// Returns 2 (default directories set), 1 (DLL directory set) or 0 (neither offered).
int RestrictDllSearchOrder();

// Right after RestrictDllSearchOrder: maps from the system folder, by full path, the DLLs that
// the system's own DLLs load later by bare name while the installer's dialogs are drawn
// (uxtheme, dwmapi, msimg32), so that a later load by name finds the module already mapped.
// This covers the loads that do not follow the narrowed search order: systems with
// SetDllDirectoryA only (the program's folder stays in the order), and delay-loads inside
// system DLLs that ignore the default directories (as Wine's do). A DLL the system lacks is
// skipped. They stay loaded for the whole run.
void PreloadSystemLibraries();

// The full path of `name` (a bare file name) in the system folder into `path` (MAX_PATH bytes):
// 1, or 0 when the folder cannot be read or the path does not fit.
int SystemFilePath(const char* name, char* path);

// Loads `name` (a bare file name such as "version.dll") by its full path in the system folder.
// nullptr when the folder cannot be read, the path does not fit, or the load fails.
HMODULE LoadSystemLibrary(const char* name);

// A folder as the system gave it (its text, and the length the system reported) and a DLL's file
// name -> 1 and `path` = folder + "\" + name when the length is usable (1 to 247), else 0, and
// nothing is loaded from that folder.
int MakeLibraryPath(const char* folder, UINT length, const char* name, char* path, int room);
// Loads `name` by its full path from the system folder, else from the Windows folder; never by its
// bare name (a DLL of that name beside the installer is not run). nullptr when neither gives it.
HMODULE LoadFromSystemOrWindowsFolder(const char* name);

// version.dll from the system folder. Unbound: 0 / FALSE with ERROR_PROC_NOT_FOUND, as when
// the file has no version information.
DWORD BoundGetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
BOOL BoundGetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data);
BOOL BoundVerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);

// kernel32's GetLongPathNameA, which Windows 95 lacks. Unbound: 0 with ERROR_PROC_NOT_FOUND.
DWORD BoundGetLongPathNameA(LPCSTR path, LPSTR longPath, DWORD room);

// comctl32's InitCommonControls. Where the system has side-by-side assemblies, comctl32 is
// loaded by its bare name, so that the manifest's activation context gives version 6 from the
// side-by-side store (a lookup that comes before the search order, which RestrictDllSearchOrder
// has narrowed); elsewhere (Windows 98/Me/2000) by its full path in the system folder.
// Returns 1 bound and called, 0 not (the dialogs still show, with the system's plain controls).
int BoundInitCommonControls();
