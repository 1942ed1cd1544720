// Steps that act as the user on the installer's windows and look at them.
#include "tests/e2e/driver/step_support.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "tests/e2e/driver/ui.h"

// window CAPTION [CONTROL]: waits for a window (not a message box) with that caption and, when
// given, that control; it becomes the current window.
bool DoWindow(Run& run, const Words& w, std::string& error) {
  long control = 0;
  if (w.size() > 2 && !ParseInt(w[2], control)) return error = "control id must be a number", false;
  HWND found = nullptr;
  if (!WaitFor(run, [&] { return (found = FindTop(w[1], false, int(control))) != nullptr; }))
    return error = "no window " + Quote(w[1]) + " appeared", false;
  run.Window = found;
  return true;
}

// gone: waits until the current window has been closed (or hidden).
bool DoGone(Run& run, const Words&, std::string& error) {
  HWND window = run.Window;
  if (!WaitFor(run, [&] { return !IsWindow(window) || !IsWindowVisible(window); }))
    return error = "the current window is still open", false;
  return true;
}

// caption TEXT: the current window's caption (waited for: a window may change it).
bool DoCaption(Run& run, const Words& w, std::string& error) {
  if (!run.Window) return error = "no current window", false;
  std::string caption;
  if (!WaitFor(run, [&] { return (caption = ControlText(run, run.Window)) == w[1]; }))
    return error = "caption is " + Quote(caption), false;
  return true;
}

// text ID EXPECTED: the control's whole text, waited for (the installer changes texts as it
// goes, as the progress window's name line).
bool DoText(Run& run, const Words& w, std::string& error) {
  long id = 0;
  if (!ParseInt(w[1], id)) return error = "control id must be a number", false;
  std::string text;
  bool found = WaitFor(run, [&] {
    HWND control = FindControl(run, id, &w[2], error);
    return control && (text = ControlText(run, control)) == w[2];
  });
  if (found) return true;
  if (FindControl(run, id, &w[2], error)) error = "control " + w[1] + " holds " + Quote(text);
  return false;
}

// type ID TEXT: replaces the text of a field.
bool DoType(Run& run, const Words& w, std::string& error) {
  long id = 0;
  if (!ParseInt(w[1], id)) return error = "control id must be a number", false;
  HWND control = FindControl(run, id, nullptr, error);
  if (!control) return false;
  if (!SetWindowTextA(control, w[2].c_str())) return error = "cannot set the text", false;
  return true;
}

// click ID: presses an enabled button of the current window.
bool DoClick(Run& run, const Words& w, std::string& error) {
  long id = 0;
  if (!ParseInt(w[1], id)) return error = "control id must be a number", false;
  HWND control = FindControl(run, id, nullptr, error);
  if (!control) return false;
  if (!IsWindowEnabled(control)) return error = "button " + w[1] + " is disabled", false;
  ClickButton(control);
  return true;
}

// enabled ID yes|no
bool DoEnabled(Run& run, const Words& w, std::string& error) {
  long id = 0;
  if (!ParseInt(w[1], id)) return error = "control id must be a number", false;
  HWND control = FindControl(run, id, nullptr, error);
  if (!control) return false;
  bool want = w[2] == "yes";
  if (!want && w[2] != "no") return error = "enabled takes yes or no", false;
  if (!WaitFor(run, [&] { return (IsWindowEnabled(control) != 0) == want; }))
    return error = "control " + w[1] + (want ? " is disabled" : " is enabled"), false;
  return true;
}

// absent ID: the current window has no control with that id (a destroyed button).
bool DoAbsent(Run& run, const Words& w, std::string& error) {
  long id = 0;
  if (!ParseInt(w[1], id)) return error = "control id must be a number", false;
  if (!run.Window) return error = "no current window", false;
  for (HWND control : ControlsWithId(run.Window, int(id)))
    if (IsWindowVisible(control)) return error = "control " + w[1] + " is there", false;
  return true;
}

