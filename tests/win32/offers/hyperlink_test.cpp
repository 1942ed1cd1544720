// The link control in a dialog of its own (template 900) and in offer dialog 500: what it shows,
// where it sits, its keyboard and mouse handling, and that it leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "setup/controls/hyperlink.h"
#include "setup/setup_context.h"
#include "setup/offers/offer_dialogs.h"
#include "setup/resources/resource.h"
#include "tests/win32/controls/accessible_reader.h"
#include "tests/win32/offers/window_support.h"

namespace {

const int kLinkDialog = 900;

// What the test dialog does at start-up, and what it saw.
struct LinkDialogState {
  const char* texts[3];          // the texts of 901, 902 and 903 before they become links
  bool spy;                      // subclass 901 before it becomes a link, to watch its end
  std::vector<WPARAM> commands;  // every WM_COMMAND wParam the dialog's own procedure got
  // Seen by the spy at 901's WM_NCDESTROY, after the link has undone itself:
  int propertiesLeft = -1;       // window properties still on the control
  HFONT fontLeft = nullptr;      // the control's font
  WNDPROC parentProc = nullptr;  // the parent's window procedure
};
LinkDialogState* Current;
WNDPROC SpiedProc;

BOOL CALLBACK CountProperty(HWND, LPSTR, HANDLE, ULONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

LRESULT CALLBACK SpyProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY && Current) {
    Current->propertiesLeft = 0;
    EnumPropsExA(control, CountProperty, reinterpret_cast<LPARAM>(&Current->propertiesLeft));
    Current->fontLeft = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    Current->parentProc = reinterpret_cast<WNDPROC>(GetWindowLongA(GetParent(control), GWL_WNDPROC));
  }
  return CallWindowProcA(SpiedProc, control, message, wParam, lParam);
}

INT_PTR CALLBACK LinkDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      for (int i = 0; i < 3; ++i) SetDlgItemTextA(dialog, 901 + i, Current->texts[i]);
      if (Current->spy) {
        HWND control = GetDlgItem(dialog, 901);
        SpiedProc = reinterpret_cast<WNDPROC>(GetWindowLongA(control, GWL_WNDPROC));
        SetWindowLongA(control, GWL_WNDPROC, reinterpret_cast<LONG>(SpyProc));
      }
      for (int id = 901; id <= 903; ++id) MakeHyperlink(dialog, id);
      return TRUE;
    case WM_COMMAND: Current->commands.push_back(wParam); return TRUE;
  }
  return FALSE;
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Setup.Instance = GetModuleHandleA(nullptr);
    ::Setup.CurrentCursor = LoadCursorA(nullptr, IDC_WAIT);
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    Current = nullptr;
  }
  HWND Open(LinkDialogState& state) {
    Current = &state;
    dialog_ = CreateDialogParamA(::Setup.Instance, MAKEINTRESOURCEA(kLinkDialog), nullptr, LinkDialogProc, 0);
    ShowWindow(dialog_, SW_SHOW);
    UpdateWindow(dialog_);
    Pump(200, dialog_);
    return dialog_;
  }
  void Close() {
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  static HyperlinkInfo* Info(HWND dialog, int id) {
    return static_cast<HyperlinkInfo*>(GetPropA(GetDlgItem(dialog, id), HYPERLINK_OBJECT_PROPERTY));
  }
  static std::string Text(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  HWND dialog_ = nullptr;
};

TEST_F(Links, LabelAndAddressAreSplitAtTheLastOpeningBracket) {
  struct Case {
    const char* text;
    const char* label;
    const char* address;  // null: none
  } cases[] = {
      {"Terms of Use<http://www.kavrin.example/kvredir.cgi?GOTBTU>", "Terms of Use",
       "http://www.kavrin.example/kvredir.cgi?GOTBTU"},
      {"One<a>Two<b>tail", "One<a>Two", "b"},
      {"No<close", "No<close", nullptr},
      {"a>b<c", "a>b<c", nullptr},
      {"Plain", "Plain", nullptr},
      {"<x>", "", "x"},
  };
  for (const Case& c : cases) {
    LinkDialogState state = {{c.text, "Two<y>", "Three<z>"}, false, {}};
    HWND dialog = Open(state);
    EXPECT_EQ(Text(dialog, 901), c.label) << c.text;
    HyperlinkInfo* link = Info(dialog, 901);
    ASSERT_NE(link, nullptr) << c.text;
    if (c.address) {
      ASSERT_NE(link->Address, nullptr) << c.text;
      EXPECT_STREQ(link->Address, c.address);
    } else {
      EXPECT_EQ(link->Address, nullptr) << c.text;
    }
    // Even without an address the control is a link.
    HWND control = GetDlgItem(dialog, 901);
    EXPECT_EQ(GetPropA(control, HYPERLINK_MARK_PROPERTY), reinterpret_cast<HANDLE>(1));
    EXPECT_NE(GetPropA(control, HYPERLINK_OLD_WNDPROC_PROPERTY), nullptr);
    EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & (WS_TABSTOP | SS_NOTIFY), WS_TABSTOP | SS_NOTIFY);
    Close();
  }
}

