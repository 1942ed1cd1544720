// Helpers shared by the step handlers.
#include "tests/e2e/driver/step_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/driver/ui.h"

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

std::string ControlText(const Run& run, HWND window) { return run.Frozen ? StoredText(window) : WindowText(window); }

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
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds);
  return text;
}

// "HKLM\Software\X" into its root and subkey; "HKLM64\..." in the 64-bit view.
bool SplitKey(const std::string& text, HKEY& root, std::string& subkey, REGSAM& view) {
  size_t cut = text.find('\\');
  std::string head = text.substr(0, cut);
  subkey = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  view = 0;
  if (head.size() > 2 && head.compare(head.size() - 2, 2, "64") == 0) {
    view = KEY_WOW64_64KEY;
    head.resize(head.size() - 2);
  }
  struct Root {
    const char* Short;
    const char* Long;
    HKEY Key;
  };
  static const Root roots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                               {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                               {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                               {"HKU", "HKEY_USERS", HKEY_USERS}};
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
      if (ControlText(run, control) == *text) return control;
  }
  return found.front();
}

int AnswerId(const std::string& name) {
  static const char* names[] = {"",    "ok", "cancel", "abort", "retry",    "ignore",
                                "yes", "no", "close",  "help",  "tryagain", "continue"};
  for (int id = 1; id <= 11; ++id)
    if (lstrcmpiA(name.c_str(), names[id]) == 0) return id;
  long number = 0;
  return ParseInt(name, number) ? int(number) : 0;
}

std::string ShotPath(const Run& run, const std::string& name) { return run.OutFolder + "\\" + name + ".bmp"; }

// ---- the launch log written by the fixture programs ----

std::vector<Launch> ReadLaunches(const Run& run) {
  std::vector<Launch> launches;
  std::string bytes;
  if (!ReadWholeFile(run.LaunchLog, bytes)) return launches;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[launch]")
      launches.emplace_back();
    else if (launches.empty())
      continue;
    else if (line.rfind("program=", 0) == 0)
      launches.back().Program = line.substr(8);
    else if (line.rfind("cmdline=", 0) == 0)
      launches.back().CommandLine = line.substr(8);
    else if (line.rfind("cwd=", 0) == 0)
      launches.back().Folder = line.substr(4);
  }
  return launches;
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
