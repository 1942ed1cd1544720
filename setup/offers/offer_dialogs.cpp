// The offer dialogs and the closing notices. The offer dialog's start-up is driven by the lists
// of CurrentOffer: bold labels, pre-ticked choices, pictures and links.
#include "setup/offers/offer_dialogs.h"

#include "setup/controls/hyperlink.h"
#include "setup/base/paths.h"
#include "setup/base/scoped_win.h"
#include "setup/base/window_helpers.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

namespace {

const int kToolbarBold[] = {IDC_OFFER_FEATURES_TITLE, IDC_OFFER_INSTALL_TOOLBAR, 0};
const int kToolbarTicked[] = {IDC_OFFER_INSTALL_TOOLBAR, 0};
BitmapControl ToolbarBitmaps[] = {{IDC_OFFER_PICTURE, IDB_TOOLBAR_PICTURE, nullptr, nullptr, nullptr},
                                  {0, 0, nullptr, nullptr, nullptr}};
const int kToolbarLinks[] = {IDC_OFFER_TOOLBAR_TERMS, IDC_OFFER_TOOLBAR_PRIVACY, 0};

const int kToolsBold[] = {IDC_OFFER_SEARCH_BOX, IDC_OFFER_TOOLBAR_BOX, 0};
const int kToolsTicked[] = {IDC_OFFER_TOOLBAR_BOX, IDC_OFFER_SEARCH_BOX, 0};
BitmapControl ToolsBitmaps[] = {{IDC_OFFER_PICTURE, IDB_TOOLBAR_PICTURE_SMALL, nullptr, nullptr, nullptr},
                                {IDC_OFFER_SEARCH_PICTURE, IDB_DESKTOP_SEARCH_PICTURE, nullptr, nullptr, nullptr},
                                {0, 0, nullptr, nullptr, nullptr}};
const int kToolsLinks[] = {IDC_OFFER_TOOLBAR_TERMS, IDC_OFFER_TOOLBAR_PRIVACY, IDC_OFFER_SEARCH_TERMS,
                           IDC_OFFER_SEARCH_PRIVACY, 0};

// The fonts of the dialog being shown; both cleared when it is destroyed.
struct DialogFonts {
  HFONT Normal;  // the dialog's own font, from the first bold control that has one; not owned
  HFONT Bold;    // Normal with weight FW_BOLD; owned
};
DialogFonts Fonts;

// Gives every bold control the bold font, made from the first of them that has a font.
void ApplyBoldFonts(HWND dialog) {
  for (const int* id = CurrentOffer.BoldControls; *id; ++id) {
    HWND control = GetDlgItem(dialog, *id);
    if (!control) continue;
    if (!Fonts.Normal) {
      HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
      LOGFONTA description = {};
      if (font && GetObjectA(font, sizeof description, &description)) {
        Fonts.Normal = font;
        description.lfWeight = FW_BOLD;
        Fonts.Bold = CreateFontIndirectA(&description);
      }
    }
    if (Fonts.Bold) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(Fonts.Bold), FALSE);
  }
}

// Loads each picture with its mask and subclasses its placeholder. A picture is loaded once
// and kept until the program ends, also when the dialog is shown again.
void InstallBitmapControls(HWND dialog) {
  for (BitmapControl* entry = CurrentOffer.BitmapControls; entry->ControlId; ++entry) {
    if (!entry->Bitmap) {
      entry->Bitmap = LoadBitmapA(Setup.Instance, MAKEINTRESOURCEA(entry->BitmapId));
      if (entry->Bitmap) entry->Mask = MakeTransparencyMask(entry->Bitmap);
    }
    HWND control = GetDlgItem(dialog, entry->ControlId);
    if (!control) continue;
    entry->PreviousProc = GetWindowProc(control);
    SetWindowProc(control, BitmapControlProc);
  }
}

void HandleOfferInit(HWND dialog) {
  ApplyBoldFonts(dialog);
  for (const int* id = CurrentOffer.PreTickedButtons; *id; ++id) CheckDlgButton(dialog, *id, BST_CHECKED);
  InstallBitmapControls(dialog);
  for (const int* id = CurrentOffer.LinkControls; *id; ++id) MakeHyperlink(dialog, *id);
  CenterWindow(dialog);
  SetFocus(GetDlgItem(dialog, IDOK));
}

