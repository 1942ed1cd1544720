// The progress window: template 300 driven by its dialog procedure, the engine's two messages
// and the cancel question, with the message boxes recorded and answered by the test.
#include <gtest/gtest.h>

#include <windows.h>

#include "setup/controls/meter.h"
#include "setup/driver/progress_window.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"
#include "tests/win32/driver/test_support.h"

namespace {

// Each test gets its own dialog, sends it window messages directly and reads the outcome back from
// its controls and from the global Setup record. The fixture resets that record before creating
// the window, because the dialog procedure and the tests share it; a test sets BytesCopied before
// the message that uses it. SendMessageA returns only after the window has handled the message, so
// checks can follow at once. In the cancel test a BoxRecorder answers the questions, so nothing
// waits for a user.
const char kCancelQuestion[] = "Setup has not completed installing the software.\nAre you sure you want to cancel?";

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Setup = SetupContext{};
    ::Setup.Instance = GetModuleHandleA(nullptr);
    lstrcpyA(::Setup.Caption, "Kavrin Setup");
    // The template holds a control of this class, and a dialog with an unregistered control class
    // is not created.
    RegisterMeterClass(::Setup.Instance);
    window_ = CreateDialogParamA(::Setup.Instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, so the handle may be null.
    if (window_) DestroyWindow(window_);
  }
  LRESULT MeterPosition() const { return SendDlgItemMessageA(window_, IDC_PROGRESS_METER, MTR_GETPOS, 0, 0); }
  std::string NameLine() const {
    char text[300];
    GetDlgItemTextA(window_, IDC_PROGRESS_FILE, text, sizeof text);
    return text;
  }
  bool CancelEnabled() const { return IsWindowEnabled(GetDlgItem(window_, IDCANCEL)); }
  LRESULT Progress(WPARAM units) { return SendMessageA(window_, WM_SETUP_PROGRESS, units, 0); }
  HWND window_ = nullptr;
};

TEST_F(ProgressWindowTest, OpensHiddenCentredWithCaptionAndAFreshMeter) {
  EXPECT_FALSE(IsWindowVisible(window_));
  char caption[64];
  GetWindowTextA(window_, caption, sizeof caption);
  EXPECT_STREQ(caption, "Kavrin Setup");
  RECT frame;
  GetWindowRect(window_, &frame);
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
  char className[32];
  GetClassNameA(GetDlgItem(window_, IDC_PROGRESS_METER), className, sizeof className);
  EXPECT_EQ(lstrcmpiA(className, "Meter"), 0);
  EXPECT_EQ(SendDlgItemMessageA(window_, IDC_PROGRESS_METER, MTR_GETRANGE, 0, 0), 100);
  EXPECT_EQ(MeterPosition(), 50);
  char line[64];
  GetDlgItemTextA(window_, IDC_PROGRESS_TITLE, line, sizeof line);
  EXPECT_STREQ(line, "Installing");
}

TEST_F(ProgressWindowTest, ShowingClearsTheNameLineAndEnablesCancel) {
  ShowWindow(window_, SW_SHOW);
  SendMessageA(window_, WM_SETUP_SETFILE, 0, reinterpret_cast<LPARAM>("kavrin32.ex_"));
  EXPECT_EQ(NameLine(), "kavrin32.ex_");
  // Disabled here so that the last check proves that showing the window enables the button.
  EnableWindow(GetDlgItem(window_, IDCANCEL), FALSE);
  ShowWindow(window_, SW_HIDE);
  EXPECT_EQ(NameLine(), "kavrin32.ex_");  // hiding changes nothing
  ShowWindow(window_, SW_SHOW);
  EXPECT_EQ(NameLine(), "");
  EXPECT_TRUE(CancelEnabled());
}

// The bar shows the engine's units plus the loose-file bytes in units; the count is kept.
TEST_F(ProgressWindowTest, ProgressAddsCopiedBytesAndRemembersTheUnits) {
  SendDlgItemMessageA(window_, IDC_PROGRESS_METER, MTR_SETRANGE, 1000, 0);
  ::Setup.BytesCopied = 30720;
  EXPECT_EQ(Progress(7), 0);
  // 30720 bytes count as 3 units of 10240, and 7 + 3 = 10.
  EXPECT_EQ(MeterPosition(), 10);
  EXPECT_EQ(::Setup.ArchiveProgressUnits, 7u);
  ::Setup.BytesCopied = 10239;
  EXPECT_EQ(Progress(3), 0);
  // 10239 bytes are one short of a unit and count as 0. The bar goes back from 10 to 3, so the
  // position is worked out afresh and not added to the last one.
  EXPECT_EQ(MeterPosition(), 3);
  EXPECT_EQ(::Setup.ArchiveProgressUnits, 3u);
}

TEST_F(ProgressWindowTest, CancelAsksAndOnlyYesCancels) {
  ShowWindow(window_, SW_SHOW);
  BoxRecorder boxes({IDNO, IDYES});
  // A notification other than a plain click of Cancel asks nothing.
  SendMessageA(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_SETFOCUS), 0);
  EXPECT_TRUE(boxes.boxes().empty());

  // A bare IDCANCEL has a zero high word, which is BN_CLICKED.
  SendMessageA(window_, WM_COMMAND, IDCANCEL, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, kCancelQuestion);
  EXPECT_EQ(boxes.boxes()[0].caption, "Kavrin Setup");
  EXPECT_EQ(boxes.boxes()[0].owner, window_);
  EXPECT_EQ(boxes.boxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(::Setup.CancelRequested, 0);
  EXPECT_TRUE(CancelEnabled());
  // After No the message still answers 0; after Yes both progress messages below answer 1, so the
  // first answer does not use up the request.
  EXPECT_EQ(Progress(1), 0);

  // The window's Close command arrives as IDCANCEL too.
  SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The close command may lead to a posted message, so the queue is emptied before the second
  // question is checked.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(::Setup.CancelRequested, 1);
  EXPECT_FALSE(CancelEnabled());
  EXPECT_EQ(Progress(2), 1);
  EXPECT_EQ(Progress(3), 1);
  EXPECT_TRUE(IsWindow(window_));  // the window stays until the sequence destroys it
}

}  // namespace
