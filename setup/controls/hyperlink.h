// Links in dialogs: a static text "label<address>" that shows the label underlined in blue,
// takes the keyboard focus and opens the address with the shell's "open" verb on a click, the
// space bar or Enter; to screen readers it is a link with the label as its name and "Jump" as
// its default action. Made by subclassing the control and its dialog; no window class is
// registered.
#pragma once
#include <windows.h>

// Window properties on a link control (the values are machine words).
#define HYPERLINK_OBJECT_PROPERTY "_HYPERLINK_OBJECT_PTR_"       // the control's HyperlinkInfo
#define HYPERLINK_MARK_PROPERTY "_HYPERLINK_"                    // 1: the parent looks for this mark
#define HYPERLINK_OLD_WNDPROC_PROPERTY "_HYPERLINK_OLD_WNDPROC"  // the control's earlier procedure

#define HYPERLINK_COLOR RGB(0, 0, 192)

// One per link, from MakeHyperlink to its control's WM_DESTROY.
struct HyperlinkInfo {
  int ControlId;         // the id given to MakeHyperlink
  char* Address;         // the text between the angle brackets (malloc), or null; owned
  HWND Parent;           // the dialog that holds the control
  HWND Control;          // the static control
  HFONT InitialFont;     // the control's font before it became a link; not owned
  HFONT UnderlinedFont;  // InitialFont with underlining, or null; owned
};

// The parent's window procedure before the first link of the run subclassed it; used for every
// parent, so all link parents must be dialogs of the one system dialog class. Set once. (One
// saved procedure for the whole program, and the wait cursor of the run's record while a link
// opens, are how the installer's links are made; the control is not meant for other programs.)
extern WNDPROC SavedParentProc;

// Turns control `id` of `parent` into a link; call from WM_INITDIALOG after the dialog's fonts
// are set. Teardown follows from WM_DESTROY. On failure the control stays a plain text.
void MakeHyperlink(HWND parent, int id);

// The procedure that every link's parent gets; it passes everything on to SavedParentProc.
LRESULT CALLBACK HyperlinkParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
