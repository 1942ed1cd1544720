// The scenario steps: the verbs, how many words each takes, and the handler that runs it
// (fixture_steps.cpp, user_steps.cpp, check_steps.cpp).
#include "tests/e2e/driver/steps.h"

#include "tests/e2e/driver/script.h"
#include "tests/e2e/driver/step_support.h"

namespace {

using Handler = bool (*)(Run&, const Words&, std::string&);

struct Verb {
  const char* Name;
  size_t MinArgs, MaxArgs;  // words after the verb
  Handler Do;
  const char* Usage;
};

constexpr size_t kMany = 99;

const Verb kVerbs[] = {
    // fixtures
    {"label", 1, 1, DoNothing, "label TEXT            volume label of C: (set by the wrapper before Wine starts)"},
    {"serial", 1, 1, DoNothing, "serial HEX            volume serial of C: (wrapper)"},
    {"fails-with", 1, 1, DoNothing,
     "fails-with TEXT       the harness's self-test: the scenario must fail so (wrapper)"},
    {"medium", 1, 1, DoNothing, "medium NAME           the medium copied to {medium} (wrapper; default: default)"},
    {"version", 1, 1, DoVersion, "version win98|winme|nt40|win2k|winxp|win7   Windows version shown to SETUP.exe"},
    {"regset", 4, 4, DoRegSet, "regset KEY NAME sz|expand|dword DATA   (NAME @ = default value)"},
    {"regdel", 1, 2, DoRegDel, "regdel KEY [NAME]     a value, or the whole key tree"},
    {"mkdir", 1, 1, DoMkdir, "mkdir PATH"},
    {"file", 2, 2, DoFile, "file PATH TEXT        writes exactly TEXT"},
    {"copy", 2, 2, DoCopy, "copy SOURCE TARGET"},
    {"hardlink", 2, 2, DoHardLink, "hardlink PATH EXISTING   PATH another name of the file EXISTING"},
    {"delete", 1, 1, DoDelete, "delete PATH           a file or an empty folder"},
    {"time", 2, 3, DoTime, "time PATH \"YYYY-MM-DD hh:mm:ss\" | time PATH same OTHER   last-write time (UTC)"},
    {"attrib", 2, 4, DoAttrib, "attrib PATH readonly|hidden|system|normal..."},
    {"profile", 4, 4, DoProfile, "profile FILE|win.ini SECTION KEY VALUE"},
    {"hold", 1, 2, DoHold, "hold PATH [read]      keeps the file open (share mode 0 or read) until the end"},
    {"spawn", 1, 2, DoSpawn, "spawn PROGRAM [ARGS]  runs beside the installer until the end"},
    {"env", 2, 2, DoEnv,
     "env NAME VALUE        an environment variable for the programs started later (%NAME% expanded)"},
    {"wait-exists", 1, 1, DoWaitExists, "wait-exists PATH      waits until the file, folder or drive is there"},
    {"wait-key", 1, 1, DoWaitKey, "wait-key KEY          waits until the registry key is there"},
    {"shortpath", 2, 2, DoShortPath, "shortpath $NAME PATH  {$NAME} = the short (8.3) form of PATH"},
    {"setup", 1, 1, DoSetup, "setup PATH            the program `run` starts (default {medium}\\SETUP.exe)"},
    {"timeout", 1, 1, DoTimeout, "timeout SECONDS       how long later steps wait (default 20)"},
    {"sleep", 1, 1, DoSleep, "sleep MS"},
    {"run", 0, 1, DoRun, "run [TAIL]            starts the installer: quoted path, blank, TAIL"},
    // the user
    {"window", 1, 2, DoWindow,
     "window CAPTION [CONTROL]   waits for a window; it becomes current (message boxes never do)"},
    {"gone", 0, 0, DoGone, "gone                  waits until the current window closes"},
    {"caption", 1, 1, DoCaption, "caption TEXT"},
    {"text", 2, 2, DoText, "text ID TEXT          a control's whole text (waited for)"},
    {"control", 7, kMany, DoControl, "control ID CLASS TEXT X Y W H [STYLE...]   in dialog units"},
    {"style", 2, kMany, DoStyle,
     "style ID|dialog STYLE...   visible child popup caption sysmenu modalframe border tabstop group disabled "
     "autohscroll oemconvert push defpush left icon"},
    {"client", 2, 2, DoClient, "client W H            client area in dialog units"},
    {"centred", 0, 0, DoCentred, "centred               the window stands where CenterWindow puts it"},
    {"enabled", 2, 2, DoEnabled, "enabled ID yes|no     (waited for)"},
    {"absent", 1, 1, DoAbsent, "absent ID             no such control"},
    {"type", 2, 2, DoType, "type ID TEXT          sets a field's text"},
    {"click", 1, 1, DoClick, "click ID              presses a button (does not wait)"},
    {"msgbox", 3, kMany, DoMessageBox, "msgbox CAPTION TEXT ANSWER [BUTTON...]   ok cancel abort retry ignore yes no"},
    {"msgbox-shown", 2, 2, DoMessageBoxShown,
     "msgbox-shown CAPTION TEXT   waits for the message box and leaves it open"},
    {"freeze", 0, 0, DoFreeze,
     "freeze                suspends the installer (steps that send it no message only) until thaw"},
    {"thaw", 0, 0, DoThaw, "thaw                  lets a frozen installer go on"},
    {"meter", 2, 2, DoMeter, "meter ID PERCENT      waits until the Meter shows at least PERCENT % of its range"},
    {"picture", 2, 2, DoPicture,
     "picture ID fills|WxH  the picture fills placeholder ID, or is drawn at its own size W x H, cut by it"},
    {"meter-fill", 1, 1, DoMeterFill, "meter-fill ID         the Meter's done part matches its value; its text is not cut"},
    {"texts-fit", 0, kMany, DoTextsFit,
     "texts-fit [EXCEPT...] every text of the window fits its control at the installer's DPI (EXCEPT: id or text)"},
    {"texts-cut", 1, kMany, DoTextsCut, "texts-cut NAME...     each named text (id or text) is cut at the installer's DPI"},
    {"accessible", 3, 3, DoAccessible,
     "accessible ID role|name|value|action TEXT   what a screen reader reads (value shown: the Meter's percentage)"},
    {"screenshot", 1, 1, DoScreenshot, "screenshot NAME       the current window, {out}\\NAME.png"},
    {"screen", 1, 1, DoScreen, "screen NAME           the whole screen"},
    {"autopilot", 0, 3, DoAutopilot,
     "autopilot [SECONDS] [bench [MS]]   screenshots every window, presses default buttons until the end (bench: "
     "no screenshots, no wait, times; a look every MS while the progress window is shown, default 100)"},
    {"watch", 0, 0, DoWatch, "watch                 screenshots every window while the user clicks"},
    {"exit", 1, 1, DoExit, "exit CODE             waits for the installer's end"},
    // checks
    {"expect-file", 2, 2, DoExpectFile, "expect-file PATH TEXT (waited for)"},
    {"expect-same", 2, 2, DoExpectSame, "expect-same PATH OTHER   byte for byte"},
    {"expect-missing", 1, 1, DoExpectMissing, "expect-missing PATH"},
    {"expect-exists", 1, 1, DoExpectExists, "expect-exists PATH"},
    {"expect-time", 2, 3, DoExpectTime, "expect-time PATH \"YYYY-MM-DD hh:mm:ss\" | expect-time PATH same OTHER"},
    {"expect-reg", 3, 3, DoExpectReg, "expect-reg KEY NAME VALUE"},
    {"expect-noreg", 1, 2, DoExpectNoReg, "expect-noreg KEY [NAME]"},
    {"launched", 2, 3, DoLaunched, "launched PROGRAM CMDLINE [CWD]   the next program a fixture recorded"},
    {"launch-count", 1, 1, DoLaunchCount, "launch-count N"},
};

}  // namespace