// Width of a text in the control's own (underlined) font.
int TextWidth(HWND control) {
  char text[256] = {};
  GetWindowTextA(control, text, sizeof text);
  HDC dc = GetDC(control);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return size.cx;
}

TEST_F(Links, ControlTakesTheLabelsWidthAndKeepsItsAlignedEdge) {
  LinkDialogState state = {{"Left label<a>", "Right label<b>", "Centred label<c>"}, false, {}};
  HWND dialog = Open(state);
  for (int id = 901; id <= 903; ++id) {
    SCOPED_TRACE(id);
    HWND control = GetDlgItem(dialog, id);
    RECT before = DialogUnits(dialog, 10, 10 + (id - 901) * 15, 150, 8);
    RECT after = RectInParent(control);
    int width = TextWidth(control);
    ASSERT_GT(width, 20);
    EXPECT_EQ(after.right - after.left, width);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.bottom, before.bottom);
    if (id == 901) {
      EXPECT_EQ(after.left, before.left);
    } else if (id == 902) {
      EXPECT_EQ(after.right, before.right);
    } else {
      EXPECT_NEAR((after.left + after.right) / 2.0, (before.left + before.right) / 2.0, 1.0);
    }

    LOGFONTA font = {};
    LOGFONTA dialogFont = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)), sizeof dialogFont, &dialogFont);
    EXPECT_TRUE(font.lfUnderline);
    EXPECT_STREQ(font.lfFaceName, dialogFont.lfFaceName);
    EXPECT_EQ(font.lfHeight, dialogFont.lfHeight);
  }
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(dialog, GWL_WNDPROC)), HyperlinkParentProc);
}

TEST_F(Links, NothingIsLeftWhenTheDialogIsDestroyed) {
  LinkDialogState state = {{"Spied<a>", "Two<b>", "Three<c>"}, true, {}};
  HWND dialog = Open(state);
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  std::vector<HFONT> underlined;
  for (int id = 901; id <= 903; ++id) {
    ASSERT_NE(Info(dialog, id), nullptr);
    underlined.push_back(Info(dialog, id)->UnderlinedFont);
  }
  Close();
  EXPECT_EQ(state.propertiesLeft, 0);
  EXPECT_EQ(state.fontLeft, dialogFont);
  EXPECT_EQ(state.parentProc, SavedParentProc);
  for (HFONT font : underlined) EXPECT_EQ(GetObjectType(font), 0u) << "font not deleted";
}

// The focus rectangle: the changed pixels near the link lie on the text's rectangle grown by 1
// pixel left and right and 2 above and below; drawing it again (losing the focus) removes it.
TEST_F(Links, TabReachesTheLinkAndDrawsItsFocusRectangle) {
  LinkDialogState state = {{"Focus here<a>", "Second<b>", "Third<c>"}, false, {}};
  HWND dialog = Open(state);
  SetFocus(GetDlgItem(dialog, IDOK));
  Pump(100, dialog);
  HWND link = GetDlgItem(dialog, 901);
  ClientPixels before(dialog);
  DialogKey(dialog, WM_KEYDOWN, VK_TAB);
  ASSERT_EQ(GetFocus(), link);
  ClientPixels focused(dialog);

  RECT control = RectInParent(link);
  RECT expected = control;
  {
    HDC dc = GetDC(link);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(link, WM_GETFONT, 0, 0)));
    RECT text = {0, 0, 0, 0};
    DrawTextA(dc, "Focus here", -1, &text, DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(link, dc);
    expected = {control.left - 1, control.top - 2, control.left + text.right + 1, control.top + text.bottom + 2};
  }
  int onEdges[4] = {0, 0, 0, 0};  // top, bottom, left, right
  int elsewhere = 0;
  for (int y = expected.top - 4; y < expected.bottom + 4; ++y) {
    for (int x = expected.left - 4; x < expected.right + 4; ++x) {
      if (before.At(x, y) == focused.At(x, y)) continue;
      bool inside = x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom;
      if (inside && y == expected.top)
        ++onEdges[0];
      else if (inside && y == expected.bottom - 1)
        ++onEdges[1];
      else if (inside && x == expected.left)
        ++onEdges[2];
      else if (inside && x == expected.right - 1)
        ++onEdges[3];
      else
        ++elsewhere;
    }
  }
  EXPECT_EQ(elsewhere, 0);
  for (int edge : onEdges) EXPECT_GT(edge, 0);

  DialogKey(dialog, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 902));
  ClientPixels left(dialog);
  for (int y = expected.top; y < expected.bottom; ++y) {
    for (int x = expected.left; x < expected.right; ++x) ASSERT_EQ(left.At(x, y), before.At(x, y)) << x << "," << y;
  }
}

class OpenedLinks : public Links {
 protected:
  void SetUp() override {
    Links::SetUp();
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *strrchr(path, '\\') = '\0';
    recorder_ = std::string(path) + "\\offers_link_recorder.exe";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    log_ = std::string(temp) + "offers-links-" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log_.c_str());
    SetEnvironmentVariableA("OFFERS_LINK_LOG", log_.c_str());
  }
  void TearDown() override {
    Links::TearDown();
    DeleteFileA(log_.c_str());
  }
  std::string recorder_, log_;
};

