// Steps that check what the installer left: files, times, registry values, launched programs.
#include "tests/e2e/driver/step_support.h"

#include "tests/e2e/driver/ui.h"

// Waited for: a spawned fixture (a watcher's log) may still be writing the file.
bool DoExpectFile(Run& run, const Words& w, std::string& error) {
  std::string bytes;
  bool found = false;
  if (WaitFor(run, [&] { return (found = ReadWholeFile(w[1], bytes)) && bytes == w[2]; })) return true;
  if (!found) return error = "no file " + w[1], false;
  return error = w[1] + " holds " + Quote(bytes.substr(0, 200)), false;
}

bool DoExpectSame(Run&, const Words& w, std::string& error) {
  std::string a, b;
  if (!ReadWholeFile(w[1], a)) return error = "no file " + w[1], false;
  if (!ReadWholeFile(w[2], b)) return error = "no file " + w[2], false;
  if (a != b)
    return error = w[1] + " (" + std::to_string(a.size()) + " bytes) differs from " + w[2] + " (" +
                   std::to_string(b.size()) + " bytes)",
           false;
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
  REGSAM view = 0;
  if (!SplitKey(w[1], root, subkey, view)) return error = "unknown registry root in " + w[1], false;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return error = "no key " + w[1], false;
  BYTE data[4096] = {};
  DWORD size = sizeof data - 1, type = 0;
  LONG result = RegQueryValueExA(key, ValueName(w[2]), nullptr, &type, data, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return error = "no value " + w[2] + " in " + w[1], false;
  std::string have =
      type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data)) : std::string(reinterpret_cast<char*>(data));
  if (have != w[3]) return error = w[2] + " is " + Quote(have), false;
  return true;
}

// expect-noreg KEY [NAME]: the key (or its value) is not there.
bool DoExpectNoReg(Run&, const Words& w, std::string& error) {
  HKEY root{}, key{};
  std::string subkey;
  REGSAM view = 0;
  if (!SplitKey(w[1], root, subkey, view)) return error = "unknown registry root in " + w[1], false;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return true;
  bool present =
      w.size() == 2 || RegQueryValueExA(key, ValueName(w[2]), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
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
