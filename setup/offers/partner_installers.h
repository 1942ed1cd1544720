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

// Starts the file `program` of the installer's own folder, by its full path, with `commandLine`,
// under the wait cursor, and waits without time limit (and without dispatching messages) until
// it ends: TRUE. Nothing is searched: when that file is not there or can't be started, the
// warning box with message `failureMessage` under the setup caption, FALSE. The exit code is
// not looked at.
BOOL RunPartnerInstaller(const char* program, const char* commandLine, UINT failureMessage);

// What OfferStep does after an offer dialog answered `choice` (the OFFER_* bits, or the -1 of
// a dialog that could not be shown): runs the chosen installers and shows the closing notice.
// Returns OfferStep's result.
OfferStepResult CarryOutOfferChoice(INT_PTR choice);
