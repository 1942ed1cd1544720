// Window inspection and input for the e2e driver. Everything here goes through messages and
// calls that Wine carries across processes: EnumWindows/EnumChildWindows, WM_GETTEXT with a
// timeout, GetWindowRect, GetWindowLong and BM_CLICK sent with SendMessageCallback.
#include "tests/e2e/driver/ui.h"

#include <fstream>

namespace {

constexpr UINT kTextTimeoutMs = 3000;

BOOL CALLBACK CollectTop(HWND window, LPARAM data) {
  auto* list = reinterpret_cast<std::vector<TopWindow>*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) return TRUE;
  list->push_back(TopWindow{window, pid, ClassOf(window), WindowText(window)});
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
  auto* pair = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(data);
  if (GetParent(window) == pair->first) pair->second->push_back(window);
  return TRUE;
}

INT_PTR CALLBACK RulerProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void CALLBACK IgnoreReply(HWND, UINT, ULONG_PTR, LRESULT) {}

// The dialog used as the ruler for dialog units: never shown, same font as the installer's.
HWND RulerDialog() {
  static HWND ruler = nullptr;
  if (ruler) return ruler;
  // DLGTEMPLATE, then menu, class and title (each an empty word), point size and face name.
  alignas(4) WORD buffer[64] = {};
  auto* header = reinterpret_cast<DLGTEMPLATE*>(buffer);
  header->style = WS_POPUP | DS_SETFONT;
  header->cx = 100;
  header->cy = 100;
  WORD* p = reinterpret_cast<WORD*>(header + 1);
  *p++ = 0;  // no menu
  *p++ = 0;  // standard dialog class
  *p++ = 0;  // no title
  *p++ = 8;  // point size
  for (const char* face = "MS Shell Dlg"; *face; ++face) *p++ = static_cast<WORD>(*face);
  *p++ = 0;
  ruler = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), header, nullptr, RulerProc, 0);
  return ruler;
}

}  // namespace

std::vector<TopWindow> ListTopWindows() {
  std::vector<TopWindow> list;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::string WindowText(HWND window) {
  char buffer[4096] = {};
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, &got))
    return std::string();
  return std::string(buffer, got < sizeof buffer ? got : sizeof buffer - 1);
}

std::string StoredText(HWND window) {
  wchar_t wide[4096] = {};
  int length = InternalGetWindowText(window, wide, sizeof wide / sizeof wide[0]);
  char buffer[4096 * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, wide, length, buffer, sizeof buffer - 1, nullptr, nullptr);
  return buffer;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> list;
  std::pair<HWND, std::vector<HWND>*> data{parent, &list};
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&data));
  return list;
}

std::vector<HWND> ControlsWithId(HWND parent, int id) {
  std::vector<HWND> found;
  for (HWND child : ChildWindows(parent))
    if ((GetDlgCtrlID(child) & 0xFFFF) == (id & 0xFFFF)) found.push_back(child);
  return found;
}

bool IsMessageBox(HWND window) {
  if (ClassOf(window) != "#32770") return false;
  bool hasText = false;
  for (HWND child : ChildWindows(window)) {
    int id = GetDlgCtrlID(child) & 0xFFFF;
    std::string kind = ClassOf(child);
    if (lstrcmpiA(kind.c_str(), "Static") == 0) {
      if (id == 0xFFFF || id == 100)
        hasText = true;
      else if (id != 1088)
        return false;
    } else if (lstrcmpiA(kind.c_str(), "Button") == 0) {
      if (id < IDOK || id > 11) return false;
    } else {
      return false;
    }
  }
  return hasText;
}

std::string MessageBoxText(HWND box) {
  for (int id : {0xFFFF, 100}) {
    for (HWND child : ControlsWithId(box, id))
      if (lstrcmpiA(ClassOf(child).c_str(), "Static") == 0) return WindowText(child);
  }
  for (HWND child : ChildWindows(box)) {
    if (lstrcmpiA(ClassOf(child).c_str(), "Static") != 0) continue;
    std::string text = WindowText(child);
    if (!text.empty()) return text;
  }
  return std::string();
}

std::vector<int> MessageBoxButtons(HWND box) {
  std::vector<int> ids;
  for (HWND child : ChildWindows(box))
    if (lstrcmpiA(ClassOf(child).c_str(), "Button") == 0) ids.push_back(GetDlgCtrlID(child));
  return ids;
}

void ClickButton(HWND button) { SendMessageCallbackA(button, BM_CLICK, 0, 0, IgnoreReply, 0); }

RECT DialogUnitsToPixels(int x, int y, int width, int height) {
  RECT rect{x, y, x + width, y + height};
  MapDialogRect(RulerDialog(), &rect);
  return rect;
}

RECT RectInClient(HWND dialog, HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool SaveScreenshot(HWND window, const std::string& path, DWORD settleMs) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (window) {
    if (settleMs > 0) {
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
      Sleep(settleMs);
    }
    if (!IsWindowVisible(window) || !GetWindowRect(window, &area)) return false;
  }
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up, as BMP files store rows
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(memory, old);
    DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + imageBytes;
    info.biSizeImage = imageBytes;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(static_cast<const char*>(bits), imageBytes);
    ok = ok && static_cast<bool>(out);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "{n}";
    else if (c == '\t')
      out += "{t}";
    else if (c == '\r')
      out += "{r}";
    else
      out += c;
  }
  return out;
}

std::string DescribeWindows() {
  std::string report;
  for (const TopWindow& top : ListTopWindows()) {
    RECT rect{};
    GetWindowRect(top.Handle, &rect);
    report += "  window pid " + std::to_string(top.ProcessId) + " class " + top.ClassName + " caption \"" +
              Printable(top.Caption) + "\" at " + std::to_string(rect.left) + "," + std::to_string(rect.top) +
              " size " + std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
              (IsMessageBox(top.Handle) ? " (message box)" : "") + "\n";
    for (HWND child : ChildWindows(top.Handle)) {
      report += "    control " + std::to_string(GetDlgCtrlID(child) & 0xFFFF) + " " + ClassOf(child) + " \"" +
                Printable(WindowText(child)) + "\"" + (IsWindowVisible(child) ? "" : " (hidden)") +
                (IsWindowEnabled(child) ? "" : " (disabled)") + "\n";
    }
  }
  return report.empty() ? "  (no visible windows)\n" : report;
}
