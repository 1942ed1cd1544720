// The partner installers: started one after the other, each waited for to its end.
#pragma once
#include <windows.h>

// Command lines; they name no folder, so the system's program search finds the installers,
// first in the folder of the installer's own program file.
#define TOOLBAR_NT_COMMAND "gtbxp.exe /q /d"
#define TOOLBAR_9X_COMMAND "gtb9x.exe /q /d"
#define DESKTOP_SEARCH_COMMAND "gds.exe -silent -bundle \"KVPA\""

// Starts `commandLine` under the wait cursor and waits without time limit (and without
// dispatching messages) until it ends: TRUE. When it can't be started: the warning box with
// message `failureMessage` under the setup caption, FALSE. The exit code is not looked at.
BOOL RunPartnerInstaller(const char* commandLine, UINT failureMessage);

// What OfferStep does after an offer dialog answered `choice` (the OFFER_* bits, or the -1 of
// a dialog that could not be shown): runs the chosen installers and shows the closing notice.
// Returns OfferStep's result.
int CarryOutOfferChoice(INT_PTR choice);
