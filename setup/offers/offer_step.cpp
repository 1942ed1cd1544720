// The offer step of the setup sequence: eligibility, the offer dialog, the partner installers
// and the one closing notice.
#include "setup/offers/offers.h"

#include "setup/base/medium_manifest.h"
#include "setup/base/messages.h"
#include "setup/base/paths.h"
#include "setup/base/process.h"
#include "setup/base/scoped_win.h"
#include "setup/setup_context.h"
#include "setup/offers/eligibility.h"
#include "setup/offers/offer_dialogs.h"
#include "setup/offers/partner_installers.h"
#include "setup/resources/resource.h"

namespace {

// One closing notice for what was installed; a failure has been reported already.
void TellWhatWasInstalled(BOOL toolbarInstalled, BOOL desktopSearchInstalled) {
  if (toolbarInstalled && desktopSearchInstalled) {
    ShowInfoDialog(IDD_NOTICE_TOOLS);
  } else if (toolbarInstalled) {
    ShowMessage(nullptr, IDS_TOOLBAR_INSTALLED, MB_ICONINFORMATION);
  } else if (desktopSearchInstalled) {
    ShowInfoDialog(IDD_NOTICE_DESKTOP_SEARCH);
  }
}

// The full path of `program` in the installer's own folder into `path` (MAX_PATH bytes): 1, or
// 0 when the folder is unknown or the path does not fit. Never a bare name: CreateProcessA
// would look for that in the current folder, which is the install folder by now.
int PartnerInstallerPath(const char* program, char* path) {
  if (!Setup.SetupFolder[0]) return 0;
  return JoinPath(path, MAX_PATH, Setup.SetupFolder, program);
}

}  // namespace

PartnerOutcome RunPartnerInstaller(const char* program, const char* commandLine, UINT failureMessage) {
  HCURSOR previous = SetCursor(Setup.CurrentCursor);
  char path[MAX_PATH];
  // Held with writes denied until it has started: what runs is what was checked.
  ScopedFile checked;
  const MediumVerdict verdict = CheckMediumFile(Setup.SetupFolder, program, checked);
  if (verdict == MEDIUM_FILE_FOREIGN) {
    SetCursor(previous);
    ShowMessage(nullptr, IDS_MEDIUM_DAMAGED, MB_ICONERROR, program);
    return PARTNER_FOREIGN;
  }
  const bool startable = verdict == MEDIUM_NOT_STAMPED || verdict == MEDIUM_FILE_BELONGS;
  // Windows 98/Me's loader may not open a program that this process holds open with writes
  // denied; there the check stands alone (and no other account can swap the file meanwhile).
  if (!Setup.IsWindowsNT) checked.Close();
  ScopedHandle process;
  if (startable && PartnerInstallerPath(program, path) &&
      StartProgramByPath(path, commandLine, SHOW_AS_PROGRAM_ASKS, process)) {
    checked.Close();
    WaitForSingleObject(process.Get(), INFINITE);
    SetCursor(previous);
    return PARTNER_INSTALLED;
  }
  SetCursor(previous);
  const char* text = LoadMessage(failureMessage);
  const char* caption = LoadMessage(IDS_CAPTION);
  MessageBoxA(nullptr, text, caption, MB_ICONWARNING);
  return PARTNER_NOT_STARTED;
}

// DialogBoxParamA answers -1 when the dialog can't be shown; read as bits that would be
// "Continue" with both partners. It counts as no choice at all: nothing is installed and the
// installation goes on, as on a machine where nothing is offered.
OfferStepResult CarryOutOfferChoice(INT_PTR choice) {
  if (choice == -1) return OFFER_STEP_GO_ON;
  if (!(choice & OFFER_CONTINUE)) return OFFER_STEP_CANCELLED;
  PartnerOutcome toolbar = PARTNER_NOT_STARTED;
  PartnerOutcome desktopSearch = PARTNER_NOT_STARTED;
  if (choice & OFFER_TOOLBAR) {
    const char* program = Setup.IsWindowsNT ? TOOLBAR_NT_PROGRAM : TOOLBAR_9X_PROGRAM;
    const char* command = Setup.IsWindowsNT ? TOOLBAR_NT_COMMAND : TOOLBAR_9X_COMMAND;
    toolbar = RunPartnerInstaller(program, command, IDS_TOOLBAR_FAILED);
    if (toolbar == PARTNER_FOREIGN) return OFFER_STEP_CANCELLED;
  }
  if (choice & OFFER_DESKTOP_SEARCH) {
    desktopSearch = RunPartnerInstaller(DESKTOP_SEARCH_PROGRAM, DESKTOP_SEARCH_COMMAND, IDS_DESKTOP_SEARCH_FAILED);
    if (desktopSearch == PARTNER_FOREIGN) return OFFER_STEP_CANCELLED;
  }
  TellWhatWasInstalled(toolbar == PARTNER_INSTALLED, desktopSearch == PARTNER_INSTALLED);
  return OFFER_STEP_GO_ON;
}

OfferStepResult OfferStep() {
  if (!CheckToolbarEligibility(nullptr)) return OFFER_STEP_GO_ON;
  SelectOfferConfig(GDSCompatibilityCheck(nullptr) == 1);
  INT_PTR choice =
      DialogBoxParamA(Setup.Instance, MAKEINTRESOURCEA(CurrentOffer.DialogId), nullptr, OfferDialogProc, 0);
  return CarryOutOfferChoice(choice);
}
