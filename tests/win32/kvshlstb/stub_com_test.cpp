// KVSHLSTB.DLL under wine with the real test extension kvshlex1.dll: COM activation through the
// stub, the requests that must fail, the watcher's timing, process detach.
//
// Several stub copies live in one process, each loaded from its own folder (a distinct module
// with its own state and its own kvshlex1.dll beside it); the registration is switched to a
// copy's folder before that copy loads its real DLL, which is the only time the stub reads it.
// The waits for the 7-second watcher are shared: one timeline drives all copies at once.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/win32/kvshlstb/stub_test_support.h"

using namespace stubtest;

namespace {

using GetClassObjectEntry = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadEntry = HRESULT(STDAPICALLTYPE*)();

template <typename Entry>
Entry Find(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A stub copy loaded (or found loaded) from its folder, with its two exports.
struct Stub {
  std::string Folder;
  HMODULE Module = nullptr;
  GetClassObjectEntry GetClassObject = nullptr;
  CanUnloadEntry CanUnloadNow = nullptr;

  explicit Stub(std::string folder, bool load = true) : Folder(std::move(folder)) {
    const std::string path = Folder + "KVSHLSTB.DLL";
    Module = load ? LoadLibraryA(path.c_str()) : GetModuleHandleA(path.c_str());
    if (!Module) return;
    GetClassObject = Find<GetClassObjectEntry>(Module, "DllGetClassObject");
    CanUnloadNow = Find<CanUnloadEntry>(Module, "DllCanUnloadNow");
  }
  bool Loaded() const { return GetModuleHandleA((Folder + "KVSHLSTB.DLL").c_str()) != nullptr; }
  HMODULE Real() const { return GetModuleHandleA((Folder + "kvshlex1.dll").c_str()); }
  // The class factory through the stub; released again at once (the fixture's is static).
  HRESULT Request() const {
    IClassFactory* factory = nullptr;
    const HRESULT result =
        GetClassObject(CLSID_KavrinShellExtension, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result) && factory) {
      factory->Release();
    }
    return result;
  }
  // An object of the real DLL's class, made through the class factory that the stub hands
  // out; null when any step fails.
  IKvFixture* CreateObject() const {
    IClassFactory* factory = nullptr;
    if (FAILED(GetClassObject(CLSID_KavrinShellExtension, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
      return nullptr;
    }
    IKvFixture* object = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IKvFixture, reinterpret_cast<void**>(&object)))) {
      object = nullptr;
    }
    factory->Release();
    return object;
  }
  void SetRealUnloadMode(int mode) const {
    if (HMODULE real = Real()) Find<KvFixtureSetUnloadModeEntry>(real, "KvFixtureSetUnloadMode")(mode);
  }
  // How often the real DLL was asked whether it can be unloaded; -1 when it is not loaded.
  int RealCanUnloadCalls() const {
    HMODULE real = Real();
    return real ? Find<KvFixtureCanUnloadCallsEntry>(real, "KvFixtureCanUnloadCalls")() : -1;
  }
};

// Unloads a stub copy (process detach) once its watcher sleeps. Right after a request the
// watcher thread may still be starting, and Wine 8 brings the whole process down when such a
// thread is terminated; COM never frees a stub then (it answers S_FALSE while loaded).
void UnloadStub(HMODULE stub) {
  Sleep(300);
  FreeLibrary(stub);
}

// A folder holding a stub copy and the complete test extension.
std::string StubFolder(const std::string& test, const std::string& name) {
  const std::string folder = MakeFolder(test, name);
  CopyBuilt("KVSHLSTB.DLL", folder, "KVSHLSTB.DLL");
  CopyBuilt("kvshlex1.dll", folder, "kvshlex1.dll");
  return folder;
}

void SleepUntil(DWORD start, DWORD elapsed) {
  const LONG left = static_cast<LONG>(start + elapsed - GetTickCount());
  if (left > 0) Sleep(static_cast<DWORD>(left));
}

