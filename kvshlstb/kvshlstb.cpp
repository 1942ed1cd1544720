// KVSHLSTB.DLL: the in-process server that Explorer loads for the product's shell-extension
// class. It implements no shell extension itself: a class-object request loads the real
// extension "kvshlex1.dll" from the stub's own folder and passes the request on; a watcher
// thread asks the real DLL every 7 seconds whether it may be unloaded and frees it as soon as
// it agrees, so that its file can be replaced while Explorer keeps running.
//
// Built without a run-time library (its entry point is DllEntry below) and without heap use;
// it calls kernel32 and advapi32 only. The compiler must not emit calls to memset/memcpy, so
// buffers are never initialised by aggregate and copies go through lstrcpyA.
#include <windows.h>

#include "setup/base/scoped_win.h"

namespace {

using ClassObjectEntry = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadEntry = HRESULT(STDAPICALLTYPE*)();

// The class whose in-process server the stub is registered as.
constexpr char kStubClassId[] = "{e0d79304-84be-11ce-9641-444553540000}";
// The real extension's file name; it takes the place of the stub's 12-character name.
constexpr char kRealExtensionName[] = "kvshlex1.dll";
constexpr int kStubNameLength = 12;    // "kvshlstb.dll"
constexpr DWORD kPollInterval = 7000;  // milliseconds between two questions to the real DLL

// The module-wide state; all zero when the DLL is loaded.
// Outside the lock, either RealModule and both entries are set (the real DLL is loaded and one
// watcher polls it) or all three are null. The entries are cleared before the module is freed.
struct ProxyState {
  CRITICAL_SECTION Lock;                  // guards every other field; re-entrant
  HMODULE RealModule;                     // the loaded real extension, null while none is loaded
  HANDLE WatcherThread;                   // the last watcher started; open until the next load or detach
  ClassObjectEntry RealClassObjectEntry;  // the real DLL's DllGetClassObject
  CanUnloadEntry RealCanUnloadEntry;      // the real DLL's DllCanUnloadNow
};

ProxyState Proxy;

// Clears both entries, then frees the real module if one is loaded. The caller holds the lock,
// or (process detach) knows that no other thread of this DLL can run any more.
void ClearRealExtension() {
  Proxy.RealClassObjectEntry = nullptr;
  Proxy.RealCanUnloadEntry = nullptr;
  if (Proxy.RealModule) {
    FreeLibrary(Proxy.RealModule);
    Proxy.RealModule = nullptr;
  }
}

// Clears both entries and frees the real module, taking the lock for it.
void ReleaseRealExtension() {
  ScopedLock lock(Proxy.Lock);
  ClearRealExtension();
}

// Reads the stub's registered path and turns it into the real extension's path in `buffer`
// (room for `size` bytes, 260). The registered value must be a full path whose file name has
// the stub's 12 characters: a shorter value, a bare file name or a file name of another length
// names no stub folder, and the step fails rather than loading some other file. Only the last
// 12 characters are replaced; the folder part (also in 8.3 form) is kept as registered.
bool GetRealExtensionPath(char* buffer, LONG size) {
  // wsprintfA would need user32; the key name is put together with lstrcpyA/lstrcatA instead.
  char keyName[512];
  lstrcpyA(keyName, "CLSID\\");
  lstrcatA(keyName, kStubClassId);
  lstrcatA(keyName, "\\InProcServer32");

  LONG length = size;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, keyName, buffer, &length) != ERROR_SUCCESS) return false;
  buffer[size - 1] = '\0';  // a value stored without its NUL still ends inside the buffer

  const int n = lstrlenA(buffer);
  if (n <= kStubNameLength) return false;
  const char before = buffer[n - kStubNameLength - 1];
  if (before != '\\' && before != '/') return false;
  lstrcpyA(buffer + n - kStubNameLength, kRealExtensionName);
  return true;
}

DWORD WINAPI UnloadWatcher(void*);

