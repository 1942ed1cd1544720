// Window helpers: centring on the primary display, the queue drain.
#include "setup/base/window_helpers.h"

void CenterPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight, int* x, int* y) {
  *x = (screenWidth - windowWidth) / 2;
  *y = (screenHeight - windowHeight) / 2;
}

void CenterWindow(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  int x, y;
  CenterPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), rect.right - rect.left,
                 rect.bottom - rect.top, &x, &y);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void DrainMessageQueue(QueueDrain drain) {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (drain == DRAIN_TRANSLATE_KEYS) TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
