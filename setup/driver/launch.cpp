// The last step of a run: the installed main program finishes the installation on its own.
#include "setup/setup_context.h"
#include "setup/driver/sequence.h"

#include <direct.h>
#include "setup/driver/handover.h"

// Starts KAVRIN32.EXE with " /install" + "R" or "S" and " /f:" + the quoted -argv0 text: first
// by its full quoted path, then by its bare name from the install folder (made current) or
// the search path. When neither starts, "Error running <path>" under the default caption.
void LaunchMainProgram() {
  const char letter = Setup.VolumeLabelMatch ? 'R' : 'S';
  // 17 fixed characters, InstallFolder (<= 248), the name (12), the letter, ArgvText (<= 259).
  char command[600];
  wsprintfA(command, "\"%s%s\" /install%c /f:\"%s\"", Setup.InstallFolder, SETUP_MAIN_PROGRAM,
            letter, Setup.ArgvText);
  _chdir(Setup.InstallFolderAsTyped);
  RemoveShellExtensionRegistrations();
  if (WinExec(command, SW_SHOW) > 31) return;

  wsprintfA(command, "%s /install%c /f:\"%s\"", SETUP_MAIN_PROGRAM, letter, Setup.ArgvText);
  if (WinExec(command, SW_SHOW) > 31) return;

  char text[300];
  wsprintfA(text, "Error running %s%s", Setup.InstallFolder, SETUP_MAIN_PROGRAM);
  MessageBoxA(nullptr, text, nullptr, MB_OK);
}
