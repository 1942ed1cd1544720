// The stub shell extension (being filled in).
#include <windows.h>

extern "C" HRESULT __stdcall DllCanUnloadNow() { return S_FALSE; }
extern "C" HRESULT __stdcall DllGetClassObject(const CLSID&, const IID&, void**) { return CLASS_E_CLASSNOTAVAILABLE; }
extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) { return TRUE; }