// The result bits of "Continue" from the dialog's choices.
INT_PTR ReadOfferChoice(HWND dialog) {
  INT_PTR result = OFFER_CONTINUE;
  if (CurrentOffer.DialogId == IDD_OFFER_TOOLBAR) {
    if (IsDlgButtonChecked(dialog, IDC_OFFER_INSTALL_TOOLBAR) == BST_CHECKED) result = OFFER_CONTINUE | OFFER_TOOLBAR;
  } else {
    if (IsDlgButtonChecked(dialog, IDC_OFFER_SEARCH_BOX) == BST_CHECKED) result |= OFFER_DESKTOP_SEARCH;
    if (IsDlgButtonChecked(dialog, IDC_OFFER_TOOLBAR_BOX) == BST_CHECKED) result |= OFFER_TOOLBAR;
  }
  return result;
}

void HandleOfferDestroy(HWND dialog) {
  if (Fonts.Normal) {
    for (const int* id = CurrentOffer.BoldControls; *id; ++id) {
      if (HWND control = GetDlgItem(dialog, *id)) {
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(Fonts.Normal), FALSE);
      }
    }
  }
  if (Fonts.Bold) DeleteObject(Fonts.Bold);
  Fonts = DialogFonts{};
}

// The entry of a placeholder among the first two of the current list, or null.
BitmapControl* FindBitmapControl(HWND control) {
  int id = GetWindowLongA(control, GWL_ID);
  for (int i = 0; i < 2 && CurrentOffer.BitmapControls[i].ControlId; ++i) {
    if (CurrentOffer.BitmapControls[i].ControlId == id) return &CurrentOffer.BitmapControls[i];
  }
  return nullptr;
}

// Draws a picture with its mask at the origin of `dc`: the mask (SRCAND) blackens the opaque
// area and keeps the background where the picture is black; the picture (SRCPAINT) then fills
// the blackened area.
void DrawMaskedPicture(HDC dc, HBITMAP picture, HBITMAP mask, int width, int height) {
  ScopedMemoryDc memory(dc);
  if (!memory.Get()) return;
  ScopedSelection maskSelection(memory.Get(), mask);
  BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCAND);
  ScopedSelection pictureSelection(memory.Get(), picture);
  BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCPAINT);
}

// A copy of `picture` stretched to width x height with a smooth stretch: HALFTONE where the
// system has it (NT), else COLORONCOLOR, which drops rows and columns without blending them.
HBITMAP StretchedPicture(HDC dc, HBITMAP picture, const BITMAP& size, int width, int height) {
  HBITMAP stretched = CreateCompatibleBitmap(dc, width, height);
  if (!stretched) return nullptr;
  ScopedMemoryDc source(dc);
  ScopedMemoryDc target(dc);
  if (source.Get() && target.Get()) {
    ScopedSelection sourceSelection(source.Get(), picture);
    ScopedSelection targetSelection(target.Get(), stretched);
    SetStretchBltMode(target.Get(), Setup.IsWindowsNT ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(target.Get(), 0, 0, nullptr);
    StretchBlt(target.Get(), 0, 0, width, height, source.Get(), 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
  }
  return stretched;
}

// Paints the picture into its placeholder; the control's own frame is never drawn. The pictures
// are drawn for 96 DPI: there each is painted at its own size from the control's origin and cut
// at the control's edges. At any other DPI the control (laid out in dialog units) has grown with
// the dialog's font, and the picture is stretched to fill it, its mask made anew from the
// stretched copy so that the blended edge pixels stay opaque.
void PaintBitmapControl(HWND control, const BitmapControl& entry) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control, &paint);
  BITMAP size = {};
  if (dc && entry.Bitmap && entry.Mask && GetObjectA(entry.Bitmap, sizeof size, &size)) {
    RECT frame;
    GetClientRect(control, &frame);
    if (GetDeviceCaps(dc, LOGPIXELSY) == 96 || frame.right <= 0 || frame.bottom <= 0) {
      DrawMaskedPicture(dc, entry.Bitmap, entry.Mask, size.bmWidth, size.bmHeight);
    } else {
      ScopedGdiObject stretched(StretchedPicture(dc, entry.Bitmap, size, frame.right, frame.bottom));
      HBITMAP picture = static_cast<HBITMAP>(stretched.Get());
      ScopedGdiObject mask(picture ? MakeTransparencyMask(picture) : nullptr);
      if (mask.Get()) DrawMaskedPicture(dc, picture, static_cast<HBITMAP>(mask.Get()), frame.right, frame.bottom);
    }
  }
  EndPaint(control, &paint);
}

