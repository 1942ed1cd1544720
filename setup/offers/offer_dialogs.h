// The offer dialogs (500: the toolbar alone, 502: the toolbar and Desktop Search), the closing
// notices (600, 601) and the transparent pictures painted on the offers' placeholders.
#pragma once
#include <windows.h>

// Result bits of an offer dialog (EndDialog); cancelling gives 0.
#define OFFER_CONTINUE 1        // "Continue" was pressed
#define OFFER_TOOLBAR 2         // install Google Toolbar
#define OFFER_DESKTOP_SEARCH 4  // install Google Desktop Search

// A placeholder on which a picture is painted with pure black as the transparent colour.
struct BitmapControl {
  int ControlId;         // the placeholder control; 0 ends the list
  WORD BitmapId;         // the picture's bitmap resource
  HBITMAP Bitmap;        // loaded at dialog start-up, kept until the program ends
  HBITMAP Mask;          // its transparency mask (white where the picture is black), likewise
  WNDPROC PreviousProc;  // the placeholder's procedure before BitmapControlProc
};

// What the offer dialog decorates at start-up. Every list ends with a control id of 0.
struct OfferConfig {
  int DialogId;                   // 500 or 502; also the dialog template's resource id
  const int* BoldControls;        // labels and choices shown in bold
  const int* PreTickedButtons;    // buttons set to BST_CHECKED
  BitmapControl* BitmapControls;  // at most two placeholders with pictures
  const int* LinkControls;        // static texts turned into links
};

extern OfferConfig CurrentOffer;  // filled by SelectOfferConfig before the dialog is shown

// Fills CurrentOffer with the configuration of dialog 502 (withDesktopSearch) or 500.
void SelectOfferConfig(BOOL withDesktopSearch);

INT_PTR CALLBACK OfferDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ShowInfoDialog(int templateId);  // 600 or 601, modal, no owner
LRESULT CALLBACK BitmapControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// A new monochrome bitmap of the picture's size: 1 where the picture is pure black, else 0.
HBITMAP MakeTransparencyMask(HBITMAP picture);
