// What the installer's own controls tell a screen reader: an accessible object for a control's
// client area, made over the system's standard one (oleacc, bound at run time), that answers a
// few properties itself and hands every other question to the standard object.
#pragma once
#include <windows.h>

// The properties a control answers itself for its own element (CHILDID_SELF). A null entry
// leaves the property to the standard object.
struct AccessibleTraits {
  LONG Role;                                     // a ROLE_SYSTEM_* value
  int (*Name)(HWND control, char* text, int room);   // writes the name, returns its length
  int (*Value)(HWND control, char* text, int room);  // writes the value, returns its length
  const char* DefaultAction;                     // the default action's name ("Jump")
  void (*DoDefaultAction)(HWND control);         // carries the default action out
};

// WM_GETOBJECT of `control`: for OBJID_CLIENT, stores in *result what the window procedure
// returns to hand the asking client an accessible object with these traits, and returns true.
// Any other object id, or a system without oleacc (or without memory): false, and the window
// procedure answers as it would without this module.
bool AnswerGetObject(HWND control, WPARAM wParam, LPARAM lParam, const AccessibleTraits& traits, LRESULT* result);

// Tells the clients that listen (screen readers) that the value of `control` has changed
// (EVENT_OBJECT_VALUECHANGE). Nothing where user32 has no NotifyWinEvent.
void NotifyValueChange(HWND control);
