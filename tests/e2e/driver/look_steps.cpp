// Steps that look at what the installer draws and what it tells a screen reader: a picture that
// fills its frame, a Meter whose fill matches its value, a control's accessible properties.
// The pixel steps read the screen and the window's stored values only (no message to the
// installer), so they also work on a frozen installer.
#include <oleacc.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/e2e/driver/step_support.h"
#include "tests/e2e/driver/ui.h"

namespace {

// The screen's pixels in a rectangle, 0x00RRGGBB, row by row from the top.
struct ScreenArea {
  RECT Rect = {};
  std::vector<DWORD> Pixels;
  int Width() const { return Rect.right - Rect.left; }
  int Height() const { return Rect.bottom - Rect.top; }
  DWORD At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width() + x] & 0xFFFFFF; }
};

bool CaptureScreen(const RECT& rect, ScreenArea& area) {
  area.Rect = rect;
  const int width = area.Width(), height = area.Height();
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
    GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    area.Pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

DWORD Rgb(COLORREF colour) { return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour); }

// The client area of a window in screen coordinates, asked of the system, not of the window.
RECT ClientOnScreen(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

std::string Describe(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
         " x " + std::to_string(rect.bottom - rect.top);
}

// The Meter's range and position as its window's extra memory holds them (low 16 bits).
void StoredMeterValues(HWND meter, long& range, long& position) {
  range = LOWORD(static_cast<DWORD>(GetWindowLongA(meter, 0)));
  position = LOWORD(static_cast<DWORD>(GetWindowLongA(meter, 4)));
}

long StoredPercentage(HWND meter) {
  long range = 0, position = 0;
  StoredMeterValues(meter, range, position);
  return range == 0 ? 0 : position * 100 / range;
}

}  // namespace

// picture ID fills|WxH: the picture painted into placeholder ID covers it: the pixels that differ
// from the dialog's background beside the placeholder span exactly the placeholder's client area
// (fills), or a W x H picture drawn at its own size from the placeholder's origin and cut at its
// edges.
bool DoPicture(Run& run, const Words& w, std::string& error) {
  long id = 0, width = 0, height = 0;
  const size_t times = w[2].find('x');
  const bool sized = times != std::string::npos && ParseInt(w[2].substr(0, times), width) &&
                     ParseInt(w[2].substr(times + 1), height) && width > 0 && height > 0;
  if (!ParseInt(w[1], id) || (w[2] != "fills" && !sized))
    return error = "picture takes a control id and fills or the picture's size WxH", false;
  HWND frame = FindControl(run, id, nullptr, error);
  if (!frame) return false;
  const RECT client = ClientOnScreen(frame);
  RECT expected = client;
  if (sized) {
    expected.right = std::min(client.right, client.left + static_cast<LONG>(width));
    expected.bottom = std::min(client.bottom, client.top + static_cast<LONG>(height));
  }
  RECT found = {};
  const bool same = WaitFor(run, [&] {
    ScreenArea area, beside;
    const RECT left = {client.left - 3, client.top + 1, client.left - 2, client.top + 2};
    if (!CaptureScreen(client, area) || !CaptureScreen(left, beside)) return false;
    const DWORD background = beside.At(0, 0);
    found = RECT{client.right, client.bottom, client.left, client.top};
    for (int y = 0; y < area.Height(); ++y) {
      for (int x = 0; x < area.Width(); ++x) {
        if (area.At(x, y) == background) continue;
        found.left = std::min(found.left, client.left + x);
        found.top = std::min(found.top, client.top + y);
        found.right = std::max(found.right, client.left + x + 1);
        found.bottom = std::max(found.bottom, client.top + y + 1);
      }
    }
    return EqualRect(&found, &expected) != 0;
  });
  if (!same)
    return error = "the picture covers " + Describe(found) + " of the screen, not " + Describe(expected) +
                   " (placeholder " + Describe(client) + ")",
           false;
  return true;
}