namespace {

// Waits for a message box with exactly that caption and text; null (and what boxes are open
// in `error`) when none appears.
HWND WaitForMessageBox(const Run& run, const std::string& caption, const std::string& text, std::string& error) {
  HWND box = nullptr;
  WaitFor(run, [&] {
    for (const TopWindow& top : ListTopWindows()) {
      if (top.Caption == caption && IsMessageBox(top.Handle) && MessageBoxText(top.Handle) == text) {
        box = top.Handle;
        return true;
      }
    }
    return false;
  });
  if (box) return box;
  error = "no message box " + Quote(caption) + " with text " + Quote(text) + "; message boxes open:";
  bool any = false;
  for (const TopWindow& top : ListTopWindows()) {
    if (!IsMessageBox(top.Handle)) continue;
    error += "\n    " + Quote(top.Caption) + ": " + Quote(MessageBoxText(top.Handle));
    any = true;
  }
  if (!any) error += " none";
  return nullptr;
}

}  // namespace

// msgbox CAPTION TEXT ANSWER [BUTTON...]: waits for a message box with that caption and text,
// checks that it shows exactly the listed buttons (when listed), answers and waits until it closes.
bool DoMessageBox(Run& run, const Words& w, std::string& error) {
  int answer = AnswerId(w[3]);
  if (answer == 0) return error = "unknown answer " + w[3], false;
  HWND box = WaitForMessageBox(run, w[1], w[2], error);
  if (!box) return false;
  if (w.size() > 4) {
    std::set<int> want, shown;
    for (size_t i = 4; i < w.size(); ++i) want.insert(AnswerId(w[i]));
    for (int id : MessageBoxButtons(box)) shown.insert(id);
    if (want != shown) {
      error = "the message box shows buttons";
      for (int id : shown) {
        error += ' ';
        error += std::to_string(id);
      }
      return false;
    }
  }
  std::vector<HWND> buttons = ControlsWithId(box, answer);
  if (buttons.empty()) return error = "the message box has no button " + w[3], false;
  // Every answered box is kept as a picture: the run's record of what the user was told.
  SaveScreenshot(box, ShotPath(run, "msgbox-" + std::to_string(++run.Screenshots)));
  ClickButton(buttons.front());
  if (!WaitFor(run, [&] { return !IsWindow(box) || !IsWindowVisible(box); }))
    return error = "the message box did not close", false;
  return true;  // the current window stays what it was
}

// msgbox-shown CAPTION TEXT: waits until such a message box is up and leaves it open (the
// installer waits for its answer meanwhile); a later `msgbox` answers it.
bool DoMessageBoxShown(Run& run, const Words& w, std::string& error) {
  return WaitForMessageBox(run, w[1], w[2], error) != nullptr;
}

// centred: the current window stands where CenterWindow puts it on the primary screen.
bool DoCentred(Run& run, const Words&, std::string& error) {
  if (!run.Window) return error = "no current window", false;
  RECT rect{};
  GetWindowRect(run.Window, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  if (rect.left != x || rect.top != y)
    return error = "window at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + ", centred is " +
                   std::to_string(x) + "," + std::to_string(y),
           false;
  return true;
}

// client W H: the current window's client area in dialog units.
bool DoClient(Run& run, const Words& w, std::string& error) {
  long width = 0, height = 0;
  if (!ParseInt(w[1], width) || !ParseInt(w[2], height)) return error = "client takes a width and a height", false;
  if (!run.Window) return error = "no current window", false;
  RECT want = DialogUnitsToPixels(0, 0, int(width), int(height)), have{};
  GetClientRect(run.Window, &have);
  if (have.right != want.right || have.bottom != want.bottom)
    return error = "client area " + std::to_string(have.right) + "x" + std::to_string(have.bottom) +
                   " pixels, expected " + std::to_string(want.right) + "x" + std::to_string(want.bottom),
           false;
  return true;
}

namespace {

struct StyleName {
  const char* Name;
  DWORD Mask;   // the bits that are compared
  DWORD Value;  // what they must hold
};

const StyleName kStyles[] = {
    {"visible", WS_VISIBLE, WS_VISIBLE},
    {"child", WS_CHILD, WS_CHILD},
    {"popup", WS_POPUP, WS_POPUP},
    {"caption", WS_CAPTION, WS_CAPTION},
    {"sysmenu", WS_SYSMENU, WS_SYSMENU},
    {"modalframe", DS_MODALFRAME, DS_MODALFRAME},
    {"border", WS_BORDER, WS_BORDER},
    {"tabstop", WS_TABSTOP, WS_TABSTOP},
    {"group", WS_GROUP, WS_GROUP},
    {"disabled", WS_DISABLED, WS_DISABLED},
    {"autohscroll", ES_AUTOHSCROLL, ES_AUTOHSCROLL},
    {"oemconvert", ES_OEMCONVERT, ES_OEMCONVERT},
    {"push", BS_TYPEMASK, BS_PUSHBUTTON},
    {"defpush", BS_TYPEMASK, BS_DEFPUSHBUTTON},
    {"left", SS_TYPEMASK, SS_LEFT},
    {"icon", SS_TYPEMASK, SS_ICON},
};

// Checks every named style of `words` from `first` on against the window's style.
bool CheckStyles(HWND window, const Words& words, size_t first, std::string& error) {
  DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
  for (size_t i = first; i < words.size(); ++i) {
    const StyleName* known = nullptr;
    for (const StyleName& s : kStyles)
      if (words[i] == s.Name) known = &s;
    if (!known) return error = "unknown style " + words[i], false;
    // An edit field's border becomes a sunken client edge when it is created.
    if (words[i] == "border" && (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) continue;
    if ((style & known->Mask) != known->Value) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(style));
      return error = "style " + std::string(hex) + " lacks " + words[i], false;
    }
  }
  return true;
}

}  // namespace