// Polls until `done` holds or `limit` ms after `start` have passed; the time it held, or -1.
template <typename Condition>
LONG WaitFor(DWORD start, DWORD limit, Condition done) {
  while (static_cast<LONG>(GetTickCount() - start) < static_cast<LONG>(limit)) {
    if (done()) return static_cast<LONG>(GetTickCount() - start);
    Sleep(50);
  }
  return -1;
}

// Requests that cannot be served: CLASS_E_CLASSNOTAVAILABLE, a null out pointer (filled with
// junk before each request), the stub still unloaded, no real DLL (nor any other file it might
// have been led to) left loaded. The last request after the failures succeeds: nothing of a
// failure is remembered. Then the loaded real DLL refuses a class without clearing the out
// pointer: the caller still gets null.
TEST(StubRequests, FailuresGiveANullOutPointerAndTryAgainNextTime) {
  struct Case {
    const char* name;
    const char* realFile;    // built file put beside the stub as kvshlex1.dll, or none
    std::string registered;  // value registered, relative to the case's folder ("" = none)
  };
  const std::string longName(250, 'x');
  const Case cases[] = {
      {"no kvshlex1.dll beside the stub", nullptr, "{folder}KVSHLSTB.DLL"},
      {"kvshlex1.dll without DllGetClassObject", "kvshlex1_no_class_object.dll", "{folder}KVSHLSTB.DLL"},
      {"kvshlex1.dll without DllCanUnloadNow", "kvshlex1_no_can_unload.dll", "{folder}KVSHLSTB.DLL"},
      {"no registration", "kvshlex1.dll", ""},
      {"registered value shorter than 12 characters", "kvshlex1.dll", "a.dll"},
      {"registered bare file name, no folder", "kvshlex1.dll", "KVSHLSTB.DLL"},
      {"registered file name of 13 characters", "kvshlex1.dll", "{folder}KVSHLSTB1.DLL"},
      {"registered value of 260 characters or more", "kvshlex1.dll", "{folder}" + longName + "\\KVSHLSTB.DLL"},
  };
  void* const kJunk = reinterpret_cast<void*>(0x5A5A5A5A);
  Stub stub(StubFolder("requests", "stub"));
  ASSERT_NE(stub.GetClassObject, nullptr);

  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MakeFolder("requests", "case" + std::to_string(index++));
    if (c.realFile) {
      ASSERT_TRUE(CopyBuilt(c.realFile, folder, "kvshlex1.dll"));
    }
    // What a replacement of "the last 12 characters, whatever they are" would load.
    ASSERT_TRUE(CopyBuilt("kvshlex1.dll", folder, "Kkvshlex1.dll"));
    std::string registered = c.registered;
    const std::string marker = "{folder}";
    if (registered.compare(0, marker.size(), marker) == 0) registered = folder + registered.substr(marker.size());
    if (registered.empty())
      UnregisterStub();
    else
      RegisterStub(registered);

    void* object = kJunk;
    EXPECT_EQ(stub.GetClassObject(CLSID_KavrinShellExtension, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stub.CanUnloadNow(), S_OK);
    EXPECT_EQ(GetModuleHandleA((folder + "kvshlex1.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA((folder + "Kkvshlex1.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA((ProgramFolder() + "kvshlex1.dll").c_str()), nullptr);
  }

  // The first case's folder gets its kvshlex1.dll: the next request loads it.
  const std::string folder = MakeFolder("requests", "case0");
  ASSERT_TRUE(CopyBuilt("kvshlex1.dll", folder, "kvshlex1.dll"));
  RegisterStub(folder + "KVSHLSTB.DLL");
  EXPECT_EQ(stub.Request(), S_OK);
  EXPECT_NE(GetModuleHandleA((folder + "kvshlex1.dll").c_str()), nullptr);
  EXPECT_EQ(stub.CanUnloadNow(), S_FALSE);
  void* object = kJunk;
  EXPECT_EQ(stub.GetClassObject(IID_IKvFixture, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE)
      << "an interface id is no class of the real DLL";
  EXPECT_EQ(object, nullptr);
  // Detach while the watcher sleeps: the real DLL, without objects, agrees and is freed.
  UnloadStub(stub.Module);
  EXPECT_FALSE(stub.Loaded());
  EXPECT_EQ(GetModuleHandleA((folder + "kvshlex1.dll").c_str()), nullptr);
  UnregisterStub();
}

// Only the file name is replaced: a registration in 8.3 form loads the extension from that folder.
TEST(StubRequests, ShortRegisteredPathKeepsItsFolder) {
  const std::string folder = StubFolder("short", "Kavrin Long Folder Name");
  char shortFolder[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH), 0u);
  ASSERT_STRCASENE(shortFolder, folder.c_str());
  RegisterStub(std::string(shortFolder) + "KVSHLSTB.DLL");

  Stub stub(folder);
  IKvFixture* fixture = stub.CreateObject();
  ASSERT_NE(fixture, nullptr);
  char served[MAX_PATH], served_long[MAX_PATH];
  ASSERT_EQ(fixture->GetModulePath(served, MAX_PATH), S_OK);
  ASSERT_GT(GetLongPathNameA(served, served_long, MAX_PATH), 0u);
  EXPECT_STRCASEEQ(served_long, (folder + "kvshlex1.dll").c_str());
  fixture->Release();
  UnloadStub(stub.Module);
  UnregisterStub();
}

// One timeline over five stub copies, about 17 seconds:
//   A  activated through COM (CoCreateInstance); freed at the first poll, reloaded, freed again
//   B  a real DLL that answers S_FALSE for good; detached while its watcher sleeps
//   C  a real DLL that answers with an error for good; likewise
//   D  a real DLL that answers S_OK slowly: a request comes between its answer and the release
TEST(StubWatcher, Timeline) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const std::string folderA = StubFolder("watcher", "A");
  const std::string folderB = StubFolder("watcher", "B");
  const std::string folderC = StubFolder("watcher", "C");
  const std::string folderD = StubFolder("watcher", "D");

  // A: COM loads the stub from the registration, the stub loads kvshlex1.dll beside itself and
  // hands out its class object; the object works.
  RegisterStub(folderA + "KVSHLSTB.DLL");
  const DWORD start = GetTickCount();
  IKvFixture* fixture = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_KavrinShellExtension, nullptr, CLSCTX_INPROC_SERVER, IID_IKvFixture,
                             reinterpret_cast<void**>(&fixture)),
            S_OK);
  int sum = 0;
  EXPECT_EQ(fixture->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  char served[MAX_PATH];
  ASSERT_EQ(fixture->GetModulePath(served, MAX_PATH), S_OK);
  EXPECT_STRCASEEQ(served, (folderA + "kvshlex1.dll").c_str());
  const Stub stubA(folderA, false);
  ASSERT_NE(stubA.Module, nullptr) << "COM loaded the registered stub";
  EXPECT_EQ(stubA.CanUnloadNow(), S_FALSE);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(stubA.Loaded()) << "COM keeps a stub that says S_FALSE";
  fixture->Release();  // from here on A's real DLL would agree to be unloaded

  // B, C, D: direct requests, each registered in another spelling of the stub's name.
  RegisterStub(folderB + "kvshlstb.dll");
  Stub stubB(folderB);
  ASSERT_EQ(stubB.Request(), S_OK);
  stubB.SetRealUnloadMode(KV_UNLOAD_NEVER);
  RegisterStub(folderC + "KvShlStb.Dll");
  Stub stubC(folderC);
  ASSERT_EQ(stubC.Request(), S_OK);
  stubC.SetRealUnloadMode(KV_UNLOAD_ERROR);
  RegisterStub(folderD + "KVSHLSTB.DLL");
  Stub stubD(folderD);
  ASSERT_EQ(stubD.Request(), S_OK);
  stubD.SetRealUnloadMode(KV_UNLOAD_SLOW);
  RegisterStub(folderA + "KVSHLSTB.DLL");

  // 5.5 s: nobody has asked any real DLL yet; all are loaded, their files busy.
  SleepUntil(start, 5500);
  for (const Stub* stub : std::initializer_list<const Stub*>{&stubA, &stubB, &stubC, &stubD}) {
    SCOPED_TRACE(stub->Folder);
    ASSERT_NE(stub->Real(), nullptr);
    EXPECT_EQ(stub->RealCanUnloadCalls(), 0);
    EXPECT_EQ(stub->CanUnloadNow(), S_FALSE);
  }
  EXPECT_FALSE(OpensExclusively(folderA + "kvshlex1.dll"));

  // About 7 s: D's watcher is inside its first, slow question (the answer will be S_OK). A
  // request now obtains an object; the watcher must ask again under the lock and keep the DLL.
  ASSERT_GE(WaitFor(start, 9000, [&] { return stubD.RealCanUnloadCalls() >= 1; }), 6900);
  IKvFixture* fixtureD = stubD.CreateObject();
  ASSERT_NE(fixtureD, nullptr);

  // A is freed at its first poll, about 7 s after the load, and not before.
  const LONG releasedA = WaitFor(start, 10000, [&] { return stubA.Real() == nullptr; });
  EXPECT_GE(releasedA, 6900);
  EXPECT_LE(releasedA, 9500);
  EXPECT_EQ(stubA.CanUnloadNow(), S_OK);
  EXPECT_TRUE(OpensExclusively(folderA + "kvshlex1.dll"));
  EXPECT_TRUE(CopyBuilt("kvshlex1.dll", folderA, "kvshlex1.dll")) << "the file can be replaced";
  // B and C were asked and stay loaded.
  for (const Stub* stub : std::initializer_list<const Stub*>{&stubB, &stubC}) {
    SCOPED_TRACE(stub->Folder);
    ASSERT_NE(stub->Real(), nullptr);
    EXPECT_GE(stub->RealCanUnloadCalls(), 1);
    EXPECT_EQ(stub->CanUnloadNow(), S_FALSE);
  }

  // D: once the second question (under the lock) is over, its DLL is still there and serves.
  ASSERT_GE(WaitFor(start, 12000, [&] { return stubD.RealCanUnloadCalls() >= 2; }), 0);
  Sleep(1700);
  ASSERT_NE(stubD.Real(), nullptr);
  sum = 0;
  EXPECT_EQ(fixtureD->Add(20, 22, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  fixtureD->Release();

  // After a release, the next request loads A again under a new watcher.
  const DWORD reloaded = GetTickCount();
  ASSERT_EQ(stubA.Request(), S_OK);
  ASSERT_NE(stubA.Real(), nullptr);
  EXPECT_EQ(stubA.RealCanUnloadCalls(), 0);

  // Process detach while the watchers sleep: each real DLL is asked once more and kept unless it
  // says S_OK (B: S_FALSE, C: an error; D, without objects now, agrees after its slow answer).
  for (Stub* stub : std::initializer_list<Stub*>{&stubB, &stubC}) {
    SCOPED_TRACE(stub->Folder);
    const int asked = stub->RealCanUnloadCalls();
    FreeLibrary(stub->Module);
    EXPECT_FALSE(stub->Loaded());
    ASSERT_NE(stub->Real(), nullptr);
    EXPECT_EQ(stub->RealCanUnloadCalls(), asked + 1);
  }
  FreeLibrary(stubD.Module);
  EXPECT_FALSE(stubD.Loaded());
  EXPECT_EQ(stubD.Real(), nullptr);

  // A's new watcher frees it at its own first poll; then COM lets go of the stub as well.
  const LONG releasedAgain = WaitFor(reloaded, 10000, [&] { return stubA.Real() == nullptr; });
  EXPECT_GE(releasedAgain, 6900);
  EXPECT_EQ(stubA.CanUnloadNow(), S_OK);
  CoFreeUnusedLibraries();
  EXPECT_FALSE(stubA.Loaded());
  CoUninitialize();
  UnregisterStub();
}

}  // namespace
