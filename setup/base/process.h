// Starting another program: the main program at the end of a run, the partner installers.
#pragma once
#include <windows.h>

#include "setup/base/scoped_win.h"

// How StartProgramByPath shows the program's first window: as the program itself asks, or as
// ShowWindow's SW_ value given.
constexpr int SHOW_AS_PROGRAM_ASKS = -1;

// Starts the program at `path` (its full path, given as the application name, so that nothing
// is searched for and the command line is the program's as given) with `commandLine`, from the
// current folder and with this process's environment. A copy of the command line is handed on
// (CreateProcessA may write into it); one longer than 1023 characters is cut. 1 and `process`
// holding the new process, or 0 when it could not be started.
int StartProgramByPath(const char* path, const char* commandLine, int showWindow, ScopedHandle& process);