// style ID|dialog STYLE...
bool DoStyle(Run& run, const Words& w, std::string& error) {
  HWND window = run.Window;
  if (w[1] != "dialog") {
    long id = 0;
    if (!ParseInt(w[1], id)) return error = "style takes a control id or dialog", false;
    window = FindControl(run, id, nullptr, error);
  }
  if (!window) return error.empty() ? (error = "no current window", false) : false;
  return CheckStyles(window, w, 2, error);
}

// control ID CLASS TEXT X Y W H [STYLE...]: a control as a dialog template lays it out.
bool DoControl(Run& run, const Words& w, std::string& error) {
  long id = 0, x = 0, y = 0, width = 0, height = 0;
  if (!ParseInt(w[1], id) || !ParseInt(w[4], x) || !ParseInt(w[5], y) || !ParseInt(w[6], width) ||
      !ParseInt(w[7], height))
    return error = "control ID CLASS TEXT X Y W H [STYLE...]", false;
  HWND control = FindControl(run, id, &w[3], error);
  if (!control) return false;
  std::string kind = ClassOf(control), text = ControlText(run, control);
  if (lstrcmpiA(kind.c_str(), w[2].c_str()) != 0) return error = "control " + w[1] + " is a " + kind, false;
  if (text != w[3]) return error = "control " + w[1] + " holds " + Quote(text), false;
  RECT want = DialogUnitsToPixels(int(x), int(y), int(width), int(height));
  RECT have = RectInClient(run.Window, control);
  if (std::labs(have.left - want.left) > 1 || std::labs(have.top - want.top) > 1 ||
      std::labs(have.right - want.right) > 1 || std::labs(have.bottom - want.bottom) > 1)
    return error = "control " + w[1] + " at " + std::to_string(have.left) + "," + std::to_string(have.top) + "-" +
                   std::to_string(have.right) + "," + std::to_string(have.bottom) + " pixels, expected " +
                   std::to_string(want.left) + "," + std::to_string(want.top) + "-" + std::to_string(want.right) + "," +
                   std::to_string(want.bottom),
           false;
  return CheckStyles(control, w, 8, error);
}

// screenshot NAME: the current window as NAME.bmp (the wrapper turns it into NAME.png).
bool DoScreenshot(Run& run, const Words& w, std::string& error) {
  if (!run.Window) return error = "no current window", false;
  ++run.Screenshots;
  // A frozen installer cannot repaint on request: its window is taken as it stands.
  if (!SaveScreenshot(run.Window, ShotPath(run, w[1]), run.Frozen ? 0 : 300)) return error = "screenshot failed", false;
  return true;
}

