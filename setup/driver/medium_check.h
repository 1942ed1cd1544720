// setup.kv against the medium's manifest (setup/base/medium_manifest.h), checked when the
// folder dialog's OK is pressed, before anything is written.
#pragma once
#include <windows.h>

// 1: go on (setup.kv is the one SETUP.exe was shipped with, now held open with writes denied
// until the program ends; or the build carries no manifest). 0: refused, the dialog stays open
// ("setup.kv is missing": it cannot be read) or has been ended with FOLDER_NOT_INSTALLED (the run
// then shows 1006) after message 1071 naming setup.kv (it does not belong to this medium: there
// is nothing to retry).
int CheckMediumArchive(HWND dialog);
