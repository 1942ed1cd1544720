// The scenario steps: fixtures put into the Wine prefix before the installer starts, the user's
// actions on its windows, and the checks of what it left behind. One handler per verb; the
// table at the end maps verbs to handlers and says how many words each takes.
#include "tests/e2e/driver/steps.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/driver/ui.h"

namespace {

using Words = std::vector<std::string>;

// ---- small helpers ----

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
bool ParseInt(const std::string& text, long& value) {
  if (text.empty()) return false;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, hex ? 16 : 10);
  return *end == 0;
}

std::string Quote(const std::string& text) {
  std::string quoted(1, '"');
  quoted += Printable(text);
  quoted += '"';
  return quoted;
}

std::string LastErrorText() { return "error " + std::to_string(GetLastError()); }

bool SetupRunning(const Run& run) {
  return run.Setup.hProcess && WaitForSingleObject(run.Setup.hProcess, 0) == WAIT_TIMEOUT;
}

// Creates every missing folder of `folder` (a full path).
void CreateFolders(const std::string& folder) {
  for (size_t i = 3; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '\\' || folder[i] == '/')
      CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
  }
}

void CreateParentFolders(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 2) CreateFolders(path.substr(0, cut));
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return true;
}

bool LastWriteTime(const std::string& path, FILETIME& time) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  time = data.ftLastWriteTime;
  return true;
}

// "YYYY-MM-DD hh:mm:ss" in UTC.
bool ParseTime(const std::string& text, FILETIME& time) {
  SYSTEMTIME st{};
  unsigned y, mo, d, h, mi, s;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  st.wYear = WORD(y), st.wMonth = WORD(mo), st.wDay = WORD(d);
  st.wHour = WORD(h), st.wMinute = WORD(mi), st.wSecond = WORD(s);
  return SystemTimeToFileTime(&st, &time) != 0;
}

std::string FormatTime(const FILETIME& time) {
  SYSTEMTIME st{};
  FileTimeToSystemTime(&time, &st);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  return text;
}

// "HKLM\Software\X" into its root and subkey.
bool SplitKey(const std::string& text, HKEY& root, std::string& subkey) {
  size_t cut = text.find('\\');
  std::string head = text.substr(0, cut);
  subkey = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  struct Root { const char* Short; const char* Long; HKEY Key; };
  static const Root roots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKU", "HKEY_USERS", HKEY_USERS}};
  for (const Root& r : roots) {
    if (lstrcmpiA(head.c_str(), r.Short) == 0 || lstrcmpiA(head.c_str(), r.Long) == 0) {
      root = r.Key;
      return true;
    }
  }
  return false;
}

// The value name of a step: "@" is the key's default value.
const char* ValueName(const std::string& name) { return name == "@" ? nullptr : name.c_str(); }

