// The offer dialogs shown modally as OfferStep shows them, answered from a timer of the
// dialog's own thread; their pictures read back from the screen; the transparency mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "setup/setup_context.h"
#include "setup/offers/offer_dialogs.h"
#include "setup/offers/partner_installers.h"
#include "setup/resources/resource.h"
#include "tests/win32/offers/window_support.h"

namespace {

// What the timer does once the dialog is up; it records what it saw of the dialog's start.
struct Answer {
  std::function<void(HWND)> act;
  HWND dialog = nullptr;
  bool focusOnContinue = false;
  HFONT boldFont = nullptr;
  LONG boldWeight = 0;
};
Answer* Pending;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog || !Pending || Pending->dialog) return;
  KillTimer(nullptr, timer);
  Pending->dialog = dialog;
  Pending->focusOnContinue = GetFocus() == GetDlgItem(dialog, IDOK);
  int boldId = CurrentOffer.BoldControls[0];
  Pending->boldFont = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, boldId, WM_GETFONT, 0, 0));
  LOGFONTA font = {};
  GetObjectA(Pending->boldFont, sizeof font, &font);
  Pending->boldWeight = font.lfWeight;
  Pending->act(dialog);
}

// Shows the offer dialog as OfferStep does and answers it with `act`.
INT_PTR ShowOffer(BOOL withDesktopSearch, Answer& answer) {
  SelectOfferConfig(withDesktopSearch);
  Pending = &answer;
  SetTimer(nullptr, 0, 50, AnswerTimer);
  INT_PTR result =
      DialogBoxParamA(::Setup.Instance, MAKEINTRESOURCEA(CurrentOffer.DialogId), nullptr, OfferDialogProc, 0);
  Pending = nullptr;
  return result;
}

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

class OfferDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Setup.Instance = GetModuleHandleA(nullptr);
    ::Setup.CurrentCursor = LoadCursorA(nullptr, IDC_WAIT);
  }
};

TEST_F(OfferDialogs, ResultsOfTheChoices) {
  struct Case {
    const char* name;
    BOOL withDesktopSearch;
    std::vector<int> clicks;  // buttons clicked before the way out
    const char* way;          // "continue", "escape" or "close"
    INT_PTR expected;
  } cases[] = {
      {"500 as opened", FALSE, {}, "continue", 3},
      {"500 do not install", FALSE, {IDC_OFFER_SKIP_TOOLBAR}, "continue", 1},
      {"500 back to install", FALSE, {IDC_OFFER_SKIP_TOOLBAR, IDC_OFFER_INSTALL_TOOLBAR}, "continue", 3},
      {"502 as opened", TRUE, {}, "continue", 7},
      {"502 both cleared", TRUE, {IDC_OFFER_TOOLBAR_BOX, IDC_OFFER_SEARCH_BOX}, "continue", 1},
      {"502 only Desktop Search", TRUE, {IDC_OFFER_TOOLBAR_BOX}, "continue", 5},
      {"502 only the toolbar", TRUE, {IDC_OFFER_SEARCH_BOX}, "continue", 3},
      {"500 Escape", FALSE, {}, "escape", 0},
      {"502 Escape", TRUE, {}, "escape", 0},
      {"500 close box", FALSE, {}, "close", 0},
      {"502 close box", TRUE, {IDC_OFFER_SEARCH_BOX}, "close", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer;
    answer.act = [&c](HWND dialog) {
      for (int id : c.clicks) Click(dialog, id);
      std::string way = c.way;
      if (way == "continue") Click(dialog, IDOK);
      if (way == "escape") PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
      if (way == "close") PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    EXPECT_EQ(ShowOffer(c.withDesktopSearch, answer), c.expected);
    EXPECT_TRUE(answer.focusOnContinue);
    EXPECT_EQ(answer.boldWeight, FW_BOLD);
    EXPECT_EQ(GetObjectType(answer.boldFont), 0u) << "bold font left behind";
  }
}

TEST_F(OfferDialogs, ChoicesAsTheyOpen) {
  struct Case {
    BOOL withDesktopSearch;
    int id;
    UINT checked;
  } cases[] = {
      {FALSE, IDC_OFFER_INSTALL_TOOLBAR, BST_CHECKED},
      {FALSE, IDC_OFFER_SKIP_TOOLBAR, BST_UNCHECKED},
      {TRUE, IDC_OFFER_TOOLBAR_BOX, BST_CHECKED},
      {TRUE, IDC_OFFER_SEARCH_BOX, BST_CHECKED},
  };
  for (const Case& c : cases) {
    Answer answer;
    UINT seen = 99;
    answer.act = [&](HWND dialog) {
      seen = IsDlgButtonChecked(dialog, c.id);
      Click(dialog, IDOK);
    };
    ShowOffer(c.withDesktopSearch, answer);
    EXPECT_EQ(seen, c.checked) << c.id;
  }
}

// Closes every dialog of this thread (message boxes included) that comes up, counting them.
int BoxesClosed;
void CALLBACK CloseAnyDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  ++BoxesClosed;
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// The results that run no installer: a dialog that couldn't be shown (-1, which as bits would
// read as "Continue" with both partners), cancelling, and "Continue" with nothing chosen. None
// of them shows anything.
TEST_F(OfferDialogs, ChoicesThatInstallNothing) {
  struct Case {
    INT_PTR choice;
    int expected;
  } cases[] = {{-1, 1}, {0, 2}, {OFFER_CONTINUE, 1}};
  UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseAnyDialog);
  for (const Case& c : cases) {
    BoxesClosed = 0;
    EXPECT_EQ(CarryOutOfferChoice(c.choice), c.expected) << c.choice;
    Pump(200);
    EXPECT_EQ(BoxesClosed, 0) << c.choice;
  }
  KillTimer(nullptr, timer);
}

// ---- pictures ----

// The colour of the palette entry that the frame of the pictures is drawn in.
const COLORREF kFrameColour = RGB(112, 120, 136);

struct PictureCase {
  int id;
  int width, height;  // the picture's size in pixels
};

// Opens the offer dialog modelessly, paints it and reads it back.
class Pictures : public OfferDialogs {
 protected:
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
  }
  HWND Open(BOOL withDesktopSearch) {
    SelectOfferConfig(withDesktopSearch);
    dialog_ =
        CreateDialogParamA(::Setup.Instance, MAKEINTRESOURCEA(CurrentOffer.DialogId), nullptr, OfferDialogProc, 0);
    ShowWindow(dialog_, SW_SHOW);
    UpdateWindow(dialog_);
    Pump(300, dialog_);
    return dialog_;
  }
  HWND dialog_ = nullptr;
};