TEST_F(OpenedLinks, SpaceEnterAndClicksOpenTheAddress) {
  std::string text = "Open me<" + recorder_ + ">";
  LinkDialogState state = {{text.c_str(), "No<address", "Third<c>"}, false, {}};
  HWND dialog = Open(state);
  HWND link = GetDlgItem(dialog, 901);
  SetFocus(link);

  DialogKey(dialog, WM_CHAR, ' ');
  std::vector<std::string> opened = WaitForLines(log_, 1, 10000);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("offers_link_recorder.exe"), std::string::npos) << opened[0];

  // Enter on a focused link opens it; the dialog's default button is not pressed.
  DialogKey(dialog, WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(WaitForLines(log_, 2, 10000).size(), 2u);
  EXPECT_TRUE(state.commands.empty());

  for (size_t click = 1; click <= 2; ++click) {
    state.commands.clear();
    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(state.commands, std::vector<WPARAM>{901});  // STN_CLICKED is 0
    EXPECT_EQ(WaitForLines(log_, 2 + click, 10000).size(), 2 + click);
  }

  // A link without an address reaches the dialog as a command too, and opens nothing.
  state.commands.clear();
  HWND plain = GetDlgItem(dialog, 902);
  SendMessageA(plain, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageA(plain, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(state.commands, std::vector<WPARAM>{902});
  EXPECT_EQ(WaitForLines(log_, 5, 1500).size(), 4u);
}

// What a screen reader finds in a link: the role link, the label as the name, "Jump" as the
// default action, which opens the address.
TEST_F(OpenedLinks, ScreenReadersFindALinkThatJumps) {
  std::string text = "Open me<" + recorder_ + ">";
  LinkDialogState state = {{text.c_str(), "Two<y>", "Three<z>"}, false, {}};
  HWND dialog = Open(state);
  const AccessibleProperties read = ReadAccessible(GetDlgItem(dialog, 901), true);
  ASSERT_EQ(read.Found, S_OK);
  EXPECT_EQ(read.Role, ROLE_SYSTEM_LINK);
  EXPECT_EQ(read.Name, "Open me");
  EXPECT_EQ(read.DefaultAction, "Jump");
  // The default action opens the address.
  EXPECT_EQ(WaitForLines(log_, 1, 10000).size(), 1u);
}

// ---- the links of offer dialog 500 ----

TEST_F(Links, OfferDialogLinksAreBlueUnderlinedLabelsInPlace) {
  SelectOfferConfig(FALSE);
  HWND dialog = CreateDialogParamA(::Setup.Instance, MAKEINTRESOURCEA(IDD_OFFER_TOOLBAR), nullptr, OfferDialogProc, 0);
  dialog_ = dialog;
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  Pump(300, dialog);

  struct Case {
    int id;
    const char* label;
    const char* address;
  } cases[] = {
      {IDC_OFFER_TOOLBAR_TERMS, "Terms of Use", SETUP_MAKER_SITE "/kvredir.cgi?GOTBTU"},
      {IDC_OFFER_TOOLBAR_PRIVACY, "Privacy Policy", SETUP_MAKER_SITE "/kvredir.cgi?GOTBPR"},
  };
  ClientPixels shot(dialog);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Text(dialog, c.id), c.label);
    ASSERT_NE(Info(dialog, c.id), nullptr);
    EXPECT_STREQ(Info(dialog, c.id)->Address, c.address);
    RECT rect = RectInParent(GetDlgItem(dialog, c.id));
    EXPECT_EQ(rect.right - rect.left, TextWidth(GetDlgItem(dialog, c.id)));
    // Text pixels in the link colour, and one row (the underline) in it almost all along.
    int blue = 0, bestRow = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      int row = 0;
      for (int x = rect.left; x < rect.right; ++x) row += shot.At(x, y) == HYPERLINK_COLOR;
      blue += row;
      if (row > bestRow) bestRow = row;
    }
    EXPECT_GT(blue, 0);
    EXPECT_GE(bestRow, (rect.right - rect.left) * 8 / 10);
  }
  // The right-aligned "Terms of Use" keeps its right edge, "Privacy Policy" its left edge.
  EXPECT_EQ(RectInParent(GetDlgItem(dialog, IDC_OFFER_TOOLBAR_TERMS)).right,
            DialogUnits(dialog, 102, 170, 44, 8).right);
  EXPECT_EQ(RectInParent(GetDlgItem(dialog, IDC_OFFER_TOOLBAR_PRIVACY)).left,
            DialogUnits(dialog, 150, 170, 44, 8).left);
  // Tab from "Continue" reaches the ticked radio button (checking one makes it a tab stop),
  // then the two links, then "Continue" again.
  SetFocus(GetDlgItem(dialog, IDOK));
  for (int id : {IDC_OFFER_INSTALL_TOOLBAR, IDC_OFFER_TOOLBAR_TERMS, IDC_OFFER_TOOLBAR_PRIVACY, IDOK}) {
    DialogKey(dialog, WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
}

}  // namespace