// freeze: suspends the installer's thread, so that its windows stand still where they are (a
// progress window mid-way) for steps that send it no message: screenshot, centred, client,
// style, control, text and caption (stored texts), enabled, absent. The current window must
// still be up once the thread has stopped.
bool DoFreeze(Run& run, const Words&, std::string& error) {
  if (!SetupRunning(run)) return error = "the installer does not run", false;
  if (run.Frozen) return error = "the installer is frozen already", false;
  if (SuspendThread(run.Setup.hThread) == DWORD(-1)) return error = "cannot suspend: " + LastErrorText(), false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(run.Setup.hThread, &context);  // returns once the thread has stopped
  run.Frozen = true;
  if (!run.Window || !IsWindowVisible(run.Window)) {
    DoThaw(run, Words(), error);
    return error = "the current window was gone when the installer stopped", false;
  }
  return true;
}

// thaw: lets a frozen installer go on.
bool DoThaw(Run& run, const Words&, std::string& error) {
  if (!run.Frozen) return error = "the installer is not frozen", false;
  ResumeThread(run.Setup.hThread);
  run.Frozen = false;
  return true;
}

// meter ID PERCENT: waits until the Meter control shows at least PERCENT % of its range.
bool DoMeter(Run& run, const Words& w, std::string& error) {
  long id = 0, percent = 0;
  if (!ParseInt(w[1], id) || !ParseInt(w[2], percent))
    return error = "meter takes a control id and a percentage", false;
  HWND meter = FindControl(run, id, nullptr, error);
  if (!meter) return false;
  auto ask = [&](UINT message) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(meter, message, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) ? long(answer) : -1L;
  };
  long position = -1, range = -1;
  bool reached = WaitFor(run, [&] {
    position = ask(WM_USER + 3);  // MTR_GETPOS
    range = ask(WM_USER + 1);     // MTR_GETRANGE
    return range > 0 && position >= 0 && position * 100 >= range * percent;
  });
  if (!reached)
    return error = "the meter stands at " + std::to_string(position) + " of " + std::to_string(range), false;
  return true;
}

bool DoScreen(Run& run, const Words& w, std::string& error) {
  ++run.Screenshots;
  if (!SaveScreenshot(nullptr, ShotPath(run, w[1]))) return error = "screenshot failed", false;
  return true;
}

namespace {

// Lower-case letters and digits of a caption, for file names.
std::string Slug(const std::string& text) {
  std::string slug;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      slug += c;
    else if (c >= 'A' && c <= 'Z')
      slug += char(c - 'A' + 'a');
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "window" : slug;
}

bool HasMeter(HWND window) {
  for (HWND child : ChildWindows(window))
    if (lstrcmpiA(ClassOf(child).c_str(), "Meter") == 0) return true;
  return false;
}

// Screenshots every window of the installer as it appears and, when `press`, presses each
// dialog's default button (the progress window excepted), until the installer ends.
bool FollowWindows(Run& run, bool press, DWORD limitMs, std::string& error) {
  std::set<HWND> seen;
  DWORD start = GetTickCount();
  while (SetupRunning(run)) {
    if (GetTickCount() - start > limitMs) return error = "the installer still runs", false;
    for (const TopWindow& top : ListTopWindows()) {
      if (top.ProcessId != run.Setup.dwProcessId || seen.count(top.Handle)) continue;
      seen.insert(top.Handle);
      bool box = IsMessageBox(top.Handle), progress = HasMeter(top.Handle);
      std::string says = box ? " says \"" + Printable(MessageBoxText(top.Handle)) + "\"" : std::string();
      char number[8];
      std::snprintf(number, sizeof number, "%02d", run.Screenshots + 1);
      std::string name = std::string(number) + "-" + (box ? "message-box" : progress ? "progress" : Slug(top.Caption));
      // The progress window is taken as it stands: its program repaints only between files.
      bool shot = SaveScreenshot(top.Handle, ShotPath(run, name), progress ? 0 : 300);
      if (shot) ++run.Screenshots;
      std::printf("e2e: window %s \"%s\"%s%s\n", name.c_str(), Printable(top.Caption).c_str(), says.c_str(),
                  shot ? "" : " (closed before its screenshot)");
      if (!press || progress) continue;
      DWORD_PTR reply = 0;
      SendMessageTimeoutA(top.Handle, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 3000, &reply);
      int id = HIWORD(reply) == DC_HASDEFID ? LOWORD(reply) : IDOK;
      std::vector<HWND> buttons = ControlsWithId(top.Handle, id);
      if (buttons.empty()) continue;
      std::printf("e2e:   pressing \"%s\"\n", Printable(WindowText(buttons.front())).c_str());
      std::fflush(stdout);
      ClickButton(buttons.front());
    }
    std::fflush(stdout);
    Sleep(50);
  }
  return true;
}

// ---- the benchmark's autopilot ----

// How often the benchmark's autopilot looks at the installer's windows: while a dialog may be
// waiting for its button, and by default while the progress window is shown (nothing to press
// then; every look is a few dozen requests to the wineserver that the installer shares, so they
// are fewer while it works; a window's going is then seen up to that late).
constexpr DWORD kBenchPollMs = 10;
constexpr long kBenchProgressPollMs = 100;
constexpr DWORD kBenchSettleMs = 5000;  // how long a window may lack its default button

// Now, as the host's clock tells it (wine's system time is the host's).
FILETIME Now() {
  typedef void(WINAPI * PreciseTime)(LPFILETIME);
  static const auto precise = reinterpret_cast<PreciseTime>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  FILETIME now{};
  if (precise)
    precise(&now);
  else
    GetSystemTimeAsFileTime(&now);
  return now;
}

// "e2e: time SECONDS WHAT": SECONDS since 1970 (UTC) with microseconds, the host's time() of
// the moment; bench/run reads these lines.
void LogTime(const FILETIME& when, const std::string& what) {
  ULONGLONG ticks = (ULONGLONG(when.dwHighDateTime) << 32 | when.dwLowDateTime) - 116444736000000000ULL;
  std::printf("e2e: time %llu.%06llu %s\n", ticks / 10000000ULL, ticks % 10000000ULL / 10ULL, what.c_str());
  std::fflush(stdout);
}

// When a process was created (which = 0) or ended (which = 1).
FILETIME ProcessTime(HANDLE process, int which) {
  FILETIME times[4]{};
  GetProcessTimes(process, &times[0], &times[1], &times[2], &times[3]);
  return times[which];
}

// The visible top-level windows of one process: handles only, so that a look costs the
// installer nothing (no message is sent to its windows).
BOOL CALLBACK CollectOfProcess(HWND window, LPARAM data) {
  auto* pair = reinterpret_cast<std::pair<DWORD, std::vector<HWND>*>*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == pair->first && IsWindowVisible(window)) pair->second->push_back(window);
  return TRUE;
}