// The export `name` of `module` as a function of type Entry, or null.
template <typename Entry>
Entry FindEntry(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A failed step of LoadRealExtension: nothing of the attempt stays loaded. The lock is released
// by the caller's own hold, not here.
bool AbandonLoad() {
  ReleaseRealExtension();
  return false;
}

// Makes the real DLL ready. Called with the lock held; takes it once more for its own steps
// (the lock is re-entrant), and every way out releases that second hold. True when it is loaded
// (already, or now with a new watcher polling it); false with the state cleared, so that the next
// request starts again from the registry.
bool LoadRealExtension() {
  ScopedLock lock(Proxy.Lock);
  if (Proxy.RealModule) return true;
  char path[260];
  if (!GetRealExtensionPath(path, sizeof path)) return AbandonLoad();
  Proxy.RealModule = LoadLibraryA(path);
  if (!Proxy.RealModule) return AbandonLoad();
  Proxy.RealClassObjectEntry = FindEntry<ClassObjectEntry>(Proxy.RealModule, "DllGetClassObject");
  Proxy.RealCanUnloadEntry = FindEntry<CanUnloadEntry>(Proxy.RealModule, "DllCanUnloadNow");
  if (!Proxy.RealClassObjectEntry || !Proxy.RealCanUnloadEntry) return AbandonLoad();

  if (Proxy.WatcherThread) {  // the handle of an earlier watcher, which has ended
    CloseHandle(Proxy.WatcherThread);
    Proxy.WatcherThread = nullptr;
  }
  DWORD threadId;  // not used; Windows 98 wants somewhere to put it
  Proxy.WatcherThread = CreateThread(nullptr, 0, UnloadWatcher, nullptr, 0, &threadId);
  if (!Proxy.WatcherThread) return AbandonLoad();
  return true;
}

// The watcher thread's procedure. Every 7 seconds it asks the real DLL, without the lock,
// whether it may be unloaded. On S_OK it takes the lock and asks once more before freeing:
// a request may have obtained a class object between the first answer and the lock, and the
// DLL must not be freed under that object. Any other answer (S_FALSE or an error) waits for
// the next round. Ends with 0 after the release, which leaves the state unloaded.
DWORD WINAPI UnloadWatcher(void*) {
  for (;;) {
    Sleep(kPollInterval);
    if (Proxy.RealCanUnloadEntry() != S_OK) continue;
    ScopedLock lock(Proxy.Lock);
    if (Proxy.RealCanUnloadEntry() == S_OK) {
      ClearRealExtension();
      return 0;
    }
  }
}

// Process detach. A watcher still running is ended; the real DLL is then asked once more and
// freed only if it agrees. The lock is never taken here: the ended watcher may have held it
// (it holds it while asking the second time), and a critical section owned by a terminated
// thread is never released. No other thread can be inside this DLL when it is being unloaded.
void DetachProcess() {
  if (Proxy.WatcherThread) {
    DWORD exitCode = 0;
    GetExitCodeThread(Proxy.WatcherThread, &exitCode);
    if (exitCode == STILL_ACTIVE) {
      TerminateThread(Proxy.WatcherThread, 0);
      // TerminateThread only starts the end of the thread; let it finish so that it cannot
      // free the real DLL at the same time as the lines below. Bounded, so detach never hangs.
      WaitForSingleObject(Proxy.WatcherThread, 1000);
      if (Proxy.RealCanUnloadEntry && Proxy.RealCanUnloadEntry() == S_OK) ClearRealExtension();
    }
    CloseHandle(Proxy.WatcherThread);
    Proxy.WatcherThread = nullptr;
  }
  DeleteCriticalSection(&Proxy.Lock);
}

}  // namespace

// DllGetClassObject: serves every class of the real DLL. The lock is held across the load and
// the real DLL's own answer, so the watcher cannot free the DLL while a request is under way.
// When the real DLL cannot be made ready: CLASS_E_CLASSNOTAVAILABLE. Whatever fails, `object`
// is null afterwards, as COM's callers rely on; a real DLL that refuses without clearing it
// does not hand the caller a stale pointer through the stub.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object) {
  ScopedLock lock(Proxy.Lock);
  HRESULT result = CLASS_E_CLASSNOTAVAILABLE;
  if (LoadRealExtension()) result = Proxy.RealClassObjectEntry(classId, interfaceId, object);
  if (FAILED(result) && object) *object = nullptr;
  return result;
}

// DllCanUnloadNow: S_FALSE while the real DLL is loaded, S_OK otherwise. Only the watcher asks
// the real DLL; this answer is about the stub's own state.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  bool loaded;
  {
    ScopedLock lock(Proxy.Lock);
    loaded = Proxy.RealModule != nullptr;
  }
  return loaded ? S_FALSE : S_OK;
}

// The DLL's entry procedure (the image's entry point; there is no run-time library to call it).
// Thread notifications are switched off, so only process attach and detach arrive here.
extern "C" BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&Proxy.Lock);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    DetachProcess();
  }
  return TRUE;
}
