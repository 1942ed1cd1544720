/*
 * Starts a program without waiting for it and leaves its process handle with the caller.
 */
#include "setup/base/process.h"

int StartProgramByPath(const char* path, const char* commandLine, int showWindow, ScopedHandle& process) {
  char command[1024];
  lstrcpynA(command, commandLine, sizeof command);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // wShowWindow counts only with STARTF_USESHOWWINDOW, so a zero there without the flag does not
  // mean SW_HIDE.
  if (showWindow != SHOW_AS_PROGRAM_ASKS) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
  }
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(path, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) return 0;
  *process.Receive() = started.hProcess;
  // Closing this handle does not end the new thread.
  CloseHandle(started.hThread);
  return 1;
}