std::vector<HWND> WindowsOf(DWORD processId) {
  std::vector<HWND> list;
  std::pair<DWORD, std::vector<HWND>*> data{processId, &list};
  EnumWindows(CollectOfProcess, reinterpret_cast<LPARAM>(&data));
  return list;
}

// The default path as FollowWindows presses it, the same buttons of the same windows, but timed:
// no screenshots, a default button pressed as soon as its dialog is shown and enabled, a look
// every 10 ms (every progressPollMs while the progress window is shown), and a time line in the log for the
// driver's and the installer's start, each window's showing, each press, each window's going
// and the installer's end. A message box fails the step at once (on the default path every one
// is a refusal or an error), and so does a dialog without a default button (nothing would end
// it).
bool PilotTimed(Run& run, DWORD limitMs, DWORD progressPollMs, std::string& error) {
  LogTime(ProcessTime(GetCurrentProcess(), 0), "driver started");
  LogTime(ProcessTime(run.Setup.hProcess, 0), "installer started");
  std::set<HWND> seen;                              // windows handled
  std::map<HWND, FILETIME> found;                   // when each was first seen
  std::map<HWND, DWORD> firstLook;                  // tick of the first look at a window without its button
  std::vector<std::pair<HWND, std::string>> shown;  // windows handled and not gone yet
  int number = run.Screenshots;
  DWORD start = GetTickCount();
  std::set<HWND> progressWindows;  // the progress windows among those handled
  bool progressShown = false;      // one of them among `shown`
  while (WaitForSingleObject(run.Setup.hProcess, progressShown ? progressPollMs : kBenchPollMs) == WAIT_TIMEOUT) {
    if (GetTickCount() - start > limitMs) return error = "the installer still runs", false;
    for (size_t i = 0; i < shown.size();) {
      if (IsWindow(shown[i].first) && IsWindowVisible(shown[i].first)) {
        ++i;
        continue;
      }
      LogTime(Now(), "gone " + shown[i].second);
      shown.erase(shown.begin() + long(i));
    }
    progressShown = false;
    for (const auto& window : shown) progressShown = progressShown || progressWindows.count(window.first) > 0;
    for (HWND window : WindowsOf(run.Setup.dwProcessId)) {
      if (seen.count(window)) continue;
      found.emplace(window, Now());
      std::string caption = WindowText(window);
      if (IsMessageBox(window))
        return error = "a message box " + Quote(caption) + " says " + Quote(MessageBoxText(window)), false;
      bool progress = HasMeter(window);
      int id = IDOK;
      HWND button = nullptr;
      if (!progress) {
        DWORD_PTR reply = 0;
        SendMessageTimeoutA(window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 3000, &reply);
        if (HIWORD(reply) == DC_HASDEFID) id = LOWORD(reply);
        std::vector<HWND> buttons = ControlsWithId(window, id);
        if (buttons.empty()) {
          // A window can be visible a moment before its controls and caption are all in place:
          // it is looked at again until it has had kBenchSettleMs to get them.
          if (GetTickCount() - firstLook.emplace(window, GetTickCount()).first->second < kBenchSettleMs) continue;
          return error = "window " + Quote(caption) + " has no default button", false;
        }
        button = buttons.front();
        if (!IsWindowEnabled(button)) continue;  // looked at again next time
      }
      seen.insert(window);
      char digits[8];
      std::snprintf(digits, sizeof digits, "%02d", ++number);
      std::string name = std::string(digits) + "-" + (progress ? "progress" : Slug(caption));
      std::printf("e2e: window %s \"%s\"\n", name.c_str(), Printable(caption).c_str());
      LogTime(found[window], "shown " + name);
      shown.emplace_back(window, name);
      if (progress) {
        progressWindows.insert(window);
        continue;
      }
      std::printf("e2e:   pressing \"%s\"\n", Printable(WindowText(button)).c_str());
      FILETIME pressed = Now();
      ClickButton(button);
      LogTime(pressed, "pressed " + name);
    }
  }
  FILETIME ended = ProcessTime(run.Setup.hProcess, 1);
  for (const auto& window : shown) LogTime(ended, "gone " + window.second);
  LogTime(ended, "installer ended");
  return true;
}

}  // namespace