// The four corners are black in the picture and show the dialog's background; the frame shows
// its own colour; nothing of the placeholder's white frame is drawn.
void CheckPicture(HWND dialog, const ClientPixels& shot, const PictureCase& picture) {
  SCOPED_TRACE(picture.id);
  RECT control = RectInParent(GetDlgItem(dialog, picture.id));
  COLORREF background = shot.At(control.left - 3, (control.top + control.bottom) / 2);
  ASSERT_NE(background, CLR_INVALID);
  int right = control.left + std::min<int>(picture.width, control.right - control.left) - 1;
  int bottom = control.top + std::min<int>(picture.height, control.bottom - control.top) - 1;
  EXPECT_EQ(shot.At(control.left, control.top), background);
  EXPECT_EQ(shot.At(right, control.top), background);
  EXPECT_EQ(shot.At(control.left, bottom), background);
  EXPECT_EQ(shot.At(right, bottom), background);
  EXPECT_EQ(shot.At((control.left + right) / 2, control.top), kFrameColour);
  EXPECT_EQ(shot.At(control.left, (control.top + bottom) / 2), kFrameColour);
  // Where the control reaches beyond the picture, the dialog shows through.
  if (right < control.right - 1) {
    EXPECT_EQ(shot.At(control.right - 1, control.top + 10), background);
  }
  if (bottom < control.bottom - 1) {
    EXPECT_EQ(shot.At(control.left + 20, control.bottom - 1), background);
  }
}

// A placeholder smaller than its picture shows the picture up to its own edges only.
void CheckCutAtEdges(HWND dialog, const PictureCase& picture) {
  SCOPED_TRACE(picture.id);
  HWND control = GetDlgItem(dialog, picture.id);
  RECT rect = RectInParent(control);
  SetWindowPos(control, nullptr, 0, 0, picture.width - 40, picture.height - 10, SWP_NOMOVE | SWP_NOZORDER);
  InvalidateRect(dialog, nullptr, TRUE);
  Pump(300, dialog);
  ClientPixels shot(dialog);
  COLORREF background = shot.At(rect.left - 3, rect.top + 10);
  int cutRight = rect.left + picture.width - 40;   // first column beyond the control
  int cutBottom = rect.top + picture.height - 10;  // first row below it
  int pictureLeftInside = 0;
  for (int y = rect.top + 2; y < cutBottom; ++y) {
    EXPECT_EQ(shot.At(cutRight, y), background) << "row " << y;
    pictureLeftInside += shot.At(cutRight - 3, y) != background;
  }
  EXPECT_GT(pictureLeftInside, 0);
  for (int x = rect.left + 2; x < cutRight; x += 3) EXPECT_EQ(shot.At(x, cutBottom), background) << "column " << x;
}

TEST_F(Pictures, BlackCornersShowTheDialogAndPicturesAreCutAtTheControl) {
  HWND toolbar = Open(FALSE);
  CheckPicture(toolbar, ClientPixels(toolbar), {IDC_OFFER_PICTURE, 405, 60});
  CheckCutAtEdges(toolbar, {IDC_OFFER_PICTURE, 405, 60});
  DestroyWindow(toolbar);
  dialog_ = nullptr;
  HWND tools = Open(TRUE);
  ClientPixels shot(tools);
  CheckPicture(tools, shot, {IDC_OFFER_PICTURE, 355, 52});
  CheckPicture(tools, shot, {IDC_OFFER_SEARCH_PICTURE, 338, 48});
  CheckCutAtEdges(tools, {IDC_OFFER_SEARCH_PICTURE, 338, 48});
}

TEST(TransparencyMask, OnlyPureBlackIsTransparent) {
  const COLORREF colours[] = {RGB(0, 0, 0),       RGB(1, 0, 0),   RGB(0, 0, 1),
                              RGB(255, 255, 255), RGB(0, 0, 192), RGB(0, 0, 0)};
  const int count = 6;
  HDC screen = GetDC(nullptr);
  HBITMAP picture = CreateCompatibleBitmap(screen, count, 1);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(dc, picture);
  for (int x = 0; x < count; ++x) SetPixel(dc, x, 0, colours[x]);
  SelectObject(dc, previous);

  HBITMAP mask = MakeTransparencyMask(picture);
  ASSERT_NE(mask, nullptr);
  BITMAP size = {};
  GetObjectA(mask, sizeof size, &size);
  EXPECT_EQ(size.bmWidth, count);
  EXPECT_EQ(size.bmHeight, 1);
  EXPECT_EQ(size.bmBitsPixel, 1);
  previous = SelectObject(dc, mask);
  for (int x = 0; x < count; ++x) {
    EXPECT_EQ(GetPixel(dc, x, 0), colours[x] == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;
  }
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(mask);
  DeleteObject(picture);
  ReleaseDC(nullptr, screen);
}

}  // namespace
