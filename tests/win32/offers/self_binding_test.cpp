// The self-binding of SETUP.exe, piece by piece, against what Wine's loader does: kernel32 and
// its exports found without a call, the built SETUP.exe mapped as the loader leaves it for an
// outside caller (unrelocated, imports unresolved) and then relocated and bound.
#include <gtest/gtest.h>

#include <string>

#include "setup/offers/self_binding.h"

namespace {

HMODULE Kernel32() { return GetModuleHandleA("kernel32.dll"); }

template <typename T>
T* AtRva(HMODULE module, DWORD rva) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

const IMAGE_NT_HEADERS32* HeadersOf(HMODULE module) {
  return AtRva<const IMAGE_NT_HEADERS32>(module, reinterpret_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
}

template <typename Function>
void* Address(Function function) {
  return reinterpret_cast<void*>(function);
}

const IMAGE_DATA_DIRECTORY& DirectoryOf(HMODULE module, int index) {
  return HeadersOf(module)->OptionalHeader.DataDirectory[index];
}

TEST(SelfBinding, FindsKernel32AndItsExportsAsTheLoaderDoes) {
  EXPECT_EQ(FindLoadedKernel32("kernel32.dll"), Kernel32());
  EXPECT_EQ(FindLoadedKernel32("KERNEL32.DLL"), Kernel32());
  EXPECT_EQ(FindLoadedKernel32("nosuch.dll"), nullptr);

  EXPECT_EQ(FindExport(Kernel32(), "GetProcAddress"), GetProcAddress(Kernel32(), "GetProcAddress"));
  EXPECT_EQ(FindExport(Kernel32(), "GetProcAddres"), nullptr);
  EXPECT_EQ(FindExport(Kernel32(), "NoSuchFunction"), nullptr);
  // Wine's kernel32 forwards HeapAlloc to ntdll: a forwarder is not an address.
  EXPECT_EQ(FindExport(Kernel32(), "HeapAlloc"), nullptr);

  LoaderApi api = {};
  ASSERT_TRUE(FindLoaderApi(&api, 0));
  EXPECT_EQ(Address(api.LoadLibraryA), Address(GetProcAddress(Kernel32(), "LoadLibraryA")));
  EXPECT_EQ(Address(api.GetSystemDirectoryA), Address(GetProcAddress(Kernel32(), "GetSystemDirectoryA")));
  EXPECT_EQ(Address(api.VirtualProtect), Address(GetProcAddress(Kernel32(), "VirtualProtect")));
}

// The family is told by the code segment's selector (global table: NT; local table: 95/98/Me)
// with the process block's address agreeing; an address above 2 GB alone no longer means
// Windows 98: a large-address-aware program or one under WoW64 may have its process
// environment block there. Where the two disagree nothing is read at all.
TEST(SelfBinding, TellsTheFamiliesApartWithoutReadingMemory) {
  struct Case {
    DWORD codeSelector, processBlock;
    int family;
    const char* why;
  } cases[] = {
      {0x1B, 0x7FFDF000, FAMILY_NT, "32-bit Windows"},
      {0x23, 0x7EFDE000, FAMILY_NT, "WoW64, environment block below 2 GB"},
      {0x23, 0xFFFDE000, FAMILY_NT, "WoW64, large-address-aware: block above 2 GB"},
      {0x1B, 0xBFFDF000, FAMILY_NT, "3 GB user space on 32-bit Windows"},
      {0x73, 0x7FFDF000, FAMILY_NT, "a host's global code segment (Wine on 32-bit Linux)"},
      {0x137, 0x8162A0F0, FAMILY_9X, "Windows 95"},
      {0x167, 0x816D3D14, FAMILY_9X, "Windows 98 and Me"},
      {0x167, 0x7FFDF000, FAMILY_UNKNOWN, "a local code segment with a block below 2 GB"},
      {0x1B, 0, FAMILY_UNKNOWN, "no process block"},
      {0x167, 0, FAMILY_UNKNOWN, "no process block"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideWindowsFamily(c.codeSelector, c.processBlock), c.family) << c.why;
}

// The real call, on this thread and on another one (another stack, another thread block): the
// NT family, kernel32 from the loader's list. The Windows 98 walk, run here where the outermost
// handler lies in another module than kernel32, reads no further than that module and gives
// kernel32 or nothing, never a fault.
DWORD WINAPI LookUpOnThisThread(void* found) {
  *static_cast<HMODULE*>(found) = FindLoadedKernel32("kernel32.dll");
  return DetectWindowsFamily();
}

TEST(SelfBinding, RunningSystemIsOfTheNtFamilyOnEveryThread) {
  EXPECT_EQ(DetectWindowsFamily(), FAMILY_NT);
  HMODULE found = nullptr;
  HANDLE thread = CreateThread(nullptr, 0, LookUpOnThisThread, &found, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD family = 0;
  GetExitCodeThread(thread, &family);
  CloseHandle(thread);
  EXPECT_EQ(family, static_cast<DWORD>(FAMILY_NT));
  EXPECT_EQ(found, Kernel32());

  for (const char* name : {"kernel32.dll", "ntdll.dll", "nosuch.dll"}) {
    HMODULE below = FindBelowOutermostHandler(name);
    EXPECT_TRUE(below == nullptr || below == GetModuleHandleA(name)) << name;
  }
}

// SETUP.exe mapped as an outside caller gets it, released at the end.
class MappedSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = LoadLibraryExA(SETUP_EXE_PATH, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image_, nullptr) << SETUP_EXE_PATH;
    ASSERT_TRUE(FindLoaderApi(&api_, 0));
  }
  void TearDown() override {
    if (image_) FreeLibrary(image_);
  }
  // Every 32-bit address that the relocation table names, tested with `inside`.
  template <typename Test>
  bool EveryRelocatedAddress(Test inside) {
    const IMAGE_DATA_DIRECTORY& dir = DirectoryOf(image_, IMAGE_DIRECTORY_ENTRY_BASERELOC);
    for (DWORD at = dir.VirtualAddress; at < dir.VirtualAddress + dir.Size;) {
      auto block = AtRva<const IMAGE_BASE_RELOCATION>(image_, at);
      if (!block->SizeOfBlock) break;
      auto entries = reinterpret_cast<const WORD*>(block + 1);
      for (DWORD i = 0; i < (block->SizeOfBlock - sizeof *block) / sizeof(WORD); ++i) {
        if (entries[i] >> 12 != IMAGE_REL_BASED_HIGHLOW) continue;
        DWORD address = *AtRva<DWORD UNALIGNED>(image_, block->VirtualAddress + (entries[i] & 0xfff));
        if (!inside(address)) return false;
      }
      at += block->SizeOfBlock;
    }
    return true;
  }
  HMODULE image_ = nullptr;
  LoaderApi api_ = {};
};

TEST_F(MappedSetup, RelocationsMoveEveryAddressIntoTheImageWhereItLies) {
  DWORD base = reinterpret_cast<DWORD>(image_);
  DWORD preferred = HeadersOf(image_)->OptionalHeader.ImageBase;
  DWORD size = HeadersOf(image_)->OptionalHeader.SizeOfImage;
  ASSERT_NE(base, preferred) << "this program's own image holds SETUP.exe's preferred base";
  ASSERT_TRUE(EveryRelocatedAddress([&](DWORD a) { return a >= preferred && a < preferred + size; }))
      << "the loader relocated the image itself";

  ASSERT_TRUE(ApplyRelocations(image_, base - preferred, api_));
  EXPECT_TRUE(EveryRelocatedAddress([&](DWORD a) { return a >= base && a < base + size; }));
}

TEST_F(MappedSetup, BindsEverySlotTheLoaderLeftToTheFunctionTheLoaderWouldGive) {
  ASSERT_TRUE(HasUnboundImports(image_));
  ASSERT_TRUE(BindImports(image_, api_));
  EXPECT_FALSE(HasUnboundImports(image_));

  int slots = 0;
  auto descriptor =
      AtRva<const IMAGE_IMPORT_DESCRIPTOR>(image_, DirectoryOf(image_, IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);
  for (; descriptor->Name; ++descriptor) {
    HMODULE dll = GetModuleHandleA(AtRva<const char>(image_, descriptor->Name));
    ASSERT_NE(dll, nullptr) << AtRva<const char>(image_, descriptor->Name);
    auto entries = AtRva<const IMAGE_THUNK_DATA32>(image_, descriptor->OriginalFirstThunk);
    auto bound = AtRva<const IMAGE_THUNK_DATA32>(image_, descriptor->FirstThunk);
    for (int i = 0; entries[i].u1.AddressOfData; ++i, ++slots) {
      auto byName = AtRva<const IMAGE_IMPORT_BY_NAME>(image_, entries[i].u1.AddressOfData);
      auto name = reinterpret_cast<const char*>(byName->Name);
      EXPECT_EQ(bound[i].u1.Function, reinterpret_cast<DWORD>(GetProcAddress(dll, name))) << name;
    }
  }
  EXPECT_GT(slots, 100);
  // Once bound, nothing is left to do.
  EXPECT_TRUE(BindImports(image_, api_));
}

// A lookup that knows every function but one.
FARPROC(WINAPI* RealGetProcAddress)(HMODULE, LPCSTR);
FARPROC WINAPI GetProcAddressWithoutRegOpenKeyExA(HMODULE module, LPCSTR name) {
  if (HIWORD(name) && std::string(name) == "RegOpenKeyExA") return nullptr;
  return RealGetProcAddress(module, name);
}

TEST_F(MappedSetup, BindingFailsWhenAFunctionIsMissing) {
  RealGetProcAddress = api_.GetProcAddress;
  LoaderApi missing = api_;
  missing.GetProcAddress = GetProcAddressWithoutRegOpenKeyExA;
  EXPECT_FALSE(BindImports(image_, missing));
  EXPECT_TRUE(HasUnboundImports(image_));
}

}  // namespace
