// The link control: a subclassed static text and a subclassed parent dialog, tied together by
// three window properties on the control.
#include "setup/controls/hyperlink.h"

#include <oleacc.h>
#include <stdlib.h>
#include <string.h>
#include "setup/base/scoped_win.h"
#include "setup/base/window_helpers.h"
#include "setup/controls/accessible.h"
#include "setup/setup_context.h"

WNDPROC SavedParentProc = nullptr;

namespace {

void OpenHyperlink(HyperlinkInfo* link);

HyperlinkInfo* FindLink(HWND control) {
  return static_cast<HyperlinkInfo*>(GetPropA(control, HYPERLINK_OBJECT_PROPERTY));
}

char* CopyText(const char* begin, const char* end) {
  size_t length = static_cast<size_t>(end - begin);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) return nullptr;
  memcpy(copy, begin, length);
  copy[length] = '\0';
  return copy;
}

// Splits "label<address>rest" at the last "<" and the first ">" after it: the control then
// shows the label and the link keeps the address (what follows ">" is dropped). Without such a
// pair the text stays as it is and the link has no address.
void SplitLinkText(HyperlinkInfo* link, char* text) {
  char* open = strrchr(text, '<');
  if (!open) return;
  char* close = strchr(open + 1, '>');
  if (!close) return;
  link->Address = CopyText(open + 1, close);
  *open = '\0';
  SetWindowTextA(link->Control, text);
}

// Gives the control a copy of its own font with underlining, keeping the original to put back.
void UnderlineFont(HyperlinkInfo* link) {
  link->InitialFont = reinterpret_cast<HFONT>(SendMessageA(link->Control, WM_GETFONT, 0, 0));
  LOGFONTA description = {};
  if (!link->InitialFont || !GetObjectA(link->InitialFont, sizeof description, &description)) return;
  description.lfUnderline = TRUE;
  link->UnderlinedFont = CreateFontIndirectA(&description);
  if (link->UnderlinedFont) {
    SendMessageA(link->Control, WM_SETFONT, reinterpret_cast<WPARAM>(link->UnderlinedFont), FALSE);
  }
}

// The control's window rectangle in its parent's client coordinates.
RECT ControlRectInParent(HyperlinkInfo* link) {
  RECT rect;
  GetWindowRect(link->Control, &rect);
  POINT topLeft = {rect.left, rect.top};
  POINT bottomRight = {rect.right, rect.bottom};
  ScreenToClient(link->Parent, &topLeft);
  ScreenToClient(link->Parent, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// The accessible name: the label the control shows.
int LabelText(HWND control, char* text, int room) { return GetWindowTextA(control, text, room); }

void OpenLinkOf(HWND control) {
  if (HyperlinkInfo* link = FindLink(control)) OpenHyperlink(link);
}

// To a screen reader a link is a link named by its label, whose default action opens it.
const AccessibleTraits kLinkTraits = {ROLE_SYSTEM_LINK, LabelText, nullptr, "Jump", OpenLinkOf};

// The keys the link takes from the dialog manager: characters (the space bar) and Enter, which
// would otherwise press the dialog's default button. `message` is the key's message, or null.
LRESULT LinkDialogCode(const MSG* message) {
  if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN)
    return DLGC_WANTCHARS | DLGC_WANTMESSAGE;
  return DLGC_WANTCHARS;
}

// The focus rectangle's margins beyond the text: 1 pixel left and right and 2 above and below at
// 96 DPI, in proportion at other DPIs.
SIZE FocusMargins(HDC dc) {
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  return SIZE{MulDiv(1, dpi, 96), MulDiv(2, dpi, 96)};
}

// A malloc'd copy of the control's text, or null.
char* GetControlText(HyperlinkInfo* link) {
  int length = GetWindowTextLengthA(link->Control);
  char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
  if (!text) return nullptr;
  text[0] = '\0';
  GetWindowTextA(link->Control, text, length + 1);
  return text;
}

// Sizes the control to its text's width, measured in the underlined font, keeping its top and
// height and its centre (SS_CENTER), right edge (SS_RIGHT) or left edge.
void FitHyperlinkToText(HyperlinkInfo* link) {
  RECT rect = ControlRectInParent(link);
  char* text = GetControlText(link);
  SIZE extent = {0, 0};
  {
    ScopedWindowDc dc(link->Control);
    ScopedSelection font(dc.Get(), link->UnderlinedFont);
    if (dc.Get()) GetTextExtentPoint32A(dc.Get(), text ? text : "", text ? lstrlenA(text) : 0, &extent);
  }
  free(text);

  LONG style = GetWindowLongA(link->Control, GWL_STYLE);
  int left = rect.left;
  if (style & SS_CENTER) {
    left = rect.left + ((rect.right - rect.left) - extent.cx) / 2;
  } else if (style & SS_RIGHT) {
    left = rect.right - extent.cx;
  }
  SetWindowPos(link->Control, nullptr, left, rect.top, extent.cx, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws the dotted rectangle 1 pixel beyond the text on the left and right and 2 above and
// below (at 96 DPI), into the parent. DrawFocusRect inverts: drawing it again removes it.
void DrawHyperlinkFocus(HyperlinkInfo* link) {
  char* text = GetControlText(link);
  if (!text) return;
  RECT rect = {0, 0, 0, 0};
  SIZE margins;
  {
    ScopedWindowDc dc(link->Control);
    ScopedSelection font(dc.Get(), link->UnderlinedFont);
    if (dc.Get()) DrawTextA(dc.Get(), text, -1, &rect, DT_CALCRECT);
    margins = FocusMargins(dc.Get());
  }
  free(text);
  POINT topLeft = {rect.left, rect.top};
  POINT bottomRight = {rect.right, rect.bottom};
  ClientToScreen(link->Control, &topLeft);
  ClientToScreen(link->Control, &bottomRight);
  RECT focus = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  InflateRect(&focus, margins.cx, margins.cy);
  topLeft = {focus.left, focus.top};
  bottomRight = {focus.right, focus.bottom};
  ScreenToClient(link->Parent, &topLeft);
  ScreenToClient(link->Parent, &bottomRight);
  focus = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  ScopedWindowDc dc(link->Parent);
  if (dc.Get()) DrawFocusRect(dc.Get(), &focus);
}

// Opens the address under the wait cursor; whether the shell managed is not looked at. A link
// without an address opens nothing: the shell is not asked to open a missing name.
void OpenHyperlink(HyperlinkInfo* link) {
  if (!link->Address) return;
  HCURSOR previous = SetCursor(Setup.CurrentCursor);
  ShellExecuteA(link->Parent, "open", link->Address, nullptr, nullptr, SW_SHOWNORMAL);
  SetCursor(previous);
}

// Undoes everything MakeHyperlink did but the freeing of the record.
void DestroyHyperlink(HyperlinkInfo* link) {
  BOOL controlExists = link->Control && IsWindow(link->Control);
  if (controlExists && link->InitialFont) {
    SendMessageA(link->Control, WM_SETFONT, reinterpret_cast<WPARAM>(link->InitialFont), FALSE);
    link->InitialFont = nullptr;
  }
  if (link->UnderlinedFont) {
    DeleteObject(link->UnderlinedFont);
    link->UnderlinedFont = nullptr;
  }
  if (controlExists) {
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropA(link->Control, HYPERLINK_OLD_WNDPROC_PROPERTY));
    if (previous) {
      SetWindowProc(link->Control, previous);
      RemovePropA(link->Control, HYPERLINK_OLD_WNDPROC_PROPERTY);
    }
    RemovePropA(link->Control, HYPERLINK_MARK_PROPERTY);
    RemovePropA(link->Control, HYPERLINK_OBJECT_PROPERTY);
  }
  link->Control = nullptr;
  if (link->Parent && IsWindow(link->Parent) && SavedParentProc) SetWindowProc(link->Parent, SavedParentProc);
  free(link->Address);
  link->Address = nullptr;
  link->Parent = nullptr;
}

LRESULT CALLBACK HyperlinkProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  HyperlinkInfo* link = FindLink(control);
  WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropA(control, HYPERLINK_OLD_WNDPROC_PROPERTY));
  if (!previous) return DefWindowProcA(control, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: {
      LRESULT result = CallWindowProcA(previous, control, message, wParam, lParam);
      if (link) {
        DestroyHyperlink(link);
        free(link);
      }
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (link) DrawHyperlinkFocus(link);
      break;
    case WM_SETCURSOR: SetCursor(LoadCursorA(nullptr, IDC_HAND)); return TRUE;
    case WM_GETDLGCODE: return LinkDialogCode(reinterpret_cast<const MSG*>(lParam));
    case WM_CHAR:
      if (wParam == ' ' && link) OpenHyperlink(link);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN && link) OpenHyperlink(link);
      break;
    case WM_GETOBJECT: {
      LRESULT result = 0;
      if (AnswerGetObject(control, wParam, lParam, kLinkTraits, &result)) return result;
      break;
    }
  }
  return CallWindowProcA(previous, control, message, wParam, lParam);
}

}  // namespace

