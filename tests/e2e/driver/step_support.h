// What the step handlers share: waiting, numbers, files, times, registry keys, the
// installer's windows and the launch log; and the handlers themselves, one file per kind:
// fixture_steps.cpp (before the installer runs), user_steps.cpp (its windows),
// check_steps.cpp (what it left). steps.cpp maps the verbs to them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/steps.h"

using Words = std::vector<std::string>;

// Polls `ready` every 50 ms until it holds or the run's timeout passes.
template <typename Predicate>
bool WaitFor(const Run& run, Predicate ready) {
  DWORD start = GetTickCount();
  for (;;) {
    if (ready()) return true;
    if (GetTickCount() - start > run.TimeoutMs) return false;
    Sleep(50);
  }
}

// A decimal number, or hexadecimal after 0x (a leading zero does not make it octal).
bool ParseInt(const std::string& text, long& value);
// The text in double quotes, line breaks and tabs shown as {n} and {t}.
std::string Quote(const std::string& text);
// "error N" of the last failed call.
std::string LastErrorText();
bool SetupRunning(const Run& run);
// A window's text: asked for (WM_GETTEXT), or while the installer is frozen its stored text.
std::string ControlText(const Run& run, HWND window);

// Files.
void CreateFolders(const std::string& folder);  // every missing folder of a full path
void CreateParentFolders(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool LastWriteTime(const std::string& path, FILETIME& time);
void UnshareFile(const std::string& path);          // a private copy of a file shared with the template
void RemoveBeforeWriting(const std::string& path);  // unlinks a file about to be written anew

// Times: "YYYY-MM-DD hh:mm:ss" in UTC, or `same FILE` at words[at] (TimeArgument).
bool ParseTime(const std::string& text, FILETIME& time);
std::string FormatTime(const FILETIME& time);
bool TimeArgument(const Words& w, size_t at, FILETIME& time, std::string& error);

// Registry: "HKLM\Software\X" into root and subkey; "@" names the default value (null). The
// view is the driver's own, a 32-bit program's, for HKLM HKCU HKCR HKU, and the 64-bit one of a
// 64-bit Windows (KEY_WOW64_64KEY) for HKLM64 HKCU64 HKCR64 HKU64; the caller adds it to the
// access it asks for.
bool SplitKey(const std::string& text, HKEY& root, std::string& subkey, REGSAM& view);
const char* ValueName(const std::string& name);

// The installer's windows.
HWND FindTop(const std::string& caption, bool messageBox, int withControl);
HWND FindControl(const Run& run, long id, const std::string* text, std::string& error);
int AnswerId(const std::string& name);  // ok, cancel, ... yes, no or a number; 0 unknown
std::string ShotPath(const Run& run, const std::string& name);

// One record of the launch log the fixture programs append to.
struct Launch {
  std::string Program;      // its full path
  std::string CommandLine;  // the whole command line it was given
  std::string Folder;       // its current folder
};
std::vector<Launch> ReadLaunches(const Run& run);

// ---- fixture_steps.cpp ----
bool DoNothing(Run&, const Words&, std::string&);
bool DoTimeout(Run& run, const Words& w, std::string& error);
bool DoSleep(Run&, const Words& w, std::string& error);
bool DoRegSet(Run&, const Words& w, std::string& error);
bool DoVersion(Run&, const Words& w, std::string& error);
bool DoRegDel(Run&, const Words& w, std::string& error);
bool DoMkdir(Run&, const Words& w, std::string& error);
bool DoFile(Run&, const Words& w, std::string& error);
bool DoCopy(Run&, const Words& w, std::string& error);
bool DoHardLink(Run&, const Words& w, std::string& error);
bool DoDelete(Run&, const Words& w, std::string& error);
bool DoTime(Run&, const Words& w, std::string& error);
bool DoAttrib(Run&, const Words& w, std::string& error);
bool DoProfile(Run&, const Words& w, std::string& error);
bool DoHold(Run& run, const Words& w, std::string& error);
bool DoSpawn(Run& run, const Words& w, std::string& error);
bool DoEnv(Run&, const Words& w, std::string& error);
bool DoWaitExists(Run& run, const Words& w, std::string& error);
bool DoWaitKey(Run& run, const Words& w, std::string& error);
bool DoShortPath(Run& run, const Words& w, std::string& error);
bool DoSetup(Run& run, const Words& w, std::string&);
bool DoRun(Run& run, const Words& w, std::string& error);

// ---- user_steps.cpp ----
bool DoWindow(Run& run, const Words& w, std::string& error);
bool DoGone(Run& run, const Words&, std::string& error);
bool DoCaption(Run& run, const Words& w, std::string& error);
bool DoText(Run& run, const Words& w, std::string& error);
bool DoType(Run& run, const Words& w, std::string& error);
bool DoClick(Run& run, const Words& w, std::string& error);
bool DoEnabled(Run& run, const Words& w, std::string& error);
bool DoAbsent(Run& run, const Words& w, std::string& error);
bool DoMessageBox(Run& run, const Words& w, std::string& error);
bool DoMessageBoxShown(Run& run, const Words& w, std::string& error);
bool DoCentred(Run& run, const Words&, std::string& error);
bool DoClient(Run& run, const Words& w, std::string& error);
bool DoStyle(Run& run, const Words& w, std::string& error);
bool DoControl(Run& run, const Words& w, std::string& error);
bool DoScreenshot(Run& run, const Words& w, std::string& error);
bool DoFreeze(Run& run, const Words&, std::string& error);
bool DoThaw(Run& run, const Words&, std::string& error);
bool DoMeter(Run& run, const Words& w, std::string& error);
// look_steps.cpp: pictures, the Meter's fill, accessible properties.
bool DoPicture(Run& run, const Words& w, std::string& error);
bool DoMeterFill(Run& run, const Words& w, std::string& error);
bool DoAccessible(Run& run, const Words& w, std::string& error);
bool DoTextsFit(Run& run, const Words& w, std::string& error);
bool DoTextsCut(Run& run, const Words& w, std::string& error);
bool DoScreen(Run& run, const Words& w, std::string& error);
bool DoAutopilot(Run& run, const Words& w, std::string& error);
bool DoWatch(Run& run, const Words&, std::string& error);
bool DoExit(Run& run, const Words& w, std::string& error);

// ---- check_steps.cpp ----
bool DoExpectFile(Run&, const Words& w, std::string& error);
bool DoExpectSame(Run&, const Words& w, std::string& error);
bool DoExpectMissing(Run&, const Words& w, std::string& error);
bool DoExpectExists(Run&, const Words& w, std::string& error);
bool DoExpectTime(Run&, const Words& w, std::string& error);
bool DoExpectReg(Run&, const Words& w, std::string& error);
bool DoExpectNoReg(Run&, const Words& w, std::string& error);
bool DoLaunched(Run& run, const Words& w, std::string& error);
bool DoLaunchCount(Run& run, const Words& w, std::string& error);
