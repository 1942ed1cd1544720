// KVSHLSTB.DLL as a file: its size, its import and export tables, its version block, and
// SETUP.exe carrying it byte for byte as "KVSHLEXT" / "KV_SHL" in language 1033.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "build_settings.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // The cut comes after the last separator, so the result keeps it and file names can be appended
  // directly.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string StubPath() { return ProgramFolder() + "KVSHLSTB.DLL"; }

// A missing file gives an empty vector, which the lower size limit and the byte comparison below
// then turn into a failure.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string Upper(std::string text) {
  // toupper is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// The stub mapped as an image without running its entry point or resolving its imports.
class MappedStub : public ::testing::Test {
 protected:
  void SetUp() override {
    // This flag lays the sections out at their virtual addresses, which At relies on. A data-file
    // mapping would keep the layout of the file, and adding an RVA to its base would miss.
    module_ = LoadLibraryExA(StubPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module_, nullptr) << GetLastError();
    base_ = reinterpret_cast<const BYTE*>(module_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
    nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base_ + dos->e_lfanew);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no module to free.
    if (module_) FreeLibrary(module_);
  }
  const IMAGE_DATA_DIRECTORY& Directory(int index) const { return nt_->OptionalHeader.DataDirectory[index]; }
  template <typename T>
  const T* At(DWORD rva) const {
    // The argument is an offset from the image base, not a file offset, and the pointer is valid
    // only until TearDown frees the module.
    return reinterpret_cast<const T*>(base_ + rva);
  }

  HMODULE module_ = nullptr;
  const BYTE* base_ = nullptr;
  const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

// The file's size without its Authenticode signature: the certificate table, when there is one,
// lies at the file's end and its directory entry holds its file offset.
size_t UnsignedSize(const std::vector<char>& file) {
  if (file.size() < sizeof(IMAGE_DOS_HEADER)) return file.size();
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  // The header offset comes from the file itself, so the whole NT header must fit before it is
  // read; otherwise the full size is returned.
  if (size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > file.size()) return file.size();
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
  // If the table starts at 6144 in a file of 9000 bytes, the result is 6144. A zero entry means no
  // signature, and an offset past the end is not used; both give the full size.
  return table.VirtualAddress != 0 && table.VirtualAddress <= file.size() ? table.VirtualAddress : file.size();
}

// Its code and data, that is; a signature adds what the certificate chain needs.
TEST(StubShape, IsAFewKilobytes) {
  const size_t size = UnsignedSize(ReadFile(StubPath()));
  EXPECT_GE(size, 2048u);
  EXPECT_LE(size, 8192u);
}

// Imports: kernel32 and advapi32 only, and of them only what the stub's logic needs (no heap,
// nothing of a run-time library).
TEST_F(MappedStub, ImportsOnlyItsKernel32AndAdvapi32Functions) {
  // This is an upper limit: a listed function may be absent, but one that is not listed fails. The
  // DLL names are in capitals because Upper is applied before the lookup.
  const std::map<std::string, std::set<std::string>> allowed = {
      {"KERNEL32.DLL",
       {"CloseHandle", "CreateThread", "DeleteCriticalSection", "DisableThreadLibraryCalls", "EnterCriticalSection",
        "FreeLibrary", "GetExitCodeThread", "GetProcAddress", "InitializeCriticalSection", "LeaveCriticalSection",
        "LoadLibraryA", "Sleep", "TerminateThread", "WaitForSingleObject", "lstrcatA", "lstrcpyA", "lstrlenA"}},
      {"ADVAPI32.DLL", {"RegQueryValueA"}},
  };
  std::set<std::string> dlls;
  const IMAGE_DATA_DIRECTORY& imports = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(imports.VirtualAddress, 0u);
  // The descriptor array has no count; an entry with a zero Name ends it.
  for (auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress); d->Name; ++d) {
    const std::string dll = Upper(At<char>(d->Name));
    dlls.insert(dll);
    // This has to stop the test, since allowed.at(dll) below would throw for an unknown DLL.
    ASSERT_TRUE(allowed.count(dll)) << dll;
    // Some linkers leave OriginalFirstThunk zero. FirstThunk can then stand in, because the
    // imports were not resolved on loading and it still leads to the names.
    const DWORD names = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
    for (auto* thunk = At<IMAGE_THUNK_DATA32>(names); thunk->u1.AddressOfData; ++thunk) {
      // With the top bit set the value is an ordinal and not an RVA, so following it to a name
      // would read a wrong address.
      ASSERT_FALSE(thunk->u1.Ordinal & IMAGE_ORDINAL_FLAG32) << dll << " imported by ordinal";
      const std::string name = At<IMAGE_IMPORT_BY_NAME>(thunk->u1.AddressOfData)->Name;
      EXPECT_TRUE(allowed.at(dll).count(name)) << dll << "!" << name;
    }
  }
  // Both DLLs must really be imported; the loop alone would also accept just one of them.
  EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.DLL", "ADVAPI32.DLL"}));
}