void MakeHyperlink(HWND parent, int id) {
  // A plain record from the C heap (zero-filled), like the texts it owns.
  HyperlinkInfo* link = static_cast<HyperlinkInfo*>(calloc(1, sizeof(HyperlinkInfo)));
  if (!link) return;
  link->Parent = parent;
  link->Control = GetDlgItem(parent, id);
  link->ControlId = id;
  char* text = link->Control ? GetControlText(link) : nullptr;
  if (!text) {
    free(link);
    return;
  }
  SplitLinkText(link, text);
  free(text);

  SetPropA(link->Control, HYPERLINK_OBJECT_PROPERTY, link);
  SetPropA(link->Control, HYPERLINK_MARK_PROPERTY, reinterpret_cast<HANDLE>(1));
  SetWindowLongA(link->Control, GWL_STYLE, GetWindowLongA(link->Control, GWL_STYLE) | WS_TABSTOP | SS_NOTIFY);

  SetPropA(link->Control, HYPERLINK_OLD_WNDPROC_PROPERTY, reinterpret_cast<HANDLE>(GetWindowProc(link->Control)));
  SetWindowProc(link->Control, HyperlinkProc);
  if (!SavedParentProc) SavedParentProc = GetWindowProc(parent);
  SetWindowProc(parent, HyperlinkParentProc);

  UnderlineFont(link);
  FitHyperlinkToText(link);
}

LRESULT CALLBACK HyperlinkParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: SetWindowProc(parent, SavedParentProc); break;
    case WM_COMMAND: {
      HWND child = GetDlgItem(parent, LOWORD(wParam));
      if (child && GetPropA(child, HYPERLINK_MARK_PROPERTY)) {
        if (HyperlinkInfo* link = FindLink(child)) OpenHyperlink(link);
      }
      break;
    }
    case WM_CTLCOLORSTATIC: {
      LRESULT brush = CallWindowProcA(SavedParentProc, parent, message, wParam, lParam);
      if (GetPropA(reinterpret_cast<HWND>(lParam), HYPERLINK_MARK_PROPERTY)) {
        SetTextColor(reinterpret_cast<HDC>(wParam), HYPERLINK_COLOR);
      }
      return brush;
    }
  }
  return CallWindowProcA(SavedParentProc, parent, message, wParam, lParam);
}
