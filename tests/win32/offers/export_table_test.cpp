// SETUP.exe's own tables, read from the built file: GDSCompatibilityCheck is its one export, by
// name as ordinal 1, and the advapi32 functions bound at run time are not imported.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The image of a PE file laid out by its sections, enough to follow RVAs.
class PeFile {
 public:
  // Reads the whole file into memory. A file that can't be opened, is read only in part or is
  // shorter than a DOS header leaves `bytes_` empty, which ok() reports.
  explicit PeFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD size = GetFileSize(file, nullptr);
    bytes_.resize(size);
    DWORD got = 0;
    ReadFile(file, bytes_.data(), size, &got, nullptr);
    CloseHandle(file);
    if (got != size || size < sizeof(IMAGE_DOS_HEADER)) bytes_.clear();
  }
  // Has to be checked before the other methods, which read the headers without asking.
  bool ok() const { return !bytes_.empty(); }
  const IMAGE_NT_HEADERS32* Headers() const {
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data());
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes_.data() + dos->e_lfanew);
  }
  // The file bytes at an RVA, or null when no section holds it.
  const BYTE* At(DWORD rva) const {
    const IMAGE_NT_HEADERS32* nt = Headers();
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
      DWORD start = section->VirtualAddress;
      // Only the part of a section stored in the file counts. With a section at RVA 0x1000 whose
      // data starts at file offset 0x400, RVA 0x1010 gives offset 0x410.
      if (rva >= start && rva < start + section->SizeOfRawData) {
        DWORD offset = section->PointerToRawData + (rva - start);
        return offset < bytes_.size() ? bytes_.data() + offset : nullptr;
      }
    }
    return nullptr;
  }
  const IMAGE_DATA_DIRECTORY& Directory(int index) const { return Headers()->OptionalHeader.DataDirectory[index]; }

 private:
  std::vector<BYTE> bytes_;
};

struct Export {
  std::string name;
  DWORD ordinal;
};

// Walks the name table, since each name has an entry at the same index in the ordinal table.
std::vector<Export> ExportsOf(const PeFile& pe) {
  std::vector<Export> exports;
  const IMAGE_DATA_DIRECTORY& dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!dir.VirtualAddress) return exports;
  auto table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(pe.At(dir.VirtualAddress));
  auto names = reinterpret_cast<const DWORD*>(pe.At(table->AddressOfNames));
  auto ordinals = reinterpret_cast<const WORD*>(pe.At(table->AddressOfNameOrdinals));
  for (DWORD i = 0; i < table->NumberOfNames; ++i) {
    // The stored ordinals count from 0, and the table's Base is added to get the public number:
    // with Base 1, entry 0 is ordinal 1.
    exports.push_back({reinterpret_cast<const char*>(pe.At(names[i])), table->Base + ordinals[i]});
  }
  // Functions without a name don't appear in the loop. The extra entry makes the count differ from
  // 1, so the export test notices them.
  if (table->NumberOfFunctions != table->NumberOfNames) exports.push_back({"<unnamed>", 0});
  return exports;
}

// "dll!function" for every import by name.
std::vector<std::string> ImportsOf(const PeFile& pe) {
  std::vector<std::string> imports;
  const IMAGE_DATA_DIRECTORY& dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pe.At(dir.VirtualAddress));
  // The list has no count; a descriptor whose Name is 0 ends it.
  for (; descriptor && descriptor->Name; ++descriptor) {
    std::string dll = reinterpret_cast<const char*>(pe.At(descriptor->Name));
    // The first table keeps the names; some linkers leave it out, and then FirstThunk holds the
    // same entries in the file.
    DWORD thunks = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
    for (auto thunk = reinterpret_cast<const DWORD*>(pe.At(thunks)); thunk && *thunk; ++thunk) {
      // An import by ordinal has no name to follow, so its entry must not be used as an RVA.
      if (*thunk & IMAGE_ORDINAL_FLAG32) continue;
      auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(pe.At(*thunk));
      imports.push_back(dll + "!" + reinterpret_cast<const char*>(byName->Name));
    }
  }
  return imports;
}

TEST(SetupExeTables, ExportsOnlyTheCompatibilityCheckByNameAsOrdinal1) {
  PeFile pe(SETUP_EXE_PATH);
  ASSERT_TRUE(pe.ok()) << SETUP_EXE_PATH;
  std::vector<Export> exports = ExportsOf(pe);
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0].name, "GDSCompatibilityCheck");
  EXPECT_EQ(exports[0].ordinal, 1u);
}

TEST(SetupExeTables, AdministratorFunctionsAreBoundAtRunTime) {
  PeFile pe(SETUP_EXE_PATH);
  ASSERT_TRUE(pe.ok()) << SETUP_EXE_PATH;
  for (const std::string& import : ImportsOf(pe)) {
    for (const char* name : {"AllocateAndInitializeSid", "CheckTokenMembership", "FreeSid"}) {
      // The "!" ties the match to the start of the function's name, behind the DLL's. An import
      // here would make the loader demand the function at start-up, and SETUP.exe would not start
      // where it is absent.
      EXPECT_EQ(import.find(std::string("!") + name), std::string::npos) << import;
    }
  }
}

}  // namespace