// meter-fill ID: the Meter's done part, in its top and bottom rows, ends where its stored value
// puts it (position x width / range), and its percentage text is not cut: both rows show the two
// parts' colours alone.
bool DoMeterFill(Run& run, const Words& w, std::string& error) {
  long id = 0;
  if (!ParseInt(w[1], id)) return error = "meter-fill takes a control id", false;
  HWND meter = FindControl(run, id, nullptr, error);
  if (!meter) return false;
  const RECT client = ClientOnScreen(meter);
  const DWORD highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT)), highlightText = Rgb(GetSysColor(COLOR_HIGHLIGHTTEXT));
  std::string problem;
  const bool matches = WaitFor(run, [&] {
    // A frozen installer may have stopped between storing a value and painting it: it is let
    // go on for a moment before each new look.
    if (!problem.empty() && run.Frozen) {
      ResumeThread(run.Setup.hThread);
      Sleep(20);
      SuspendThread(run.Setup.hThread);
    }
    long range = 0, position = 0;
    StoredMeterValues(meter, range, position);
    ScreenArea area;
    if (!CaptureScreen(client, area)) return problem = "no picture of the Meter", false;
    const int width = area.Width();
    const long done = range == 0 ? 0 : std::min<long>(width, position * width / range);
    for (int y : {0, area.Height() - 1}) {
      for (int x = 0; x < width; ++x) {
        if (area.At(x, y) != (x < done ? highlight : highlightText)) {
          problem = "row " + std::to_string(y) + " column " + std::to_string(x) + " of " + std::to_string(width) +
                    " does not show a done part of " + std::to_string(done) + " (" + std::to_string(position) +
                    " of " + std::to_string(range) + ")";
          return false;
        }
      }
    }
    return true;
  });
  if (!matches) return error = problem, false;
  return true;
}

namespace {

struct RoleName {
  const char* Name;
  LONG Role;
};
const RoleName kRoles[] = {{"progressbar", ROLE_SYSTEM_PROGRESSBAR}, {"link", ROLE_SYSTEM_LINK},
                           {"statictext", ROLE_SYSTEM_STATICTEXT}, {"pushbutton", ROLE_SYSTEM_PUSHBUTTON}};

std::string RoleText(LONG role) {
  for (const RoleName& known : kRoles)
    if (known.Role == role) return known.Name;
  return "role " + std::to_string(role);
}

std::string Narrow(BSTR text) {
  std::string narrow;
  if (!text) return narrow;
  int length = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(length));
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), &narrow[0], length, nullptr, nullptr);
  return narrow;
}

// One property of the control's accessible object (its client area), as a client reads it
// across the process boundary; false when there is no object or no such property.
bool ReadAccessible(HWND control, const std::string& property, std::string& value) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(control, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&object))) ||
      !object)
    return false;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  HRESULT result = E_INVALIDARG;
  if (property == "role") {
    VARIANT role;
    VariantInit(&role);
    result = object->get_accRole(self, &role);
    if (SUCCEEDED(result)) value = role.vt == VT_I4 ? RoleText(role.lVal) : "a role that is not a number";
    VariantClear(&role);
  } else if (property == "name") {
    result = object->get_accName(self, &text);
  } else if (property == "value") {
    result = object->get_accValue(self, &text);
  } else if (property == "action") {
    result = object->get_accDefaultAction(self, &text);
  }
  if (property != "role" && SUCCEEDED(result)) value = Narrow(text);
  SysFreeString(text);
  object->Release();
  return SUCCEEDED(result);
}

}  // namespace

// accessible ID role|name|value|action TEXT: what a screen reader reads for control ID (waited
// for). A role is named progressbar, link, statictext or pushbutton. The value `shown` stands for
// the percentage that a Meter shows at that moment ("37%").
bool DoAccessible(Run& run, const Words& w, std::string& error) {
  long id = 0;
  const std::string& property = w[2];
  if (!ParseInt(w[1], id) || (property != "role" && property != "name" && property != "value" && property != "action"))
    return error = "accessible takes a control id, role, name, value or action, and the text", false;
  HWND control = FindControl(run, id, nullptr, error);
  if (!control) return false;
  static const bool comReady = SUCCEEDED(CoInitialize(nullptr));
  if (!comReady) return error = "COM cannot be used here", false;
  std::string value, expected;
  bool read = false;
  const bool same = WaitFor(run, [&] {
    expected = w[3] == "shown" ? std::to_string(StoredPercentage(control)) + "%" : w[3];
    read = ReadAccessible(control, property, value);
    return read && value == expected &&
           (w[3] != "shown" || expected == std::to_string(StoredPercentage(control)) + "%");
  });
  if (!same) {
    if (!read) return error = "control " + w[1] + " has no accessible " + property, false;
    return error = "the accessible " + property + " of control " + w[1] + " is \"" + value + "\", not \"" + expected +
                   "\"",
           false;
  }
  return true;
}

