// Looking at and driving the windows of other processes under Wine: top-level windows, their
// controls and texts, message boxes, clicks, dialog units and screenshots.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// One visible top-level window of another process.
struct TopWindow {
  HWND Handle;
  DWORD ProcessId;
  std::string ClassName;
  std::string Caption;
};

// Every visible top-level window not of this process, in Z order.
std::vector<TopWindow> ListTopWindows();

// The text of any window (WM_GETTEXT, which also works for edit fields of other processes).
std::string WindowText(HWND window);
// The text the system keeps for the window (InternalGetWindowText): read without a message, so
// also from a program that cannot answer; an edit field's typed text is not in it.
std::string StoredText(HWND window);
std::string ClassOf(HWND window);

// The direct children of a window, in tab (creation) order.
std::vector<HWND> ChildWindows(HWND parent);

// Children with the control id (as the 16-bit id a dialog template gives: -1 is 0xFFFF).
std::vector<HWND> ControlsWithId(HWND parent, int id);

// True for a message box: a dialog whose children are only its text (static 0xFFFF), its
// icon (static 1088) and buttons with the standard answer ids 1 to 11.
bool IsMessageBox(HWND window);

// The text of a message box: static 0xFFFF, else 100 (older Wine), else the first static with text.
std::string MessageBoxText(HWND box);

// The ids of the buttons a message box shows.
std::vector<int> MessageBoxButtons(HWND box);

// Clicks a button without waiting for what the click starts (a modal loop would block a
// plain SendMessage): BM_CLICK through SendMessageCallback.
void ClickButton(HWND button);

// A rectangle in dialog units converted to pixels for the dialog font "MS Shell Dlg" 8.
RECT DialogUnitsToPixels(int x, int y, int width, int height);

// The window's rectangle relative to the client area of `dialog`.
RECT RectInClient(HWND dialog, HWND window);

// Saves the screen area of `window` (the whole screen when null) as a 24-bit BMP file, after
// asking the window to repaint and giving it `settleMs` to do so (0: as it stands on the screen
// now, for a window whose program is too busy to repaint on request). False when the window
// has gone meanwhile.
bool SaveScreenshot(HWND window, const std::string& path, DWORD settleMs = 300);

// A one-line description of every visible top-level window and its controls, for failure reports.
std::string DescribeWindows();

// Makes a text printable on one line: line breaks and tabs as {n} and {t}.
std::string Printable(const std::string& text);
