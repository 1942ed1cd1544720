// The last step of a run: the installed main program finishes the installation on its own.
#include "setup/setup_context.h"
#include "setup/driver/launch.h"
#include "setup/driver/sequence.h"

#include <direct.h>
#include "setup/base/paths.h"
#include "setup/base/process.h"
#include "setup/base/scoped_win.h"

namespace {

// Starts the install folder's main program by its full path with `commandLine`, shown as
// WinExec would show it, from the current folder: 1 when it started. WinExec has no
// application name: given only a command line that begins with the bare name, it would look
// for the program beside the installer, in the current folder and along the search path, and
// given the quoted full path instead it would change the command line the program sees.
// CreateProcessA with the path as the application name keeps both the command line and the
// current folder as they are and searches nothing.
int StartMainProgramByPath(const char* commandLine) {
  char program[MAX_PATH];
  if (!JoinPath(program, sizeof program, Setup.InstallFolder, SETUP_MAIN_PROGRAM)) return 0;
  ScopedHandle process;
  return StartProgramByPath(program, commandLine, SW_SHOW, process);
}

}  // namespace

// Starts KAVRIN32.EXE with " /install" + "R" or "S" and " /f:" + the quoted -argv0 text: first
// by its full quoted path, then once more with the command line that names it bare, still by
// the install folder's file. When neither starts, "Error running <path>" under the default
// caption.
void LaunchMainProgram() {
  const char letter = Setup.VolumeLabelMatch ? 'R' : 'S';
  // 17 fixed characters, InstallFolder (<= 248), the name (12), the letter, ArgvText (<= 259).
  char command[600];
  wsprintfA(command, "\"%s%s\" /install%c /f:\"%s\"", Setup.InstallFolder, SETUP_MAIN_PROGRAM, letter, Setup.ArgvText);
  _chdir(Setup.InstallFolderAsTyped);
  if (WinExec(command, SW_SHOW) > 31) return;

  wsprintfA(command, "%s /install%c /f:\"%s\"", SETUP_MAIN_PROGRAM, letter, Setup.ArgvText);
  if (StartMainProgramByPath(command)) return;

  char text[300];
  wsprintfA(text, "Error running %s%s", Setup.InstallFolder, SETUP_MAIN_PROGRAM);
  MessageBoxA(nullptr, text, nullptr, MB_OK);
}