namespace {

// The DPI the installer was started at: the LogPixels value the scenario wrote, else 96.
int InstallerDpi() {
  DWORD dpi = 96, size = sizeof dpi;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExA(key, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&dpi), &size) != ERROR_SUCCESS)
      dpi = 96;
    RegCloseKey(key);
  }
  return static_cast<int>(dpi);
}

// Why a control's text does not fit it, measured in the dialogs' font ("MS Shell Dlg" 8 at
// `dpi`, the size the system gives a dialog's font there), or "" when it fits: a static text
// broken into lines as the control breaks it must not need more height than the control has; a
// button's text on one line (beside its box for a check box or radio button) no more width.
std::string WhyCut(HWND control, HDC dc, int dpi) {
  const std::string text = StoredText(control);
  const std::string kind = ClassOf(control);
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  if (text.empty() || !(style & WS_VISIBLE)) return "";
  RECT client = {};
  GetClientRect(control, &client);
  if (lstrcmpiA(kind.c_str(), "Static") == 0) {
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT) return "";
    RECT needed = {0, 0, client.right, 0};
    DrawTextA(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    if (needed.bottom <= client.bottom) return "";
    return "needs " + std::to_string(needed.bottom) + " pixels of height, has " + std::to_string(client.bottom);
  }
  if (lstrcmpiA(kind.c_str(), "Button") == 0) {
    const LONG type = style & BS_TYPEMASK;
    const bool boxed = type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON ||
                       type == BS_RADIOBUTTON;
    RECT needed = {0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
    const int room = client.right - (boxed ? MulDiv(16, dpi, 96) : MulDiv(4, dpi, 96));
    if (needed.right <= room) return "";
    return "needs " + std::to_string(needed.right) + " pixels of width, has " + std::to_string(room);
  }
  return "";
}

}  // namespace

namespace {

// True when `control` is the one a word of a texts step names: its id, or the beginning of its text.
bool Names(const std::string& word, HWND control) {
  long id = 0;
  return (ParseInt(word, id) && id == GetDlgCtrlID(control)) || StoredText(control).rfind(word, 0) == 0;
}

// Measures every control of the current window: for each, why its text is cut ("" when it fits).
bool MeasureTexts(Run& run, std::vector<std::pair<HWND, std::string>>& cuts, int& dpi, std::string& error) {
  if (!run.Window || !IsWindow(run.Window)) return error = "no current window (use `window` first)", false;
  dpi = InstallerDpi();
  LOGFONTA description = {};
  description.lfHeight = -MulDiv(8, dpi, 72);
  description.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(description.lfFaceName, "MS Shell Dlg");
  HFONT font = CreateFontIndirectA(&description);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  for (HWND control : ChildWindows(run.Window)) cuts.emplace_back(control, WhyCut(control, dc, dpi));
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(font);
  return true;
}

std::string Describe(HWND control, const std::string& why) {
  return "\n  control " + std::to_string(GetDlgCtrlID(control)) + " \"" + Printable(StoredText(control)) + "\" " + why;
}

}  // namespace

// texts-fit [EXCEPT...]: every static text and button of the current window shows its whole
// text at the installer's DPI, except those named (by id, or by the beginning of their text):
// the ones `texts-cut` finds cut at 96 DPI.
bool DoTextsFit(Run& run, const Words& w, std::string& error) {
  std::vector<std::pair<HWND, std::string>> cuts;
  int dpi = 96;
  if (!MeasureTexts(run, cuts, dpi, error)) return false;
  std::string cut;
  for (const auto& [control, why] : cuts) {
    bool excepted = false;
    for (size_t i = 1; i < w.size() && !excepted; ++i) excepted = Names(w[i], control);
    if (!excepted && !why.empty()) cut += Describe(control, why);
  }
  if (!cut.empty()) return error = "texts cut at " + std::to_string(dpi) + " DPI:" + cut, false;
  return true;
}

// texts-cut NAME...: each named control's text (id, or the beginning of the text) is cut.
bool DoTextsCut(Run& run, const Words& w, std::string& error) {
  std::vector<std::pair<HWND, std::string>> cuts;
  int dpi = 96;
  if (!MeasureTexts(run, cuts, dpi, error)) return false;
  for (size_t i = 1; i < w.size(); ++i) {
    bool cut = false;
    for (const auto& [control, why] : cuts) cut = cut || (Names(w[i], control) && !why.empty());
    if (!cut) return error = "no text \"" + w[i] + "\" is cut at " + std::to_string(dpi) + " DPI", false;
  }
  return true;
}