// autopilot [SECONDS] [bench [PROGRESS_MS]]: the default path, for the demo; with `bench`, for
// the benchmark (PilotTimed), looking every PROGRESS_MS (default 100) while the progress window
// is shown.
bool DoAutopilot(Run& run, const Words& w, std::string& error) {
  const char* usage = "autopilot takes seconds, then bench and the progress window's look interval in ms";
  long seconds = 300;
  long progressPollMs = kBenchProgressPollMs;
  size_t next = 1;  // the next word to read
  if (next < w.size() && w[next] != "bench") {
    if (!ParseInt(w[next], seconds)) return error = usage, false;
    ++next;
  }
  const bool bench = next < w.size() && w[next] == "bench";
  if (bench) ++next;
  if (bench && next < w.size()) {
    if (!ParseInt(w[next], progressPollMs) || progressPollMs < 1) return error = usage, false;
    ++next;
  }
  if (next != w.size()) return error = usage, false;
  if (!bench) return FollowWindows(run, true, DWORD(seconds) * 1000, error);
  if (!run.Setup.hProcess) return error = "the installer was not started", false;
  return PilotTimed(run, DWORD(seconds) * 1000, DWORD(progressPollMs), error);
}

// watch: the user clicks; only screenshots are taken.
bool DoWatch(Run& run, const Words&, std::string& error) {
  return FollowWindows(run, false, 24u * 3600u * 1000u, error);
}

// exit CODE: waits until the installer ends and checks its exit code.
bool DoExit(Run& run, const Words& w, std::string& error) {
  long want = 0;
  if (!ParseInt(w[1], want)) return error = "exit takes a number", false;
  if (!run.Setup.hProcess) return error = "the installer was not started", false;
  if (WaitForSingleObject(run.Setup.hProcess, run.TimeoutMs) != WAIT_OBJECT_0)
    return error = "the installer did not end", false;
  DWORD code = 0;
  GetExitCodeProcess(run.Setup.hProcess, &code);
  if (long(code) != want) return error = "exit code " + std::to_string(code), false;
  return true;
}