// The notices' picture (a static control with SS_BITMAP, which sizes itself to its bitmap)
// stretched for the DPI, while a notice is shown; deleted with the notice.
HBITMAP NoticePicture;

// At any DPI but 96 the notice's picture, drawn for 96 DPI, is replaced by a copy stretched in
// proportion to the DPI, as the dialog around it has grown; the control takes the copy's size.
void ScaleNoticePicture(HWND dialog) {
  ScopedWindowDc dc(dialog);
  const int dpi = dc.Get() ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 96;
  if (dpi == 96) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) continue;
    HBITMAP picture = reinterpret_cast<HBITMAP>(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP size = {};
    if (!picture || NoticePicture || !GetObjectA(picture, sizeof size, &size)) continue;
    NoticePicture =
        StretchedPicture(dc.Get(), picture, size, MulDiv(size.bmWidth, dpi, 96), MulDiv(size.bmHeight, dpi, 96));
    if (NoticePicture) SendMessageA(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(NoticePicture));
  }
}

void ReleaseNoticePicture() {
  if (NoticePicture) DeleteObject(NoticePicture);
  NoticePicture = nullptr;
}

}  // namespace

OfferConfig CurrentOffer = {IDD_OFFER_TOOLBAR, kToolbarBold, kToolbarTicked, ToolbarBitmaps, kToolbarLinks};

void SelectOfferConfig(BOOL withDesktopSearch) {
  if (withDesktopSearch) {
    CurrentOffer = OfferConfig{IDD_OFFER_TOOLS, kToolsBold, kToolsTicked, ToolsBitmaps, kToolsLinks};
  } else {
    CurrentOffer = OfferConfig{IDD_OFFER_TOOLBAR, kToolbarBold, kToolbarTicked, ToolbarBitmaps, kToolbarLinks};
  }
}

// Ends with the OFFER_* bits of "Continue", or with 0 on Escape and the close box. WM_COMMAND
// is matched on the whole wParam: a link's click (STN_CLICKED is 0) arrives as its own id.
INT_PTR CALLBACK OfferDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: HandleOfferInit(dialog); return FALSE;  // the focus stays on "Continue"
    case WM_COMMAND:
      if (wParam == IDOK) {
        EndDialog(dialog, ReadOfferChoice(dialog));
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: HandleOfferDestroy(dialog); return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ScaleNoticePicture(dialog);
      CenterWindow(dialog);
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: ReleaseNoticePicture(); return FALSE;
  }
  return FALSE;
}

void ShowInfoDialog(int templateId) {
  DialogBoxParamA(Setup.Instance, MAKEINTRESOURCEA(templateId), nullptr, InfoDialogProc, 0);
}

LRESULT CALLBACK BitmapControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  BitmapControl* entry = FindBitmapControl(control);
  if (!entry) return 0;
  switch (message) {
    case WM_PAINT: PaintBitmapControl(control, *entry); return 0;
    case WM_DESTROY: SetWindowProc(control, entry->PreviousProc); break;
  }
  return CallWindowProcA(entry->PreviousProc, control, message, wParam, lParam);
}

// The colour-to-monochrome copy turns the pixels of the source's background colour (black) into
// 1 and every other pixel into 0.
HBITMAP MakeTransparencyMask(HBITMAP picture) {
  BITMAP size = {};
  if (!GetObjectA(picture, sizeof size, &size)) return nullptr;
  HBITMAP mask = CreateBitmap(size.bmWidth, size.bmHeight, 1, 1, nullptr);
  if (!mask) return nullptr;
  ScopedMemoryDc pictureDc(nullptr);
  ScopedMemoryDc maskDc(nullptr);
  if (pictureDc.Get() && maskDc.Get()) {
    ScopedSelection pictureSelection(pictureDc.Get(), picture);
    ScopedSelection maskSelection(maskDc.Get(), mask);
    SetBkColor(pictureDc.Get(), RGB(0, 0, 0));
    BitBlt(maskDc.Get(), 0, 0, size.bmWidth, size.bmHeight, pictureDc.Get(), 0, 0, SRCCOPY);
  }
  return mask;
}
