// The Meter control: its stored values and what it paints, read back from its pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "setup/controls/meter.h"
#include "tests/win32/controls/accessible_reader.h"

namespace {

constexpr int kWidth = 200;  // outer size of the Meter; the thin border takes one pixel a side
constexpr int kHeight = 22;

// The colour of a pixel as a DIB section holds it (0x00RRGGBB) for a COLORREF (0x00BBGGRR).
DWORD DibColour(COLORREF colour) { return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour); }

// A 32-bit top-down picture of a width x height area.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;
  DWORD at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

// A memory DC that draws into a 32-bit top-down DIB the size of a window's client area.
class Canvas {
 public:
  explicit Canvas(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC windowDc = GetDC(window);
    bitmap_ = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    dc_ = CreateCompatibleDC(windowDc);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    ReleaseDC(window, windowDc);
  }
  ~Canvas() {
    SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  Picture Take() const {
    GdiFlush();
    Picture picture;
    picture.width = width_;
    picture.height = height_;
    picture.pixels.assign(bits_, bits_ + width_ * height_);
    return picture;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  DWORD* bits_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

// Copies the client area of `window` as it is on its surface now (no message is pumped).
Picture CaptureClient(HWND window) {
  Canvas canvas(window);
  HDC windowDc = GetDC(window);
  RECT client;
  GetClientRect(window, &client);
  BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
  ReleaseDC(window, windowDc);
  return canvas.Take();
}

// What a bar of the given size must look like: the done part [0, done) in the highlight colour,
// the rest in the highlight-text colour, and `label` centred in the font of a fresh window DC,
// in the opposite colour of the part it falls into. Drawn with plain fills and transparent text.
Picture ExpectedBar(HWND meter, int done, const char* label) {
  Canvas canvas(meter);
  HDC dc = canvas.dc();
  HDC windowDc = GetDC(meter);
  SelectObject(dc, GetCurrentObject(windowDc, OBJ_FONT));
  ReleaseDC(meter, windowDc);
  RECT client;
  GetClientRect(meter, &client);

  SIZE letter;
  GetTextExtentPoint32A(dc, "X", 1, &letter);
  const int x = client.right / 2;
  const int y = (client.bottom - letter.cy) / 2;
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  struct Part {
    RECT area;
    COLORREF fill, ink;
  } parts[2] = {{{0, 0, done, client.bottom}, highlight, highlightText},
                {{done, 0, client.right, client.bottom}, highlightText, highlight}};
  for (const Part& part : parts) {
    if (part.area.left >= part.area.right) continue;
    HBRUSH brush = CreateSolidBrush(part.fill);
    FillRect(dc, &part.area, brush);
    DeleteObject(brush);
    SetTextColor(dc, part.ink);
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &part.area, label, lstrlenA(label), nullptr);
  }
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  return canvas.Take();
}

int DifferingPixels(const Picture& a, const Picture& b) {
  int differing = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    differing += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  }
  return differing;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

class MeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMeterClass(GetModuleHandleA(nullptr));
    host_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 40, 40, kWidth + 20, kHeight + 20, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
    // "meter" as the dialog template writes it: class names match without regard to case.
    meter_ = CreateWindowExA(0, "meter", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, kWidth, kHeight, host_,
                             reinterpret_cast<HMENU>(100), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(meter_, nullptr);
    UpdateWindow(host_);
    PumpMessages();
  }
  void TearDown() override {
    if (host_) DestroyWindow(host_);
  }
  int ClientWidth() const {
    RECT client;
    GetClientRect(meter_, &client);
    return client.right;
  }
  HWND host_ = nullptr;
  HWND meter_ = nullptr;
};

TEST_F(MeterTest, ClassIsRegisteredAsTheDialogsExpect) {
  WNDCLASSA meterClass;
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "Meter", &meterClass));
  EXPECT_EQ(meterClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(meterClass.cbWndExtra, 8);
  EXPECT_EQ(meterClass.cbClsExtra, 0);
  EXPECT_EQ(meterClass.hCursor, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(meterClass.hbrBackground, nullptr);
  EXPECT_EQ(SendMessageA(meter_, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// Each case sets (or leaves) range and position, then reads them back and checks the pixels
// painted by the set messages themselves (nothing is pumped in between): the done part in the
// highlight colour exactly up to p * width / r, the rest in the highlight-text colour, the label.
TEST_F(MeterTest, ValuesAndPainting) {
  const int width = ClientWidth();
  struct Case {
    const char* what;
    bool set;               // false: the fresh control as WM_CREATE left it
    DWORD range, position;  // sent when `set`
    LRESULT readRange, readPosition;
    int done;  // expected right edge of the done part
    const char* label;
  } cases[] = {
      {"fresh", false, 0, 0, 100, 50, width / 2, "50%"},
      {"1 of 3", true, 3, 1, 3, 1, width / 3, "33%"},
      {"2 of 3", true, 3, 2, 3, 2, 2 * width / 3, "66%"},
      {"range 0", true, 0, 7, 0, 7, 0, "0%"},
      {"150 of 100", true, 100, 150, 100, 150, width, "150%"},
      {"low 16 bits", true, 70000, 70000, 4464, 4464, width, "100%"},
      {"0 of 100", true, 100, 0, 100, 0, 0, "0%"},
      {"full", true, 100, 100, 100, 100, width, "100%"},
  };
  const DWORD highlight = DibColour(GetSysColor(COLOR_HIGHLIGHT));
  const DWORD highlightText = DibColour(GetSysColor(COLOR_HIGHLIGHTTEXT));
  ASSERT_NE(highlight, highlightText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set) {
      SendMessageA(meter_, MTR_SETRANGE, c.range, 0);
      SendMessageA(meter_, MTR_SETPOS, c.position, 0);
    }
    EXPECT_EQ(SendMessageA(meter_, MTR_GETRANGE, 0, 0), c.readRange);
    EXPECT_EQ(SendMessageA(meter_, MTR_GETPOS, 0, 0), c.readPosition);

    Picture bar = CaptureClient(meter_);
    ASSERT_EQ(bar.width, width);
    const int done = c.done < width ? c.done : width;
    // Row 0 lies above the text: it shows the two parts alone.
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(bar.at(x, 0), x < done ? highlight : highlightText) << "column " << x;
    }
    Picture expected = ExpectedBar(meter_, done, c.label);
    EXPECT_EQ(DifferingPixels(bar, expected), 0) << "pixels that differ from a bar labelled " << c.label;
  }
}

// The label is the truncated percentage: a bar showing 66% is not one showing 67%.
TEST_F(MeterTest, LabelIsCheckedByItsPixels) {
  SendMessageA(meter_, MTR_SETRANGE, 3, 0);
  SendMessageA(meter_, MTR_SETPOS, 2, 0);
  Picture bar = CaptureClient(meter_);
  Picture wrong = ExpectedBar(meter_, 2 * ClientWidth() / 3, "67%");
  EXPECT_GT(DifferingPixels(bar, wrong), 0);
}

// ---- what a screen reader finds ----

// The Meter's role and value as a client reads them through oleacc, after the set messages.
TEST_F(MeterTest, ScreenReadersFindAProgressBarWithThePercentageShown) {
  struct Case {
    DWORD range, position;
    const char* value;
  } cases[] = {{100, 37, "37%"}, {3, 2, "66%"}, {0, 7, "0%"}, {100, 150, "150%"}, {70000, 70000, "100%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SendMessageA(meter_, MTR_SETRANGE, c.range, 0);
    SendMessageA(meter_, MTR_SETPOS, c.position, 0);
    const AccessibleProperties read = ReadAccessible(meter_);
    ASSERT_EQ(read.Found, S_OK);
    EXPECT_EQ(read.Role, ROLE_SYSTEM_PROGRESSBAR);
    EXPECT_EQ(read.Value, c.value);
    EXPECT_EQ(read.Width, ClientWidth());  // what the standard object answers stays
  }
}

std::vector<LONG> ValueChanges;  // the object ids of the Meter's value-change events, in order
HWND WatchedMeter;

void CALLBACK RecordValueChange(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (event == EVENT_OBJECT_VALUECHANGE && window == WatchedMeter && child == CHILDID_SELF) {
    ValueChanges.push_back(object);
  }
}

// A set message that changes the percentage raises a value-change event for the Meter's client
// area; one that leaves the percentage as it is raises none.
TEST_F(MeterTest, NewPercentageIsAnnounced) {
  SendMessageA(meter_, MTR_SETRANGE, 1000, 0);
  SendMessageA(meter_, MTR_SETPOS, 0, 0);
  WatchedMeter = meter_;
  ValueChanges.clear();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, RecordValueChange,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  struct Step {
    DWORD position;
    std::vector<LONG> events;
  } steps[] = {{5, {}}, {9, {}}, {10, {OBJID_CLIENT}}, {15, {}}, {370, {OBJID_CLIENT}}, {370, {}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.position);
    ValueChanges.clear();
    SendMessageA(meter_, MTR_SETPOS, step.position, 0);
    PumpMessages();
    EXPECT_EQ(ValueChanges, step.events);
  }
  UnhookWinEvent(hook);
}

}  // namespace
