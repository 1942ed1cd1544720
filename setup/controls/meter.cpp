// The "Meter" control: a two-coloured bar with a percentage text that reads across the boundary.
// Range and position live in the window's extra memory, stored with 32 bits and read back as
// their low 16 bits, also for painting.
#include "setup/controls/meter.h"

namespace {

constexpr int kRangeSlot = 0;     // byte offset of the range in the window's extra memory
constexpr int kPositionSlot = 4;  // byte offset of the position
constexpr int kExtraBytes = 8;    // the two 32-bit slots

// Stores a value in one slot and repaints the whole control at once, changed or not.
LRESULT StoreAndRepaint(HWND meter, int slot, WPARAM value) {
  SetWindowLongA(meter, slot, static_cast<LONG>(value));
  InvalidateRect(meter, nullptr, FALSE);
  UpdateWindow(meter);
  return 0;
}

// The low 16 bits of a slot, unsigned.
LRESULT ReadSlot(HWND meter, int slot) {
  return LOWORD(static_cast<DWORD>(GetWindowLongA(meter, slot)));
}

// Paints the bar: the done part (0 .. p * width / r) in the highlight colour with the
// percentage in the highlight-text colour, the rest in the swapped colours, the same text
// drawn twice, each time clipped to its part. A range of 0 paints as 0%.
void PaintMeter(HWND meter) {
  int range = static_cast<int>(SendMessageA(meter, MTR_GETRANGE, 0, 0));
  int position = static_cast<int>(SendMessageA(meter, MTR_GETPOS, 0, 0));
  if (range == 0) {
    range = 1;
    position = 0;
  }
  char text[16];
  int length = wsprintfA(text, "%d%%", position * 100 / range);

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(meter, &paint);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));

  RECT client;
  GetClientRect(meter, &client);
  const int width = client.right;
  const int height = client.bottom;
  RECT part = {0, 0, position * width / range, height};

  SIZE letter;
  GetTextExtentPoint32A(dc, "X", 1, &letter);
  const int x = width / 2;
  const int y = (height - letter.cy) / 2;

  ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &part, text, length, nullptr);

  part.left = part.right;
  part.right = width;
  COLORREF previousText = SetTextColor(dc, GetBkColor(dc));
  SetBkColor(dc, previousText);
  ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &part, text, length, nullptr);

  EndPaint(meter, &paint);
}

}  // namespace

void RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass = {};
  meterClass.style = CS_HREDRAW | CS_VREDRAW;
  meterClass.lpfnWndProc = MeterWndProc;
  meterClass.cbClsExtra = 0;
  meterClass.cbWndExtra = kExtraBytes;
  meterClass.hInstance = instance;
  meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  meterClass.lpszClassName = "Meter";
  RegisterClassA(&meterClass);
}

LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MTR_SETRANGE:
      return StoreAndRepaint(meter, kRangeSlot, wParam);
    case MTR_GETRANGE:
      return ReadSlot(meter, kRangeSlot);
    case MTR_SETPOS:
      return StoreAndRepaint(meter, kPositionSlot, wParam);
    case MTR_GETPOS:
      return ReadSlot(meter, kPositionSlot);
    case WM_CREATE:
      SendMessageA(meter, MTR_SETRANGE, 100, 0);
      SendMessageA(meter, MTR_SETPOS, 50, 0);
      return 0;
    case WM_PAINT:
      PaintMeter(meter);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProcA(meter, message, wParam, lParam);
  }
}
