// Helpers of the offer window tests: pumping messages, reading pixels back from windows, the
// file that the link recorder appends to.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

// Dispatches this thread's messages for `ms` milliseconds (through IsDialogMessage for `dialog`).
inline void Pump(DWORD ms, HWND dialog = nullptr) {
  DWORD end = GetTickCount() + ms;
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (dialog && IsDialogMessageA(dialog, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(10);
  } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

// Feeds one keyboard message to the dialog manager as if it came from the queue.
inline void DialogKey(HWND dialog, UINT message, WPARAM key) {
  MSG msg = {};
  msg.hwnd = GetFocus();
  msg.message = message;
  msg.wParam = key;
  msg.lParam = 1;
  if (!IsDialogMessageA(dialog, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The client area of a window as it shows on the screen, read back pixel by pixel.
class ClientPixels {
 public:
  explicit ClientPixels(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    pixels_.assign(static_cast<size_t>(width_) * height_, 0);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width_, height_, dc, 0, 0, SRCCOPY);
    GdiFlush();
    memcpy(pixels_.data(), bits, pixels_.size() * 4);
    SelectObject(memory, previous);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(window, dc);
  }
  // The colour at client coordinates x, y; CLR_INVALID outside.
  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    DWORD bgr = pixels_[static_cast<size_t>(y) * width_ + x];
    return RGB((bgr >> 16) & 0xff, (bgr >> 8) & 0xff, bgr & 0xff);
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<DWORD> pixels_;
};

// A control's rectangle in its parent's client coordinates.
inline RECT RectInParent(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A template rectangle in dialog units, in pixels of `dialog`. The dialog manager converts the
// position and the size each on its own, so the right edge is left + width in pixels.
inline RECT DialogUnits(HWND dialog, int x, int y, int width, int height) {
  RECT position = {x, y, width, height};
  MapDialogRect(dialog, &position);
  return RECT{position.left, position.top, position.left + position.right, position.top + position.bottom};
}

// Lines of a text file (CR LF or LF), none when it is missing.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lines;
  std::string text;
  char piece[1024];
  DWORD got = 0;
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got) text.append(piece, got);
  CloseHandle(file);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Waits up to `ms` for the file to hold `count` lines; returns the lines it holds then.
inline std::vector<std::string> WaitForLines(const std::string& path, size_t count, DWORD ms) {
  DWORD end = GetTickCount() + ms;
  std::vector<std::string> lines = ReadLines(path);
  while (lines.size() < count && static_cast<LONG>(GetTickCount() - end) < 0) {
    Pump(50);
    lines = ReadLines(path);
  }
  return lines;
}
