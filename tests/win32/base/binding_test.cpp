// The run-time binding of version.dll and comctl32.dll and the DLL search order. This program
// carries the installer's manifest (driver.rc), so the common controls it gets are SETUP.exe's.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "setup/base/runtime_binding.h"

namespace {

std::string SystemFolder() {
  char path[MAX_PATH];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  return std::string(path, n);
}

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, n);
}

std::string Lower(std::string text) {
  CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::string ProgramFolder() {
  std::string path = ModulePath(nullptr);
  return path.substr(0, path.find_last_of('\\'));
}

// planted_marker.dll lies beside this program (the build puts every Windows binary in one
// folder). Once the search order is narrowed as WinMain narrows it, a load by bare name no
// longer finds it there; the file itself is a loadable DLL, as its load by full path shows.
TEST(RuntimeBinding, SearchOrderLeavesTheProgramFolder) {
  const std::string planted = ProgramFolder() + "\\planted_marker.dll";
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(planted.c_str())) << planted;
  ASSERT_EQ(2, RestrictDllSearchOrder());  // Wine 8 has SetDefaultDllDirectories

  EXPECT_EQ(nullptr, LoadLibraryA("planted_marker.dll"));
  HMODULE byPath = LoadLibraryA(planted.c_str());
  EXPECT_NE(nullptr, byPath);
  if (byPath) FreeLibrary(byPath);
  DeleteFileA("C:\\markers\\planted_marker.dll");  // what the marker leaves when it is loaded
}

TEST(RuntimeBinding, VersionFunctionsComeFromTheSystemFolder) {
  std::string kernel32 = SystemFolder() + "\\kernel32.dll";
  DWORD handle = 7;
  DWORD size = BoundGetFileVersionInfoSizeA(kernel32.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(BoundGetFileVersionInfoA(kernel32.c_str(), handle, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(BoundVerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);

  HMODULE version = GetModuleHandleA("version.dll");
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(Lower(SystemFolder() + "\\version.dll"), Lower(ModulePath(version)));
}

TEST(RuntimeBinding, AFileWithoutVersionInformationGivesZero) {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  std::string file = std::string(path) + "kv_noversion.txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD written;
  WriteFile(h, "text", 4, &written, nullptr);
  CloseHandle(h);
  DWORD handle = 7;
  EXPECT_EQ(0u, BoundGetFileVersionInfoSizeA(file.c_str(), &handle));
  DeleteFileA(file.c_str());
}

// A DLL is loaded only from a folder whose length the system gave as usable, by its full path.
TEST(RuntimeBinding, LibraryPathOnlyFromAUsableFolder) {
  struct Case {
    std::string folder;
    UINT length;
    int usable;
    std::string path;
  };
  const Case cases[] = {
      {"C:\\windows\\system32", 19, 1, "C:\\windows\\system32\\Shell32.dll"},
      {"C:\\", 3, 1, "C:\\Shell32.dll"},
      {"", 0, 0, ""},  // the system call failed
      {"C:\\" + std::string(244, 's'), 247, 1, "C:\\" + std::string(244, 's') + "\\Shell32.dll"},
      {"C:\\" + std::string(245, 's'), 248, 0, ""},
      {"C:\\x", 300, 0, ""},  // a folder longer than the room
  };
  for (const Case& c : cases) {
    char path[260] = "";
    EXPECT_EQ(MakeLibraryPath(c.folder.c_str(), c.length, "Shell32.dll", path, sizeof path), c.usable)
        << c.folder.size();
    if (c.usable) {
      EXPECT_EQ(std::string(path), c.path);
    }
  }
}

// With the search order narrowed as WinMain narrows it, the manifest still gives version 6:
// side-by-side lookup comes before the search order.
TEST(RuntimeBinding, CommonControlsAreVersion6FromSideBySide) {
  RestrictDllSearchOrder();
  ASSERT_EQ(1, BoundInitCommonControls());
  HMODULE comctl32 = GetModuleHandleA("comctl32.dll");
  ASSERT_NE(nullptr, comctl32);
  // The side-by-side store's version 6, not the system folder's version 5 and not the program's
  // folder. (Wine's DllGetVersion says 5.81 for both copies: the path tells them apart.)
  std::string path = Lower(ModulePath(comctl32));
  EXPECT_NE(std::string::npos, path.find("\\winsxs\\x86_microsoft.windows.common-controls_")) << path;
  EXPECT_NE(std::string::npos, path.find("_6.0.")) << path;
}

TEST(RuntimeBinding, PreloadMapsTheSystemFoldersCopies) {
  PreloadSystemLibraries();
  for (const char* name : {"uxtheme.dll", "dwmapi.dll", "msimg32.dll"}) {
    HMODULE module = GetModuleHandleA(name);
    ASSERT_NE(nullptr, module) << name;
    EXPECT_EQ(Lower(SystemFolder() + "\\" + name), Lower(ModulePath(module)));
  }
}

TEST(RuntimeBinding, LoadSystemLibraryTakesTheFullPath) {
  HMODULE module = LoadSystemLibrary("shell32.dll");
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(Lower(SystemFolder() + "\\shell32.dll"), Lower(ModulePath(module)));
  EXPECT_EQ(nullptr, LoadSystemLibrary("kv_no_such_library.dll"));
  EXPECT_EQ(nullptr, LoadSystemLibrary(std::string(300, 'a').c_str()));
  FreeLibrary(module);
}

}  // namespace