TEST_F(MappedStub, ExportsTheTwoFunctionsByNameAtOrdinalsOneAndTwo) {
  const IMAGE_DATA_DIRECTORY& exports = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(exports.VirtualAddress, 0u);
  const auto* table = At<IMAGE_EXPORT_DIRECTORY>(exports.VirtualAddress);
  EXPECT_EQ(table->NumberOfFunctions, 2u);  // nothing exported by ordinal alone
  ASSERT_EQ(table->NumberOfNames, 2u);
  std::map<std::string, DWORD> ordinals;
  const DWORD* names = At<DWORD>(table->AddressOfNames);
  const WORD* indexes = At<WORD>(table->AddressOfNameOrdinals);
  for (DWORD i = 0; i < table->NumberOfNames; ++i) {
    // The table holds zero-based indexes into the function table. The ordinal is the index plus
    // Base, so with a Base of 1, index 0 is ordinal 1.
    ordinals[At<char>(names[i])] = table->Base + indexes[i];
  }
  EXPECT_EQ(ordinals, (std::map<std::string, DWORD>{{"DllCanUnloadNow", 1}, {"DllGetClassObject", 2}}));
  EXPECT_EQ(Upper(At<char>(table->Name)), "KVSHLSTB.DLL");
  EXPECT_TRUE(nt_->FileHeader.Characteristics & IMAGE_FILE_DLL);
  // Without base relocations the DLL could load only at its preferred address.
  EXPECT_NE(Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).VirtualAddress, 0u) << "relocatable";
}

TEST(StubShape, VersionBlockAsTabled) {
  DWORD unused;
  const DWORD size = GetFileVersionInfoSizeA(StubPath().c_str(), &unused);
  // A size of 0 means that the file has no version information.
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(StubPath().c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueA returns pointers into block, so block must outlive fixed, translation and the
  // strings.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 4));  // 4.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);              // .0.0
  // The low word comes first: 10.0 is 0x000A0000.
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 10));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileSubtype, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes here, two WORDs for one pair. It is checked before translation[1] is
  // read.
  ASSERT_EQ(length, 4u);  // exactly one language / code page pair
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  const std::map<std::string, std::string> strings = {
      {"Comments", "StringFileInfo: U.S. English"},
      {"CompanyName", SETUP_STUB_COMPANY},
      {"FileDescription", "Kavrin Shell Extension DLL"},
      {"FileVersion", "4.1 (32-bit)"},
      {"InternalName", SETUP_STUB_INTERNAL_NAME},
      {"LegalCopyright", SETUP_STUB_COPYRIGHT},
      {"OriginalFilename", "KVSHLSTB.DLL"},
      {"ProductName", "Kavrin"},
      {"ProductVersion", "10.0  (6595)"},
  };
  for (const auto& [name, expected] : strings) {
    char* value = nullptr;
    // The folder name joins language and code page in hexadecimal: 0409 is the language checked
    // above, and 04E4 is 1252.
    const std::string key = "\\StringFileInfo\\040904E4\\" + name;
    ASSERT_TRUE(VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) << name;
    EXPECT_EQ(std::string(value), expected) << name;
  }
}

TEST(StubShape, SetupCarriesTheBuiltDllByteForByte) {
  // Opened as a data file, SETUP.exe is mapped for its resources only and none of its code runs.
  HMODULE setup = LoadLibraryExA((ProgramFolder() + "SETUP.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(setup, nullptr) << GetLastError();
  // FindResourceExA takes the type before the name, the reverse of FindResourceA. The language
  // identifier works out as 0x0409, which is 1033.
  HRSRC resource = FindResourceExA(setup, "KVSHLEXT", "KV_SHL", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_NE(resource, nullptr);
  const DWORD size = SizeofResource(setup, resource);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(setup, resource)));
  ASSERT_NE(bytes, nullptr);
  // The bytes lie inside the mapping of SETUP.exe, so they are compared before FreeLibrary. The
  // vectors must agree in length too.
  EXPECT_EQ(std::vector<char>(bytes, bytes + size), ReadFile(StubPath()));
  FreeLibrary(setup);
}

}  // namespace
