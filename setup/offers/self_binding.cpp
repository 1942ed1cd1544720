// Self-relocation and self-binding of SETUP.exe for outside callers of its export.
//
// Why mend the image rather than give the export pointers of its own to every Windows function:
// the export's tests (and what the compiler emits for them, such as calls into the C run-time
// library), their texts and their tables are the installer's own code and data, reached through
// absolute addresses and the import table like the rest of the program. Relocated and bound once,
// the very same code runs whichever way the check is reached, so its answer is the same; only
// this unit has to live without either.
//
// Until EnsureOwnImageUsable has relocated the image, no absolute address in it is right: the
// code that runs before (down to ApplyRelocations) uses no global data and no table, reaches its
// state through a position-independent address, and moves every text it names by the image's
// displacement. Nothing here calls through the import table.
#include "setup/offers/self_binding.h"

#include <winternl.h>

#include <atomic>

// The base of this image, defined by the linker: its preferred base until the image is relocated.
extern "C" BYTE __ImageBase[];

namespace {

// Bound on every walk over process structures, so that a damaged list can't loop for ever.
const int kMaxModules = 4096;
// Windows 95/98/Me map images at 64 KB boundaries; kernel32 is far smaller than this many of them.
const DWORD kImageAlignment = 0x10000;
const int kMaxImageSteps = 64;
const DWORD kPageSize = 0x1000;
// The table-indicator bit of a segment selector: set for a descriptor of the local table.
const DWORD kSelectorInLocalTable = 0x4;
const DWORD kSharedArena = 0x80000000;  // Windows 95/98/Me: the arena every process shares

// The double word at `offset` in the running thread's environment block (segment fs).
DWORD ReadThreadBlock(DWORD offset) {
  DWORD value;
  __asm__ __volatile__("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset));
  return value;
}

// The selector of the code segment that runs this code.
DWORD ReadCodeSelector() {
  DWORD selector;
  __asm__ __volatile__("movl %%cs, %0" : "=r"(selector));
  return selector & 0xffff;
}

// The stack pointer of the running code.
DWORD ReadStackPointer() {
  DWORD pointer;
  __asm__ __volatile__("movl %%esp, %0" : "=r"(pointer));
  return pointer;
}

// How far this image lies from the address it was linked for: the run-time address of a label
// less the link-time address that its (relocatable) immediate holds. 0 once relocated.
DWORD ImageDisplacement() {
  DWORD displacement;
  __asm__ __volatile__("call 1f\n1:\tpopl %0\n\tsubl $1b, %0" : "=r"(displacement));
  return displacement;
}

// `text` (a literal of this image) where it lies now, `displacement` bytes from its link address.
const char* Moved(const char* text, DWORD displacement) { return text + displacement; }

const IMAGE_NT_HEADERS32* HeadersOf(HMODULE module) {
  auto base = reinterpret_cast<const BYTE*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

template <typename T>
T* AtRva(HMODULE module, DWORD rva) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

const IMAGE_DATA_DIRECTORY& DirectoryOf(HMODULE module, int index) {
  return HeadersOf(module)->OptionalHeader.DataDirectory[index];
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

BOOL EqualNoCase(const char* a, const char* b) {
  while (*a && LowerAscii(*a) == LowerAscii(*b)) {
    ++a;
    ++b;
  }
  return LowerAscii(*a) == LowerAscii(*b);
}

// Whether a loader entry's full path ends in "\" + name (or is just name), in any case.
BOOL PathEndsInName(const UNICODE_STRING& path, const char* name) {
  int nameLength = 0;
  while (name[nameLength]) ++nameLength;
  int length = path.Length / sizeof(WCHAR);
  if (!path.Buffer || length < nameLength) return FALSE;
  const WCHAR* tail = path.Buffer + length - nameLength;
  for (int i = 0; i < nameLength; ++i) {
    if (tail[i] > 0x7f || LowerAscii(static_cast<char>(tail[i])) != LowerAscii(name[i])) return FALSE;
  }
  return length == nameLength || tail[-1] == L'\\' || tail[-1] == L'/';
}

// NT family: the loader's list in memory order starts with the program, ntdll and kernel32, which
// are never unloaded, so the walk reaches kernel32 before any entry that another thread may be
// adding or removing at the list's end.
HMODULE FindInLoaderList(const PEB* peb, const char* name) {
  if (!peb || !peb->Ldr) return nullptr;
  const LIST_ENTRY* head = &peb->Ldr->InMemoryOrderModuleList;
  const LIST_ENTRY* link = head->Flink;
  for (int i = 0; link && link != head && i < kMaxModules; ++i, link = link->Flink) {
    auto entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    if (PathEndsInName(entry->FullDllName, name)) return static_cast<HMODULE>(entry->DllBase);
  }
  return nullptr;
}

// What the 64 KB boundary at `base`, inside a mapped image, holds.
enum BoundaryContent { NO_IMAGE_HERE, OTHER_IMAGE, IMAGE_NAMED };

// Whether an image header starts at `base` and, if so, whether its export table is under
// `name`. `base` lies in a mapped image, so its first page can be read: the headers are only
// read when they lie inside that page, and the export table only when the header's own size of
// image says that it lies inside the image, which is mapped as a whole.
BoundaryContent ReadBoundary(const BYTE* base, const char* name) {
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
      static_cast<DWORD>(dos->e_lfanew) > kPageSize - sizeof(IMAGE_NT_HEADERS32)) {
    return NO_IMAGE_HERE;
  }
  auto module = reinterpret_cast<HMODULE>(const_cast<BYTE*>(base));
  const IMAGE_NT_HEADERS32* headers = HeadersOf(module);
  if (headers->Signature != IMAGE_NT_SIGNATURE) return NO_IMAGE_HERE;
  const DWORD imageSize = headers->OptionalHeader.SizeOfImage;
  const IMAGE_DATA_DIRECTORY& dir = DirectoryOf(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!dir.VirtualAddress || dir.VirtualAddress >= imageSize ||
      imageSize - dir.VirtualAddress < sizeof(IMAGE_EXPORT_DIRECTORY)) {
    return OTHER_IMAGE;
  }
  auto exports = AtRva<const IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
  if (exports->Name >= imageSize) return OTHER_IMAGE;
  // The name is compared only up to the length of `name` and its NUL, which stays within the
  // image unless the image ends right there; an image's export name lies well before its end.
  return EqualNoCase(AtRva<const char>(module, exports->Name), name) ? IMAGE_NAMED : OTHER_IMAGE;
}

// The thread's outermost exception registration, every record of the chain checked to lie on
// the thread's own stack, between the running code's stack pointer and the stack's top (all of
// it in use, so mapped) before it is read. nullptr when a record lies elsewhere.
const EXCEPTION_REGISTRATION_RECORD* OutermostRegistration() {
  const DWORD low = ReadStackPointer();
  const DWORD high = ReadThreadBlock(4);  // the stack's top, on either family
  DWORD at = ReadThreadBlock(0);
  for (int i = 0; i < kMaxModules; ++i) {
    if (at % 4 || at < low || at >= high || high - at < sizeof(EXCEPTION_REGISTRATION_RECORD)) return nullptr;
    auto record = reinterpret_cast<const EXCEPTION_REGISTRATION_RECORD*>(at);
    if (record->Next == reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(-1)) return record;
    at = reinterpret_cast<DWORD>(record->Next);
  }
  return nullptr;
}

}  // namespace

// Windows 95/98/Me: every thread's outermost exception handler is kernel32's, and kernel32 lies
// in the shared arena that every process can read; its image starts at the nearest 64 KB
// boundary below the handler. Every boundary from the handler's down to that image's start lies
// inside the image, so it is mapped; the walk stops at the first image header it meets. When
// that is not `name` (the handler lies in another module, as on the NT family, where ntdll
// holds it), what lies below is nothing known to be mapped: nullptr.
HMODULE FindBelowOutermostHandler(const char* name) {
  const EXCEPTION_REGISTRATION_RECORD* record = OutermostRegistration();
  if (!record) return nullptr;
  DWORD candidate = reinterpret_cast<DWORD>(record->Handler) & ~(kImageAlignment - 1);
  for (int i = 0; i < kMaxImageSteps && candidate; ++i, candidate -= kImageAlignment) {
    auto base = reinterpret_cast<const BYTE*>(candidate);
    const BoundaryContent content = ReadBoundary(base, name);
    if (content == IMAGE_NAMED) return reinterpret_cast<HMODULE>(const_cast<BYTE*>(base));
    if (content == OTHER_IMAGE) return nullptr;
  }
  return nullptr;
}

namespace {

// Pages made writable (and executable, as code of this image may run on another thread) for the
// life of the object, then given back their protection.
class WritablePages {
 public:
  WritablePages(const LoaderApi& api, void* start, DWORD size) : api_(api), start_(start), size_(size) {
    writable_ = size == 0 || api.VirtualProtect(start, size, PAGE_EXECUTE_READWRITE, &oldProtection_);
  }
  ~WritablePages() {
    DWORD ignored = 0;
    if (writable_ && size_) api_.VirtualProtect(start_, size_, oldProtection_, &ignored);
  }
  WritablePages(const WritablePages&) = delete;
  WritablePages& operator=(const WritablePages&) = delete;
  BOOL Writable() const { return writable_; }

 private:
  const LoaderApi& api_;
  void* start_;
  DWORD size_;
  DWORD oldProtection_ = 0;
  BOOL writable_;
};

// The relocation blocks of an image: one page each, a header and 16-bit entries (type in the top
// four bits, offset in the page below). A block with no size ends the table.
DWORD EntryCount(const IMAGE_BASE_RELOCATION* block) { return (block->SizeOfBlock - sizeof *block) / sizeof(WORD); }
const WORD* EntriesOf(const IMAGE_BASE_RELOCATION* block) { return reinterpret_cast<const WORD*>(block + 1); }
int EntryType(WORD entry) { return entry >> 12; }
DWORD EntryOffset(WORD entry) { return entry & 0x0fff; }

// Whether every block lies inside the table, starts a page inside the image, and holds only
// padding and 32-bit addresses that lie inside the image.
BOOL RelocationsAreValid(HMODULE image, const IMAGE_DATA_DIRECTORY& dir) {
  DWORD imageSize = HeadersOf(image)->OptionalHeader.SizeOfImage;
  if (!dir.VirtualAddress || dir.Size < sizeof(IMAGE_BASE_RELOCATION) || dir.VirtualAddress > imageSize ||
      dir.Size > imageSize - dir.VirtualAddress) {
    return FALSE;
  }
  DWORD end = dir.VirtualAddress + dir.Size;
  for (DWORD at = dir.VirtualAddress; at + sizeof(IMAGE_BASE_RELOCATION) <= end;) {
    auto block = AtRva<const IMAGE_BASE_RELOCATION>(image, at);
    if (block->SizeOfBlock == 0) break;
    if (block->SizeOfBlock < sizeof *block || block->SizeOfBlock > end - at) return FALSE;
    if (block->VirtualAddress % kPageSize || block->VirtualAddress >= imageSize) return FALSE;
    for (DWORD i = 0; i < EntryCount(block); ++i) {
      WORD entry = EntriesOf(block)[i];
      if (EntryType(entry) == IMAGE_REL_BASED_ABSOLUTE) continue;
      if (EntryType(entry) != IMAGE_REL_BASED_HIGHLOW) return FALSE;
      if (block->VirtualAddress + EntryOffset(entry) + sizeof(DWORD) > imageSize) return FALSE;
    }
    at += block->SizeOfBlock;
  }
  return TRUE;
}

// Adds the displacement to every 32-bit address of one block. An address at the page's end may
// reach into the next page, whose protection is changed and given back on its own.
BOOL RelocatePage(HMODULE image, const IMAGE_BASE_RELOCATION* block, DWORD displacement, const LoaderApi& api) {
  DWORD reach = 0;  // bytes from the page's start that the writes reach
  for (DWORD i = 0; i < EntryCount(block); ++i) {
    WORD entry = EntriesOf(block)[i];
    if (EntryType(entry) == IMAGE_REL_BASED_HIGHLOW && EntryOffset(entry) + sizeof(DWORD) > reach) {
      reach = EntryOffset(entry) + sizeof(DWORD);
    }
  }
  BYTE* page = AtRva<BYTE>(image, block->VirtualAddress);
  WritablePages thisPage(api, page, reach < kPageSize ? reach : kPageSize);
  WritablePages nextPage(api, page + kPageSize, reach > kPageSize ? reach - kPageSize : 0);
  if (!thisPage.Writable() || !nextPage.Writable()) return FALSE;
  for (DWORD i = 0; i < EntryCount(block); ++i) {
    WORD entry = EntriesOf(block)[i];
    if (EntryType(entry) != IMAGE_REL_BASED_HIGHLOW) continue;
    auto address = reinterpret_cast<DWORD UNALIGNED*>(page + EntryOffset(entry));
    *address += displacement;
  }
  return TRUE;
}

// The import slots of one DLL and their hint/name entries, side by side.
struct ImportTable {
  const char* DllName;
  IMAGE_THUNK_DATA32* Slots;          // FirstThunk: what the code calls through
  const IMAGE_THUNK_DATA32* Entries;  // OriginalFirstThunk: the hint/name (or ordinal) entries
};

ImportTable TableOf(HMODULE image, const IMAGE_IMPORT_DESCRIPTOR& descriptor) {
  return {AtRva<const char>(image, descriptor.Name), AtRva<IMAGE_THUNK_DATA32>(image, descriptor.FirstThunk),
          AtRva<const IMAGE_THUNK_DATA32>(image, descriptor.OriginalFirstThunk)};
}

// The import descriptors of `image`, ended by one without a name. Descriptors without hint/name
// entries can't tell a resolved slot from an unresolved one; the linker that builds SETUP.exe
// always writes them, and such a descriptor is skipped.
const IMAGE_IMPORT_DESCRIPTOR* DescriptorsOf(HMODULE image) {
  const IMAGE_DATA_DIRECTORY& dir = DirectoryOf(image, IMAGE_DIRECTORY_ENTRY_IMPORT);
  return dir.VirtualAddress ? AtRva<const IMAGE_IMPORT_DESCRIPTOR>(image, dir.VirtualAddress) : nullptr;
}

BOOL IsUnbound(const ImportTable& table, int i) {
  return table.Slots[i].u1.Function == table.Entries[i].u1.AddressOfData;
}

int CountSlots(const ImportTable& table) {
  int count = 0;
  while (table.Entries[count].u1.AddressOfData) ++count;
  return count;
}

BOOL TableHasUnboundSlot(const ImportTable& table) {
  for (int i = 0; table.Entries[i].u1.AddressOfData; ++i) {
    if (IsUnbound(table, i)) return TRUE;
  }
  return FALSE;
}

// Loads a bare DLL name (as the import table spells it) by its full path in the system folder.
HMODULE LoadFromSystemFolder(const LoaderApi& api, const char* name) {
  char path[MAX_PATH];
  UINT length = api.GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  if (path[length - 1] != '\\') path[length++] = '\\';
  for (const char* c = name; *c; ++c) {
    if (length + 1 >= MAX_PATH) return nullptr;
    path[length++] = *c;
  }
  path[length] = '\0';
  return api.LoadLibraryA(path);
}

FARPROC ResolveEntry(const LoaderApi& api, HMODULE image, HMODULE dll, const IMAGE_THUNK_DATA32& entry) {
  if (IMAGE_SNAP_BY_ORDINAL32(entry.u1.Ordinal)) {
    return api.GetProcAddress(dll, MAKEINTRESOURCEA(IMAGE_ORDINAL32(entry.u1.Ordinal)));
  }
  auto byName = AtRva<const IMAGE_IMPORT_BY_NAME>(image, entry.u1.AddressOfData);
  return api.GetProcAddress(dll, reinterpret_cast<const char*>(byName->Name));
}

// Writes the unresolved slots of one DLL's table.
BOOL BindTable(const LoaderApi& api, HMODULE image, const ImportTable& table) {
  HMODULE dll = LoadFromSystemFolder(api, table.DllName);
  if (!dll) return FALSE;
  WritablePages slots(api, table.Slots, CountSlots(table) * sizeof(IMAGE_THUNK_DATA32));
  if (!slots.Writable()) return FALSE;
  for (int i = 0; table.Entries[i].u1.AddressOfData; ++i) {
    if (!IsUnbound(table, i)) continue;
    FARPROC function = ResolveEntry(api, image, dll, table.Entries[i]);
    if (!function) return FALSE;
    table.Slots[i].u1.Function = reinterpret_cast<DWORD>(function);
  }
  return TRUE;
}

// The outcome of EnsureOwnImageUsable for this mapping of the image, zero at first (the run-time
// library's start-up code does not run when the image is loaded as a library). Reached only
// through OwnImageState, whose address doesn't depend on relocation.
enum ImageState { IMAGE_UNKNOWN, IMAGE_IN_PROGRESS, IMAGE_USABLE, IMAGE_UNUSABLE };
std::atomic<int> OwnImage __asm__("SetupOwnImageState") __attribute__((used));

// The address of OwnImage, from the running code's address and a link-time distance (a
// position-independent reference: no relocation touches it).
std::atomic<int>* OwnImageState() {
  std::atomic<int>* state;
  __asm__ __volatile__("call 1f\n\t.long SetupOwnImageState - .\n1:\tpopl %0\n\taddl (%0), %0" : "=r"(state));
  return state;
}

// The work of EnsureOwnImageUsable, done by one thread: relocate when the image is displaced,
// then bind what the loader left unresolved.
__attribute__((noinline)) BOOL MakeOwnImageUsable() {
  DWORD displacement = ImageDisplacement();
  HMODULE self = reinterpret_cast<HMODULE>(__ImageBase + displacement);
  // The compiler may not derive `self` again from __ImageBase's address after the relocation
  // (it would then be moved twice): from here on it is an opaque value.
  __asm__("" : "+r"(self));
  if (displacement == 0 && !HasUnboundImports(self)) return TRUE;
  LoaderApi api;
  if (!FindLoaderApi(&api, displacement)) return FALSE;
  if (displacement && !ApplyRelocations(self, displacement, api)) return FALSE;
  return BindImports(self, api);
}

}  // namespace

// The code segment's selector tells the families apart. Windows NT runs 32-bit programs in a
// flat code segment of the global descriptor table (selector 0x1B; 0x23 under WoW64 on 64-bit
// Windows; Wine runs in its host's, also global: 0x23 or 0x73 on Linux), Windows 95/98/Me
// in one of the local table (0x137 on Windows 95, 0x167 on 98 and Me). The process block
// (the thread block's double word at 0x30) must agree: Windows 95/98/Me keep their process
// database in the shared arena above 2 GB. On the NT family it is the process environment
// block, which may lie anywhere, also above 2 GB (a large-address-aware program, WoW64), so its
// address alone decides nothing there. Reading a segment register is allowed at every
// privilege and never faults; the thread block's first double words exist on both families.
int DecideWindowsFamily(DWORD codeSelector, DWORD processBlock) {
  if (!processBlock) return FAMILY_UNKNOWN;
  if (!(codeSelector & kSelectorInLocalTable)) return FAMILY_NT;
  if (processBlock & kSharedArena) return FAMILY_9X;
  return FAMILY_UNKNOWN;
}

int DetectWindowsFamily() { return DecideWindowsFamily(ReadCodeSelector(), ReadThreadBlock(0x30)); }

HMODULE FindLoadedKernel32(const char* name) {
  const DWORD processBlock = ReadThreadBlock(0x30);
  const int family = DecideWindowsFamily(ReadCodeSelector(), processBlock);
  if (family == FAMILY_NT) return FindInLoaderList(reinterpret_cast<const PEB*>(processBlock), name);
  if (family == FAMILY_9X) return FindBelowOutermostHandler(name);
  return nullptr;  // neither family for sure: nothing is read
}

FARPROC FindExport(HMODULE module, const char* name) {
  const IMAGE_DATA_DIRECTORY& dir = DirectoryOf(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!dir.VirtualAddress) return nullptr;
  auto exports = AtRva<const IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
  auto names = AtRva<const DWORD>(module, exports->AddressOfNames);
  auto ordinals = AtRva<const WORD>(module, exports->AddressOfNameOrdinals);
  auto functions = AtRva<const DWORD>(module, exports->AddressOfFunctions);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    const char* exported = AtRva<const char>(module, names[i]);
    int k = 0;
    while (name[k] && exported[k] == name[k]) ++k;
    if (name[k] || exported[k]) continue;
    if (ordinals[i] >= exports->NumberOfFunctions) return nullptr;
    DWORD rva = functions[ordinals[i]];
    // An address inside the export directory is a forwarder's text ("DLL.Function").
    if (!rva || (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size)) return nullptr;
    return reinterpret_cast<FARPROC>(AtRva<BYTE>(module, rva));
  }
  return nullptr;
}

BOOL FindLoaderApi(LoaderApi* api, DWORD displacement) {
  HMODULE kernel32 = FindLoadedKernel32(Moved("kernel32.dll", displacement));
  if (!kernel32) return FALSE;
  api->GetProcAddress = reinterpret_cast<decltype(api->GetProcAddress)>(
      reinterpret_cast<void*>(FindExport(kernel32, Moved("GetProcAddress", displacement))));
  if (!api->GetProcAddress) return FALSE;
  api->LoadLibraryA = reinterpret_cast<decltype(api->LoadLibraryA)>(
      reinterpret_cast<void*>(api->GetProcAddress(kernel32, Moved("LoadLibraryA", displacement))));
  api->GetSystemDirectoryA = reinterpret_cast<decltype(api->GetSystemDirectoryA)>(
      reinterpret_cast<void*>(api->GetProcAddress(kernel32, Moved("GetSystemDirectoryA", displacement))));
  api->VirtualProtect = reinterpret_cast<decltype(api->VirtualProtect)>(
      reinterpret_cast<void*>(api->GetProcAddress(kernel32, Moved("VirtualProtect", displacement))));
  return api->LoadLibraryA && api->GetSystemDirectoryA && api->VirtualProtect;
}

BOOL ApplyRelocations(HMODULE image, DWORD displacement, const LoaderApi& api) {
  const IMAGE_DATA_DIRECTORY& dir = DirectoryOf(image, IMAGE_DIRECTORY_ENTRY_BASERELOC);
  if (!RelocationsAreValid(image, dir)) return FALSE;
  DWORD end = dir.VirtualAddress + dir.Size;
  for (DWORD at = dir.VirtualAddress; at + sizeof(IMAGE_BASE_RELOCATION) <= end;) {
    auto block = AtRva<const IMAGE_BASE_RELOCATION>(image, at);
    if (block->SizeOfBlock == 0) break;
    if (!RelocatePage(image, block, displacement, api)) return FALSE;
    at += block->SizeOfBlock;
  }
  return TRUE;
}

BOOL HasUnboundImports(HMODULE image) {
  const IMAGE_IMPORT_DESCRIPTOR* descriptor = DescriptorsOf(image);
  for (; descriptor && descriptor->Name; ++descriptor) {
    if (descriptor->OriginalFirstThunk && TableHasUnboundSlot(TableOf(image, *descriptor))) return TRUE;
  }
  return FALSE;
}

BOOL BindImports(HMODULE image, const LoaderApi& api) {
  const IMAGE_IMPORT_DESCRIPTOR* descriptor = DescriptorsOf(image);
  for (; descriptor && descriptor->Name; ++descriptor) {
    if (!descriptor->OriginalFirstThunk) continue;
    ImportTable table = TableOf(image, *descriptor);
    if (TableHasUnboundSlot(table) && !BindTable(api, image, table)) return FALSE;
  }
  return TRUE;
}

// The thread that moves the state out of IMAGE_UNKNOWN does the work; the others spin until it
// stores the outcome. They may call nothing meanwhile: the code they would run (and its
// addresses) may be half relocated. The work is a few hundred lookups in modules already mapped.
BOOL EnsureOwnImageUsable() {
  std::atomic<int>* state = OwnImageState();
  int seen = state->load(std::memory_order_acquire);
  if (seen == IMAGE_UNKNOWN && state->compare_exchange_strong(seen, IMAGE_IN_PROGRESS, std::memory_order_acq_rel)) {
    seen = MakeOwnImageUsable() ? IMAGE_USABLE : IMAGE_UNUSABLE;
    state->store(seen, std::memory_order_release);
    return seen == IMAGE_USABLE;
  }
  while (seen == IMAGE_IN_PROGRESS) {
    __asm__ __volatile__("pause" ::: "memory");
    seen = state->load(std::memory_order_acquire);
  }
  return seen == IMAGE_USABLE;
}
