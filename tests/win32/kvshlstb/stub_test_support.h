// Shared by the stub's win32 tests: scenario folders under the temporary folder, copies of the
// built DLLs, the stub's class registration, exclusive opens.
#pragma once
#include <windows.h>

#include <string>

#include "tests/win32/kvshlstb/fixtures/kv_fixture.h"

namespace stubtest {

// The folder of the running test program (where the build puts the DLLs), with its separator.
inline std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Deletes `folder` (with its separator) and everything in it.
inline void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveFolder(folder + name + "\\");
      else
        DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

// A fresh, empty folder %TEMP%\kvstub-<test>\<name>\ (returned with its separator).
inline std::string MakeFolder(const std::string& test, const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string parent = std::string(temp) + "kvstub-" + test + "\\";
  CreateDirectoryA(parent.c_str(), nullptr);
  const std::string folder = parent + name + "\\";
  RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// Copies the built file `built` (in the program's folder) into `folder` as `as`.
inline bool CopyBuilt(const std::string& built, const std::string& folder, const std::string& as) {
  return CopyFileA((ProgramFolder() + built).c_str(), (folder + as).c_str(), FALSE) != 0;
}

inline const char* StubClassKey() { return "CLSID\\" KAVRIN_SHELL_EXTENSION_CLSID_TEXT "\\InProcServer32"; }

// Registers `value` as the stub class's in-process server, apartment-threaded, as the product does.
inline void RegisterStub(const std::string& value) {
  HKEY key;
  RegCreateKeyExA(HKEY_CLASSES_ROOT, StubClassKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10);
  RegCloseKey(key);
}

inline void UnregisterStub() {
  RegDeleteKeyA(HKEY_CLASSES_ROOT, StubClassKey());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\" KAVRIN_SHELL_EXTENSION_CLSID_TEXT);
}

// 1 when the file opens for reading and writing with share mode 0 (it is free to be replaced).
inline bool OpensExclusively(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace stubtest