// The files of Wine's own folders are hard links shared with the template prefix (see
// run_scenario.py): a step that changes a file in place first gives it a copy of its own, so
// that the change stays in this scenario's prefix.
void UnshareFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known || info.nNumberOfLinks <= 1 || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  std::string copy = path + ".e2e-copy";
  if (CopyFileA(path.c_str(), copy.c_str(), FALSE)) MoveFileExA(copy.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A file about to be written anew: an old one (perhaps shared) is unlinked first.
void RemoveBeforeWriting(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

// ---- the installer's windows ----

// A visible top-level window with that caption that is (or is not) a message box.
HWND FindTop(const std::string& caption, bool messageBox, int withControl) {
  for (const TopWindow& top : ListTopWindows()) {
    if (top.Caption != caption || IsMessageBox(top.Handle) != messageBox) continue;
    if (withControl != 0 && ControlsWithId(top.Handle, withControl).empty()) continue;
    return top.Handle;
  }
  return nullptr;
}

// The control of the current window with that id; of several (static texts with id -1), the
// one whose text is `text` when given.
HWND FindControl(const Run& run, long id, const std::string* text, std::string& error) {
  if (!run.Window || !IsWindow(run.Window)) {
    error = "no current window (use `window` first)";
    return nullptr;
  }
  std::vector<HWND> found = ControlsWithId(run.Window, int(id));
  if (found.empty()) {
    error = "no control " + std::to_string(id) + " in the current window";
    return nullptr;
  }
  if (text) {
    for (HWND control : found)
      if (WindowText(control) == *text) return control;
  }
  return found.front();
}

int AnswerId(const std::string& name) {
  static const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no",
                                "close", "help", "tryagain", "continue"};
  for (int id = 1; id <= 11; ++id)
    if (lstrcmpiA(name.c_str(), names[id]) == 0) return id;
  long number = 0;
  return ParseInt(name, number) ? int(number) : 0;
}

std::string ShotPath(const Run& run, const std::string& name) {
  return run.OutFolder + "\\" + name + ".bmp";
}

// ---- the launch log written by the fixture programs ----

struct Launch {
  std::string Program, CommandLine, Folder;
};

std::vector<Launch> ReadLaunches(const Run& run) {
  std::vector<Launch> launches;
  std::string bytes;
  if (!ReadWholeFile(run.LaunchLog, bytes)) return launches;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[launch]") launches.emplace_back();
    else if (launches.empty()) continue;
    else if (line.rfind("program=", 0) == 0) launches.back().Program = line.substr(8);
    else if (line.rfind("cmdline=", 0) == 0) launches.back().CommandLine = line.substr(8);
    else if (line.rfind("cwd=", 0) == 0) launches.back().Folder = line.substr(4);
  }
  return launches;
}

// ---- fixtures ----

bool DoNothing(Run&, const Words&, std::string&) { return true; }  // handled by the host wrapper

bool DoTimeout(Run& run, const Words& w, std::string& error) {
  long seconds = 0;
  if (!ParseInt(w[1], seconds) || seconds <= 0) return error = "timeout takes seconds", false;
  run.TimeoutMs = DWORD(seconds) * 1000;
  return true;
}

bool DoSleep(Run&, const Words& w, std::string& error) {
  long ms = 0;
  if (!ParseInt(w[1], ms) || ms < 0) return error = "sleep takes milliseconds", false;
  Sleep(DWORD(ms));
  return true;
}