bool RunStep(Run& run, const Step& step, std::string& error) {
  Words w = step.Words;
  for (size_t i = 1; i < w.size(); ++i)
    if (!SubstituteRunValues(w[i], run.Values, error)) return false;
  for (const Verb& verb : kVerbs) {
    if (w[0] != verb.Name) continue;
    size_t args = w.size() - 1;
    if (args < verb.MinArgs || args > verb.MaxArgs) return error = std::string("usage: ") + verb.Usage, false;
    return verb.Do(run, w, error);
  }
  error = "unknown step " + w[0] + "; the steps are:\n" + DescribeVerbs();
  return false;
}

void EndRun(Run& run) {
  if (run.Frozen) ResumeThread(run.Setup.hThread);
  run.Frozen = false;
  if (SetupRunning(run)) TerminateProcess(run.Setup.hProcess, 1);
  if (run.Setup.hProcess) {
    CloseHandle(run.Setup.hProcess);
    CloseHandle(run.Setup.hThread);
  }
  run.Setup = PROCESS_INFORMATION{};
  for (PROCESS_INFORMATION& process : run.Spawned) {
    TerminateProcess(process.hProcess, 0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  run.Spawned.clear();
  for (HANDLE file : run.Held) CloseHandle(file);
  run.Held.clear();
}

std::string DescribeVerbs() {
  std::string text;
  for (const Verb& verb : kVerbs) text += std::string("  ") + verb.Usage + "\n";
  return text;
}
