// What a screen reader reads for a window's client area through oleacc: the tests of the
// controls and of the dialogs that carry them look at the same four properties.
#pragma once
#include <oleacc.h>
#include <windows.h>

#include <string>

struct AccessibleProperties {
  HRESULT Found = E_FAIL;  // AccessibleObjectFromWindow's result
  LONG Role = -1;          // -1: no role, or not a number
  std::string Name, Value, DefaultAction;
  LONG Width = -1;  // of its place on the screen (accLocation), which the standard object knows
};

inline std::string NarrowText(BSTR text) {
  std::string narrow;
  for (UINT i = 0; text && i < SysStringLen(text); ++i) narrow += static_cast<char>(text[i]);
  return narrow;
}

inline VARIANT SelfChild() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// Reads the properties of the client area of `window` (its own element, CHILDID_SELF); a
// property the object does not give stays empty. With `doDefaultAction` it also carries out the
// default action.
inline AccessibleProperties ReadAccessible(HWND window, bool doDefaultAction = false) {
  AccessibleProperties read;
  IAccessible* object = nullptr;
  read.Found = AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&object));
  if (FAILED(read.Found) || !object) return read;
  const VARIANT self = SelfChild();
  VARIANT role;
  VariantInit(&role);
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) read.Role = role.lVal;
  struct Text {
    HRESULT (STDMETHODCALLTYPE IAccessible::*Get)(VARIANT, BSTR*);
    std::string* Into;
  } texts[] = {{&IAccessible::get_accName, &read.Name},
               {&IAccessible::get_accValue, &read.Value},
               {&IAccessible::get_accDefaultAction, &read.DefaultAction}};
  for (const Text& text : texts) {
    BSTR value = nullptr;
    if (SUCCEEDED((object->*text.Get)(self, &value))) *text.Into = NarrowText(value);
    SysFreeString(value);
  }
  LONG left = 0, top = 0, height = 0;
  if (FAILED(object->accLocation(&left, &top, &read.Width, &height, self))) read.Width = -1;
  if (doDefaultAction) object->accDoDefaultAction(self);
  object->Release();
  return read;
}
