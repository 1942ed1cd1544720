// The accessible object of a control: a hand-written IAccessible that answers the role, name,
// value and default action from the control's traits and forwards everything else to the
// standard object that oleacc makes for the window. oleacc and oleaut32 are loaded from the
// system folder on first use; without them no object is made.
#include "setup/controls/accessible.h"

#include <new>
#include <oleacc.h>
#include "setup/base/runtime_binding.h"

namespace {

typedef HRESULT(WINAPI* CreateStdAccessibleObjectFunction)(HWND, LONG, REFIID, void**);
typedef LRESULT(WINAPI* LresultFromObjectFunction)(REFIID, WPARAM, LPUNKNOWN);
typedef BSTR(WINAPI* SysAllocStringFunction)(const OLECHAR*);
typedef void(WINAPI* NotifyWinEventFunction)(DWORD, HWND, LONG, LONG);

// The functions bound at run time, each group once. user32's NotifyWinEvent is bound by name
// too: the import table stays what Windows 95 and NT 4 load (the installer runs there to refuse).
struct AccessibilityBinding {
  bool Tried;
  CreateStdAccessibleObjectFunction CreateStdAccessibleObject;
  LresultFromObjectFunction LresultFromObject;
  SysAllocStringFunction SysAllocString;
  bool NotifyTried;
  NotifyWinEventFunction NotifyWinEvent;
};
AccessibilityBinding Binding;

// The export `name` of `module`, or nullptr; none from a module that did not load.
template <typename Function>
Function Bind(HMODULE module, const char* name) {
  return module ? AsFunction<Function>(GetProcAddress(module, name)) : nullptr;
}

// True when every function is bound. oleacc loads oleaut32 itself; it stays loaded with it.
bool BindAccessibility() {
  if (!Binding.Tried) {
    Binding.Tried = true;
    HMODULE oleacc = LoadSystemLibrary("oleacc.dll");
    HMODULE oleaut = oleacc ? LoadSystemLibrary("oleaut32.dll") : nullptr;
    Binding.CreateStdAccessibleObject = Bind<CreateStdAccessibleObjectFunction>(oleacc, "CreateStdAccessibleObject");
    Binding.LresultFromObject = Bind<LresultFromObjectFunction>(oleacc, "LresultFromObject");
    Binding.SysAllocString = Bind<SysAllocStringFunction>(oleaut, "SysAllocString");
  }
  return Binding.CreateStdAccessibleObject && Binding.LresultFromObject && Binding.SysAllocString;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// A new BSTR of an ANSI text, or E_OUTOFMEMORY.
HRESULT MakeText(const char* text, BSTR* result) {
  WCHAR wide[512];
  if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 512)) wide[0] = 0;
  wide[511] = 0;
  *result = Binding.SysAllocString(wide);
  return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeText(HWND control, int (*read)(HWND, char*, int), BSTR* result) {
  char text[512];
  int length = read(control, text, sizeof text);
  text[length < 0 ? 0 : (length < 511 ? length : 511)] = '\0';
  return MakeText(text, result);
}

class AccessibleControl : public IAccessible {
 public:
  AccessibleControl(HWND control, IAccessible* standard, const AccessibleTraits& traits)
      : control_(control), standard_(standard), traits_(traits), references_(1) {}

  // IUnknown: this object is the IAccessible and IDispatch of the control; other interfaces
  // (IEnumVARIANT, IOleWindow) are the standard object's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDispatch)) ||
        IsEqualIID(id, __uuidof(IAccessible))) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    return standard_->QueryInterface(id, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      standard_->Release();
      this->~AccessibleControl();
      HeapFree(GetProcessHeap(), 0, this);
    }
    return static_cast<ULONG>(left);
  }

  // IDispatch: the standard object's.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* dispatchIds) override {
    return standard_->GetIDsOfNames(id, names, count, locale, dispatchIds);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override {
    return standard_->Invoke(member, id, locale, flags, parameters, result, exception, argumentError);
  }

  // IAccessible: what the traits answer, for the control itself.
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child) || !role) return standard_->get_accRole(child, role);
    role->vt = VT_I4;
    role->lVal = traits_.Role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child) || !name || !traits_.Name) return standard_->get_accName(child, name);
    return MakeText(control_, traits_.Name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!IsSelf(child) || !value || !traits_.Value) return standard_->get_accValue(child, value);
    return MakeText(control_, traits_.Value, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!IsSelf(child) || !action || !traits_.DefaultAction) return standard_->get_accDefaultAction(child, action);
    return MakeText(traits_.DefaultAction, action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!IsSelf(child) || !traits_.DoDefaultAction) return standard_->accDoDefaultAction(child);
    traits_.DoDefaultAction(control_);
    return S_OK;
  }

  // IAccessible: the standard object's.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override { return standard_->get_accHelp(child, text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return standard_->get_accKeyboardShortcut(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return standard_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return standard_->put_accName(child, name); }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  HWND control_;
  IAccessible* standard_;  // owned: one reference
  AccessibleTraits traits_;
  LONG references_;
};

}  // namespace

bool AnswerGetObject(HWND control, WPARAM wParam, LPARAM lParam, const AccessibleTraits& traits, LRESULT* result) {
  if (static_cast<LONG>(lParam) != OBJID_CLIENT || !BindAccessibility()) return false;
  IAccessible* standard = nullptr;
  if (FAILED(Binding.CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                               reinterpret_cast<void**>(&standard))) ||
      !standard) {
    return false;
  }
  void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(AccessibleControl));
  if (!memory) {
    standard->Release();
    return false;
  }
  AccessibleControl* object = new (memory) AccessibleControl(control, standard, traits);
  // The result holds its own reference (or none, when it failed: then the object goes).
  *result = Binding.LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
  object->Release();
  return true;
}

void NotifyValueChange(HWND control) {
  if (!Binding.NotifyTried) {
    Binding.NotifyTried = true;
    Binding.NotifyWinEvent = Bind<NotifyWinEventFunction>(GetModuleHandleA("user32.dll"), "NotifyWinEvent");
  }
  if (Binding.NotifyWinEvent) Binding.NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}
