// An outside caller of SETUP.exe's export, as the programs it exists for use it: SETUP.exe loaded
// with LoadLibraryA, GDSCompatibilityCheck found by name and by ordinal 1, called from two
// threads at once with a pointer (the first calls into the freshly loaded image), then with null.
// Links nothing of the installer.
//
// Usage: gds_caller SETUP.exe
// Prints "pointer RESULT BITS", "thread RESULT BITS" and "null RESULT", one a line (a pointer
// left untouched shows as 0xdeadbeef); exit code 0, or 2 when SETUP.exe does not load, 3 when
// the export is missing by name or ordinal, 4 when the two lookups differ, 5 when the second
// thread can't be started.
#include <windows.h>

#include <stdio.h>

namespace {

typedef int(__stdcall* CompatibilityCheckFn)(DWORD*);

const DWORD kUntouched = 0xdeadbeef;

// One call of the check, made by the second thread once `start` is set.
struct ThreadCall {
  CompatibilityCheckFn check;
  HANDLE start;
  int result;
  DWORD bits;
};

DWORD WINAPI CallOnSecondThread(LPVOID parameter) {
  auto call = static_cast<ThreadCall*>(parameter);
  WaitForSingleObject(call->start, INFINITE);
  call->result = call->check(&call->bits);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  HMODULE setup = LoadLibraryA(argv[1]);
  if (!setup) return 2;
  auto byName =
      reinterpret_cast<CompatibilityCheckFn>(reinterpret_cast<void*>(GetProcAddress(setup, "GDSCompatibilityCheck")));
  auto byOrdinal =
      reinterpret_cast<CompatibilityCheckFn>(reinterpret_cast<void*>(GetProcAddress(setup, MAKEINTRESOURCEA(1))));
  if (!byName || !byOrdinal) return 3;
  if (byName != byOrdinal) return 4;

  // Both threads are released by one event, so that their first calls overlap.
  ThreadCall call = {byOrdinal, CreateEventA(nullptr, TRUE, FALSE, nullptr), -1, kUntouched};
  HANDLE thread = CreateThread(nullptr, 0, CallOnSecondThread, &call, 0, nullptr);
  if (!call.start || !thread) return 5;
  SetEvent(call.start);
  DWORD bits = kUntouched;
  int result = byName(&bits);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(call.start);

  printf("pointer %d 0x%lx\n", result, bits);
  printf("thread %d 0x%lx\n", call.result, call.bits);
  printf("null %d\n", byName(nullptr));
  fflush(stdout);
  return 0;
}