bool SetRegistryValue(const std::string& keyText, const std::string& name, const std::string& type,
                      const std::string& data, std::string& error) {
  HKEY root{};
  std::string subkey;
  if (!SplitKey(keyText, root, subkey)) return error = "unknown registry root in " + keyText, false;
  HKEY key{};
  if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return error = "cannot create key " + keyText, false;
  LONG result;
  if (type == "dword") {
    long number = 0;
    if (!ParseInt(data, number)) {
      RegCloseKey(key);
      return error = "dword data must be a number", false;
    }
    DWORD value = DWORD(number);
    result = RegSetValueExA(key, ValueName(name), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  } else if (type == "sz" || type == "expand") {
    result = RegSetValueExA(key, ValueName(name), 0, type == "sz" ? REG_SZ : REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()), DWORD(data.size() + 1));
  } else {
    RegCloseKey(key);
    return error = "registry type must be sz, expand or dword", false;
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return error = "cannot set value " + name, false;
  return true;
}

bool DoRegSet(Run&, const Words& w, std::string& error) { return SetRegistryValue(w[1], w[2], w[3], w[4], error); }

bool DoVersion(Run&, const Words& w, std::string& error) {
  return SetRegistryValue("HKCU\\Software\\Wine\\AppDefaults\\SETUP.exe", "Version", "sz", w[1], error);
}

bool DoRegDel(Run&, const Words& w, std::string& error) {
  HKEY root{};
  std::string subkey;
  if (!SplitKey(w[1], root, subkey)) return error = "unknown registry root in " + w[1], false;
  if (w.size() == 2) {
    LONG result = SHDeleteKeyA(root, subkey.c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return error = "cannot delete " + w[1], false;
    return true;
  }
  HKEY key{};
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return true;
  RegDeleteValueA(key, ValueName(w[2]));
  RegCloseKey(key);
  return true;
}

bool DoMkdir(Run&, const Words& w, std::string& error) {
  CreateFolders(w[1]);
  if (GetFileAttributesA(w[1].c_str()) == INVALID_FILE_ATTRIBUTES) return error = "cannot create " + w[1], false;
  return true;
}

bool DoFile(Run&, const Words& w, std::string& error) {
  CreateParentFolders(w[1]);
  RemoveBeforeWriting(w[1]);
  std::ofstream out(w[1], std::ios::binary | std::ios::trunc);
  out << w[2];
  if (!out) return error = "cannot write " + w[1], false;
  return true;
}

bool DoCopy(Run&, const Words& w, std::string& error) {
  CreateParentFolders(w[2]);
  RemoveBeforeWriting(w[2]);
  if (!CopyFileA(w[1].c_str(), w[2].c_str(), FALSE))
    return error = "cannot copy " + w[1] + " to " + w[2] + ": " + LastErrorText(), false;
  return true;
}

bool DoDelete(Run&, const Words& w, std::string& error) {
  SetFileAttributesA(w[1].c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileA(w[1].c_str()) && !RemoveDirectoryA(w[1].c_str()) &&
      GetFileAttributesA(w[1].c_str()) != INVALID_FILE_ATTRIBUTES)
    return error = "cannot delete " + w[1] + ": " + LastErrorText(), false;
  return true;
}

// time PATH "YYYY-MM-DD hh:mm:ss" | time PATH same OTHER
bool TimeArgument(const Words& w, size_t at, FILETIME& time, std::string& error) {
  if (w[at] == "same") {
    if (w.size() <= at + 1) return error = "same needs a file", false;
    if (!LastWriteTime(w[at + 1], time)) return error = "no file " + w[at + 1], false;
    return true;
  }
  if (!ParseTime(w[at], time)) return error = "time must be \"YYYY-MM-DD hh:mm:ss\" or same FILE", false;
  return true;
}

bool DoTime(Run&, const Words& w, std::string& error) {
  FILETIME time{};
  if (!TimeArgument(w, 2, time, error)) return false;
  UnshareFile(w[1]);
  HANDLE file = CreateFileA(w[1].c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error = "cannot open " + w[1] + ": " + LastErrorText(), false;
  BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  if (!ok) return error = "cannot set the time of " + w[1], false;
  return true;
}

bool DoAttrib(Run&, const Words& w, std::string& error) {
  DWORD attributes = 0;
  for (size_t i = 2; i < w.size(); ++i) {
    if (w[i] == "readonly") attributes |= FILE_ATTRIBUTE_READONLY;
    else if (w[i] == "hidden") attributes |= FILE_ATTRIBUTE_HIDDEN;
    else if (w[i] == "system") attributes |= FILE_ATTRIBUTE_SYSTEM;
    else if (w[i] != "normal") return error = "attributes: readonly, hidden, system or normal", false;
  }
  UnshareFile(w[1]);
  if (!SetFileAttributesA(w[1].c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
    return error = "cannot set attributes of " + w[1], false;
  return true;
}

// profile FILE SECTION KEY VALUE; FILE win.ini is the Windows profile.
bool DoProfile(Run&, const Words& w, std::string& error) {
  BOOL ok = lstrcmpiA(w[1].c_str(), "win.ini") == 0
                ? WriteProfileStringA(w[2].c_str(), w[3].c_str(), w[4].c_str())
                : WritePrivateProfileStringA(w[2].c_str(), w[3].c_str(), w[4].c_str(), w[1].c_str());
  WriteProfileStringA(nullptr, nullptr, nullptr);  // flush the cache to disk
  if (!ok) return error = "cannot write profile " + w[1], false;
  return true;
}

// hold PATH [read]: keeps the file open with share mode 0 (or FILE_SHARE_READ).
bool DoHold(Run& run, const Words& w, std::string& error) {
  DWORD share = w.size() > 2 && w[2] == "read" ? FILE_SHARE_READ : 0;
  HANDLE file = CreateFileA(w[1].c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error = "cannot hold " + w[1] + ": " + LastErrorText(), false;
  run.Held.push_back(file);
  return true;
}

// spawn PROGRAM [ARGUMENTS]: a program that runs beside the installer until the scenario ends.
bool DoSpawn(Run& run, const Words& w, std::string& error) {
  std::string commandLine = "\"" + w[1] + "\"" + (w.size() > 2 ? " " + w[2] : "");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(w[1].c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return error = "cannot start " + w[1] + ": " + LastErrorText(), false;
  WaitForInputIdle(process.hProcess, 5000);
  run.Spawned.push_back(process);
  return true;
}

// shortpath $NAME PATH: {$NAME} becomes the system's short (8.3) form of PATH.
bool DoShortPath(Run& run, const Words& w, std::string& error) {
  if (w[1].size() < 2 || w[1][0] != '$') return error = "the name must begin with $", false;
  char buffer[MAX_PATH] = {};
  DWORD length = GetShortPathNameA(w[2].c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return error = "no short name for " + w[2] + ": " + LastErrorText(), false;
  run.Values[w[1]] = buffer;
  std::printf("e2e:   {%s} = %s\n", w[1].c_str(), buffer);
  return true;
}

bool DoSetup(Run& run, const Words& w, std::string&) {
  run.SetupPath = w[1];
  size_t cut = w[1].find_last_of("\\/");
  run.SetupFolder = cut == std::string::npos ? std::string() : w[1].substr(0, cut + 1);
  return true;
}

// run [TAIL]: starts the installer with the quoted path and TAIL as its command line.
bool DoRun(Run& run, const Words& w, std::string& error) {
  if (run.Setup.hProcess) return error = "the installer runs already", false;
  DeleteFileA(run.LaunchLog.c_str());
  std::string commandLine = "\"" + run.SetupPath + "\"";
  if (w.size() > 1 && !w[1].empty()) commandLine += " " + w[1];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(run.SetupPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      run.SetupFolder.empty() ? nullptr : run.SetupFolder.c_str(), &startup, &run.Setup))
    return error = "cannot start " + run.SetupPath + ": " + LastErrorText(), false;
  return true;
}

// ---- the user's actions ----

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
  if (!WaitFor(run, [&] { return (caption = WindowText(run.Window)) == w[1]; }))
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
    return control && (text = WindowText(control)) == w[2];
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

// msgbox CAPTION TEXT ANSWER [BUTTON...]: waits for a message box with that caption and text,
// checks that it shows exactly the listed buttons (when listed), answers and waits until it closes.
bool DoMessageBox(Run& run, const Words& w, std::string& error) {
  int answer = AnswerId(w[3]);
  if (answer == 0) return error = "unknown answer " + w[3], false;
  HWND box = nullptr;
  WaitFor(run, [&] {
    for (const TopWindow& top : ListTopWindows()) {
      if (top.Caption == w[1] && IsMessageBox(top.Handle) && MessageBoxText(top.Handle) == w[2]) {
        box = top.Handle;
        return true;
      }
    }
    return false;
  });
  if (!box) {
    error = "no message box " + Quote(w[1]) + " with text " + Quote(w[2]) + "; message boxes open:";
    bool any = false;
    for (const TopWindow& top : ListTopWindows()) {
      if (!IsMessageBox(top.Handle)) continue;
      error += "\n    " + Quote(top.Caption) + ": " + Quote(MessageBoxText(top.Handle));
      any = true;
    }
    if (!any) error += " none";
    return false;
  }
  if (w.size() > 4) {
    std::set<int> want, shown;
    for (size_t i = 4; i < w.size(); ++i) want.insert(AnswerId(w[i]));
    for (int id : MessageBoxButtons(box)) shown.insert(id);
    if (want != shown) {
      error = "the message box shows buttons";
      for (int id : shown) error += " " + std::to_string(id);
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

// centred: the current window stands where CenterWindow puts it on the primary screen.
bool DoCentred(Run& run, const Words&, std::string& error) {
  if (!run.Window) return error = "no current window", false;
  RECT rect{};
  GetWindowRect(run.Window, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  if (rect.left != x || rect.top != y)
    return error = "window at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + ", centred is " +
                   std::to_string(x) + "," + std::to_string(y), false;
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
    return error = "client area " + std::to_string(have.right) + "x" + std::to_string(have.bottom) + " pixels, expected " +
                   std::to_string(want.right) + "x" + std::to_string(want.bottom), false;
  return true;
}

struct StyleName {
  const char* Name;
  DWORD Mask;   // the bits that are compared
  DWORD Value;  // what they must hold
};

const StyleName kStyles[] = {
    {"visible", WS_VISIBLE, WS_VISIBLE},      {"child", WS_CHILD, WS_CHILD},
    {"popup", WS_POPUP, WS_POPUP},            {"caption", WS_CAPTION, WS_CAPTION},
    {"sysmenu", WS_SYSMENU, WS_SYSMENU},      {"modalframe", DS_MODALFRAME, DS_MODALFRAME},
    {"border", WS_BORDER, WS_BORDER},         {"tabstop", WS_TABSTOP, WS_TABSTOP},
    {"group", WS_GROUP, WS_GROUP},            {"disabled", WS_DISABLED, WS_DISABLED},
    {"autohscroll", ES_AUTOHSCROLL, ES_AUTOHSCROLL}, {"oemconvert", ES_OEMCONVERT, ES_OEMCONVERT},
    {"push", BS_TYPEMASK, BS_PUSHBUTTON},     {"defpush", BS_TYPEMASK, BS_DEFPUSHBUTTON},
    {"left", SS_TYPEMASK, SS_LEFT},           {"icon", SS_TYPEMASK, SS_ICON},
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
  std::string kind = ClassOf(control), text = WindowText(control);
  if (lstrcmpiA(kind.c_str(), w[2].c_str()) != 0) return error = "control " + w[1] + " is a " + kind, false;
  if (text != w[3]) return error = "control " + w[1] + " holds " + Quote(text), false;
  RECT want = DialogUnitsToPixels(int(x), int(y), int(width), int(height));
  RECT have = RectInClient(run.Window, control);
  if (std::labs(have.left - want.left) > 1 || std::labs(have.top - want.top) > 1 ||
      std::labs(have.right - want.right) > 1 || std::labs(have.bottom - want.bottom) > 1)
    return error = "control " + w[1] + " at " + std::to_string(have.left) + "," + std::to_string(have.top) + "-" +
                   std::to_string(have.right) + "," + std::to_string(have.bottom) + " pixels, expected " +
                   std::to_string(want.left) + "," + std::to_string(want.top) + "-" + std::to_string(want.right) +
                   "," + std::to_string(want.bottom), false;
  return CheckStyles(control, w, 8, error);
}

// screenshot NAME: the current window as NAME.bmp (the wrapper turns it into NAME.png).
bool DoScreenshot(Run& run, const Words& w, std::string& error) {
  if (!run.Window) return error = "no current window", false;
  ++run.Screenshots;
  if (!SaveScreenshot(run.Window, ShotPath(run, w[1]))) return error = "screenshot failed", false;
  return true;
}

bool DoScreen(Run& run, const Words& w, std::string& error) {
  ++run.Screenshots;
  if (!SaveScreenshot(nullptr, ShotPath(run, w[1]))) return error = "screenshot failed", false;
  return true;
}

// Lower-case letters and digits of a caption, for file names.
std::string Slug(const std::string& text) {
  std::string slug;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) slug += c;
    else if (c >= 'A' && c <= 'Z') slug += char(c - 'A' + 'a');
    else if (!slug.empty() && slug.back() != '-') slug += '-';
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

// autopilot [SECONDS]: the default path, for the demo.
bool DoAutopilot(Run& run, const Words& w, std::string& error) {
  long seconds = 300;
  if (w.size() > 1 && !ParseInt(w[1], seconds)) return error = "autopilot takes seconds", false;
  return FollowWindows(run, true, DWORD(seconds) * 1000, error);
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

// ---- checks after the run ----

bool DoExpectFile(Run&, const Words& w, std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(w[1], bytes)) return error = "no file " + w[1], false;
  if (bytes != w[2]) return error = w[1] + " holds " + Quote(bytes.substr(0, 200)), false;
  return true;
}

bool DoExpectSame(Run&, const Words& w, std::string& error) {
  std::string a, b;
  if (!ReadWholeFile(w[1], a)) return error = "no file " + w[1], false;
  if (!ReadWholeFile(w[2], b)) return error = "no file " + w[2], false;
  if (a != b) return error = w[1] + " (" + std::to_string(a.size()) + " bytes) differs from " + w[2] + " (" +
                             std::to_string(b.size()) + " bytes)", false;
  return true;
}

bool DoExpectMissing(Run&, const Words& w, std::string& error) {
  if (GetFileAttributesA(w[1].c_str()) != INVALID_FILE_ATTRIBUTES) return error = w[1] + " exists", false;
  return true;
}

bool DoExpectExists(Run&, const Words& w, std::string& error) {
  if (GetFileAttributesA(w[1].c_str()) == INVALID_FILE_ATTRIBUTES) return error = "no " + w[1], false;
  return true;
}

bool DoExpectTime(Run&, const Words& w, std::string& error) {
  FILETIME want{}, have{};
  if (!TimeArgument(w, 2, want, error)) return false;
  if (!LastWriteTime(w[1], have)) return error = "no file " + w[1], false;
  if (CompareFileTime(&want, &have) != 0)
    return error = w[1] + " has time " + FormatTime(have) + ", expected " + FormatTime(want), false;
  return true;
}

// expect-reg KEY NAME VALUE: a text value, or a dword written in decimal.
bool DoExpectReg(Run&, const Words& w, std::string& error) {
  HKEY root{}, key{};
  std::string subkey;
  if (!SplitKey(w[1], root, subkey)) return error = "unknown registry root in " + w[1], false;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return error = "no key " + w[1], false;
  BYTE data[4096] = {};
  DWORD size = sizeof data - 1, type = 0;
  LONG result = RegQueryValueExA(key, ValueName(w[2]), nullptr, &type, data, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return error = "no value " + w[2] + " in " + w[1], false;
  std::string have = type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data))
                                       : std::string(reinterpret_cast<char*>(data));
  if (have != w[3]) return error = w[2] + " is " + Quote(have), false;
  return true;
}

// expect-noreg KEY [NAME]: the key (or its value) is not there.
bool DoExpectNoReg(Run&, const Words& w, std::string& error) {
  HKEY root{}, key{};
  std::string subkey;
  if (!SplitKey(w[1], root, subkey)) return error = "unknown registry root in " + w[1], false;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
  bool present = w.size() == 2 || RegQueryValueExA(key, ValueName(w[2]), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (present) return error = w[1] + (w.size() > 2 ? " " + w[2] : std::string()) + " exists", false;
  return true;
}

// launched PROGRAM CMDLINE [CWD]: the next launch-log record (waited for).
bool DoLaunched(Run& run, const Words& w, std::string& error) {
  std::vector<Launch> launches;
  if (!WaitFor(run, [&] { return (launches = ReadLaunches(run)).size() > run.LaunchesMatched; }))
    return error = "nothing more was launched (" + std::to_string(run.LaunchesMatched) + " so far)", false;
  const Launch& launch = launches[run.LaunchesMatched++];
  if (lstrcmpiA(launch.Program.c_str(), w[1].c_str()) != 0) return error = "launched " + launch.Program, false;
  if (launch.CommandLine != w[2]) return error = "command line " + Quote(launch.CommandLine), false;
  if (w.size() > 3 && lstrcmpiA(launch.Folder.c_str(), w[3].c_str()) != 0)
    return error = "current folder " + launch.Folder, false;
  return true;
}

// launch-count N: exactly N records, after a moment for late starters.
bool DoLaunchCount(Run& run, const Words& w, std::string& error) {
  long want = 0;
  if (!ParseInt(w[1], want)) return error = "launch-count takes a number", false;
  Sleep(500);
  std::vector<Launch> launches;
  WaitFor(run, [&] { return long((launches = ReadLaunches(run)).size()) >= want; });
  launches = ReadLaunches(run);
  if (long(launches.size()) != want) {
    error = std::to_string(launches.size()) + " programs launched:";
    for (const Launch& l : launches) error += "\n    " + l.CommandLine;
    return false;
  }
  return true;
}

// ---- the table ----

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
    {"fails-with", 1, 1, DoNothing, "fails-with TEXT       the harness's self-test: the scenario must fail so (wrapper)"},
    {"medium", 1, 1, DoNothing, "medium NAME           the medium copied to {medium} (wrapper; default: default)"},
    {"version", 1, 1, DoVersion, "version win98|winme|nt40|win2k|winxp|win7   Windows version shown to SETUP.exe"},
    {"regset", 4, 4, DoRegSet, "regset KEY NAME sz|expand|dword DATA   (NAME @ = default value)"},
    {"regdel", 1, 2, DoRegDel, "regdel KEY [NAME]     a value, or the whole key tree"},
    {"mkdir", 1, 1, DoMkdir, "mkdir PATH"},
    {"file", 2, 2, DoFile, "file PATH TEXT        writes exactly TEXT"},
    {"copy", 2, 2, DoCopy, "copy SOURCE TARGET"},
    {"delete", 1, 1, DoDelete, "delete PATH           a file or an empty folder"},
    {"time", 2, 3, DoTime, "time PATH \"YYYY-MM-DD hh:mm:ss\" | time PATH same OTHER   last-write time (UTC)"},
    {"attrib", 2, 4, DoAttrib, "attrib PATH readonly|hidden|system|normal..."},
    {"profile", 4, 4, DoProfile, "profile FILE|win.ini SECTION KEY VALUE"},
    {"hold", 1, 2, DoHold, "hold PATH [read]      keeps the file open (share mode 0 or read) until the end"},
    {"spawn", 1, 2, DoSpawn, "spawn PROGRAM [ARGS]  runs beside the installer until the end"},
    {"shortpath", 2, 2, DoShortPath, "shortpath $NAME PATH  {$NAME} = the short (8.3) form of PATH"},
    {"setup", 1, 1, DoSetup, "setup PATH            the program `run` starts (default {medium}\\SETUP.exe)"},
    {"timeout", 1, 1, DoTimeout, "timeout SECONDS       how long later steps wait (default 20)"},
    {"sleep", 1, 1, DoSleep, "sleep MS"},
    {"run", 0, 1, DoRun, "run [TAIL]            starts the installer: quoted path, blank, TAIL"},
    // the user
    {"window", 1, 2, DoWindow, "window CAPTION [CONTROL]   waits for a window; it becomes current (message boxes never do)"},
    {"gone", 0, 0, DoGone, "gone                  waits until the current window closes"},
    {"caption", 1, 1, DoCaption, "caption TEXT"},
    {"text", 2, 2, DoText, "text ID TEXT          a control's whole text (waited for)"},
    {"control", 7, kMany, DoControl, "control ID CLASS TEXT X Y W H [STYLE...]   in dialog units"},
    {"style", 2, kMany, DoStyle, "style ID|dialog STYLE...   visible child popup caption sysmenu modalframe border tabstop group disabled autohscroll oemconvert push defpush left icon"},
    {"client", 2, 2, DoClient, "client W H            client area in dialog units"},
    {"centred", 0, 0, DoCentred, "centred               the window stands where CenterWindow puts it"},
    {"enabled", 2, 2, DoEnabled, "enabled ID yes|no     (waited for)"},
    {"absent", 1, 1, DoAbsent, "absent ID             no such control"},
    {"type", 2, 2, DoType, "type ID TEXT          sets a field's text"},
    {"click", 1, 1, DoClick, "click ID              presses a button (does not wait)"},
    {"msgbox", 3, kMany, DoMessageBox, "msgbox CAPTION TEXT ANSWER [BUTTON...]   ok cancel abort retry ignore yes no"},
    {"screenshot", 1, 1, DoScreenshot, "screenshot NAME       the current window, {out}\\NAME.png"},
    {"screen", 1, 1, DoScreen, "screen NAME           the whole screen"},
    {"autopilot", 0, 1, DoAutopilot, "autopilot [SECONDS]   screenshots every window, presses default buttons until the end"},
    {"watch", 0, 0, DoWatch, "watch                 screenshots every window while the user clicks"},
    {"exit", 1, 1, DoExit, "exit CODE             waits for the installer's end"},
    // checks
    {"expect-file", 2, 2, DoExpectFile, "expect-file PATH TEXT"},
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
