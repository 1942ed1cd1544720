// The partner installers: started one after the other, each waited for to its end.
#pragma once
#include <windows.h>
#include "setup/offers/offers.h"

// Each installer's file, which lies in the installer's own folder, and its command line. The
// command line begins with the bare file name as the program's own name for itself; the file
// that runs is always the one in the installer's folder.
#define TOOLBAR_NT_PROGRAM "gtbxp.exe"
#define TOOLBAR_9X_PROGRAM "gtb9x.exe"
#define DESKTOP_SEARCH_PROGRAM "gds.exe"
#define TOOLBAR_NT_COMMAND TOOLBAR_NT_PROGRAM " /q /d"
#define TOOLBAR_9X_COMMAND TOOLBAR_9X_PROGRAM " /q /d"
#define DESKTOP_SEARCH_COMMAND DESKTOP_SEARCH_PROGRAM " -silent -bundle \"KVPA\""

// What became of one partner installer.
enum PartnerOutcome {
  PARTNER_INSTALLED,    // started, and it has ended
  PARTNER_NOT_STARTED,  // not there, not part of the medium, or not started: message shown
  PARTNER_FOREIGN,      // not the file the medium was made with: message 1071 shown, not started
};

// Starts the file `program` of the installer's own folder, by its full path, with `commandLine`,
// under the wait cursor, and waits without time limit (and without dispatching messages) until
// it ends: PARTNER_INSTALLED. Nothing is searched. Just before, the file is checked against the
// medium's manifest (and held with writes denied while it starts): one that the medium was made
// without counts as not there. When the file is not there or can't be started, the warning box
// with message `failureMessage` under the setup caption, PARTNER_NOT_STARTED; when it is not
// the medium's own file, message 1071 naming it, PARTNER_FOREIGN. The exit code is not looked at.
PartnerOutcome RunPartnerInstaller(const char* program, const char* commandLine, UINT failureMessage);

// What OfferStep does after an offer dialog answered `choice` (the OFFER_* bits, or the -1 of
// a dialog that could not be shown): runs the chosen installers and shows the closing notice.
// Returns OfferStep's result: OFFER_STEP_CANCELLED also when an installer is not the medium's
// own (the run ends; the Desktop Search installer is then not tried, no notice is shown).
OfferStepResult CarryOutOfferChoice(INT_PTR choice);
