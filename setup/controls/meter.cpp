// The "Meter" control: a two-coloured bar with a percentage text that reads across the boundary.
// Range and position live in the window's extra memory, stored with 32 bits and read back as
// their low 16 bits, also for painting.
#include "setup/controls/meter.h"

#include <oleacc.h>
#include "setup/controls/accessible.h"

namespace {

constexpr int kRangeSlot = 0;     // byte offset of the range in the window's extra memory
constexpr int kPositionSlot = 4;  // byte offset of the position
constexpr int kExtraBytes = 8;    // the two 32-bit slots

// The low 16 bits of a slot, unsigned.
LRESULT ReadSlot(HWND meter, int slot) { return LOWORD(static_cast<DWORD>(GetWindowLongA(meter, slot))); }

// What a repaint draws depends on the range, the position and the width only through these two:
// the done part's right edge (0 .. p * width / r) and the percentage. A range of 0 is drawn as 0%.
struct MeterPicture {
  int DoneWidth;
  int Percentage;
};

MeterPicture PictureOf(int range, int position, int width) {
  if (range == 0) {
    range = 1;
    position = 0;
  }
  return MeterPicture{position * width / range, position * 100 / range};
}

// The picture of the values stored now, at the control's current width.
MeterPicture StoredPicture(HWND meter) {
  RECT client;
  GetClientRect(meter, &client);
  return PictureOf(static_cast<int>(ReadSlot(meter, kRangeSlot)), static_cast<int>(ReadSlot(meter, kPositionSlot)),
                   client.right);
}

// Stores a value in one slot and, when that changes the picture, repaints the control at once:
// the whole of it invalidated without erasing, then painted. A value that leaves the picture as
// it is repaints nothing: the window already shows what a repaint would draw (under Wine the
// invalidating and painting are requests to the server, and the engine moves the bar once per
// refill, mostly without a change). A part that something else invalidated is painted by
// WM_PAINT as always. A new percentage is also announced to screen readers.
LRESULT StoreAndRepaint(HWND meter, int slot, WPARAM value) {
  const MeterPicture before = StoredPicture(meter);
  SetWindowLongA(meter, slot, static_cast<LONG>(value));
  const MeterPicture after = StoredPicture(meter);
  if (after.Percentage != before.Percentage) NotifyValueChange(meter);
  if (after.DoneWidth == before.DoneWidth && after.Percentage == before.Percentage) return 0;
  InvalidateRect(meter, nullptr, FALSE);
  UpdateWindow(meter);
  return 0;
}

// The font of the percentage: at 96 DPI the device context's own (the control selects none);
// at any other DPI the dialog's font, which the system has sized for that DPI (the device
// context's default font keeps its 96-DPI size). Not owned.
HFONT LabelFont(HWND meter, HDC dc) {
  if (GetDeviceCaps(dc, LOGPIXELSY) == 96) return nullptr;
  HWND dialog = GetParent(meter);
  return dialog ? reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)) : nullptr;
}

// Paints the bar: the done part in the highlight colour with the percentage in the
// highlight-text colour, the rest in the swapped colours, the same text drawn twice, each time
// clipped to its part.
void PaintMeter(HWND meter) {
  const int range = static_cast<int>(SendMessageA(meter, MTR_GETRANGE, 0, 0));
  const int position = static_cast<int>(SendMessageA(meter, MTR_GETPOS, 0, 0));

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(meter, &paint);
  HFONT font = LabelFont(meter, dc);
  HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));

  RECT client;
  GetClientRect(meter, &client);
  const int width = client.right;
  const int height = client.bottom;
  const MeterPicture picture = PictureOf(range, position, width);
  char text[16];
  const int length = wsprintfA(text, "%d%%", picture.Percentage);
  RECT part = {0, 0, picture.DoneWidth, height};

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

  if (previousFont) SelectObject(dc, previousFont);
  EndPaint(meter, &paint);
}

// The accessible value: the percentage text the bar shows ("37%").
int PercentageText(HWND meter, char* text, int room) {
  if (room < 16) return 0;
  return wsprintfA(text, "%d%%", StoredPicture(meter).Percentage);
}

// To a screen reader the Meter is a progress bar whose value is its percentage.
const AccessibleTraits kMeterTraits = {ROLE_SYSTEM_PROGRESSBAR, nullptr, PercentageText, nullptr, nullptr};

LRESULT AnswerMeterObject(HWND meter, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (AnswerGetObject(meter, wParam, lParam, kMeterTraits, &result)) return result;
  return DefWindowProcA(meter, WM_GETOBJECT, wParam, lParam);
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
    case MTR_SETRANGE: return StoreAndRepaint(meter, kRangeSlot, wParam);
    case MTR_GETRANGE: return ReadSlot(meter, kRangeSlot);
    case MTR_SETPOS: return StoreAndRepaint(meter, kPositionSlot, wParam);
    case MTR_GETPOS: return ReadSlot(meter, kPositionSlot);
    case WM_CREATE:
      SendMessageA(meter, MTR_SETRANGE, 100, 0);
      SendMessageA(meter, MTR_SETPOS, 50, 0);
      return 0;
    case WM_PAINT: PaintMeter(meter); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_GETOBJECT: return AnswerMeterObject(meter, wParam, lParam);
    default: return DefWindowProcA(meter, message, wParam, lParam);
  }
}
