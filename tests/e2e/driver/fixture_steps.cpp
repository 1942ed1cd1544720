// Steps that put the Wine prefix into a state before the installer runs, and start it.
#include "tests/e2e/driver/step_support.h"

#include <cstdio>
#include <fstream>

#include "tests/e2e/driver/ui.h"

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

namespace {

bool SetRegistryValue(const std::string& keyText, const std::string& name, const std::string& type,
                      const std::string& data, std::string& error) {
  HKEY root{};
  std::string subkey;
  REGSAM view = 0;
  if (!SplitKey(keyText, root, subkey, view)) return error = "unknown registry root in " + keyText, false;
  HKEY key{};
  if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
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

// A key with its subkeys and values, in the view given (SHDeleteKeyA knows the caller's only).
LONG DeleteKeyTree(HKEY root, const std::string& subkey, REGSAM view) {
  HKEY key{};
  LONG result = RegOpenKeyExA(root, subkey.c_str(), 0, KEY_ALL_ACCESS | view, &key);
  if (result != ERROR_SUCCESS) return result;
  result = RegDeleteTreeA(key, nullptr);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? RegDeleteKeyExA(root, subkey.c_str(), view, 0) : result;
}

}  // namespace

bool DoRegSet(Run&, const Words& w, std::string& error) { return SetRegistryValue(w[1], w[2], w[3], w[4], error); }

bool DoVersion(Run&, const Words& w, std::string& error) {
  return SetRegistryValue("HKCU\\Software\\Wine\\AppDefaults\\SETUP.exe", "Version", "sz", w[1], error);
}

bool DoRegDel(Run&, const Words& w, std::string& error) {
  HKEY root{};
  std::string subkey;
  REGSAM view = 0;
  if (!SplitKey(w[1], root, subkey, view)) return error = "unknown registry root in " + w[1], false;
  if (w.size() == 2) {
    LONG result = DeleteKeyTree(root, subkey, view);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return error = "cannot delete " + w[1], false;
    return true;
  }
  HKEY key{};
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS) return true;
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

// hardlink PATH EXISTING: PATH becomes a second name of the file EXISTING (the same bytes).
bool DoHardLink(Run&, const Words& w, std::string& error) {
  CreateParentFolders(w[1]);
  RemoveBeforeWriting(w[1]);
  if (!CreateHardLinkA(w[1].c_str(), w[2].c_str(), nullptr))
    return error = "cannot link " + w[1] + " to " + w[2] + ": " + LastErrorText(), false;
  return true;
}

bool DoDelete(Run&, const Words& w, std::string& error) {
  SetFileAttributesA(w[1].c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileA(w[1].c_str()) && !RemoveDirectoryA(w[1].c_str()) &&
      GetFileAttributesA(w[1].c_str()) != INVALID_FILE_ATTRIBUTES)
    return error = "cannot delete " + w[1] + ": " + LastErrorText(), false;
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
    if (w[i] == "readonly")
      attributes |= FILE_ATTRIBUTE_READONLY;
    else if (w[i] == "hidden")
      attributes |= FILE_ATTRIBUTE_HIDDEN;
    else if (w[i] == "system")
      attributes |= FILE_ATTRIBUTE_SYSTEM;
    else if (w[i] != "normal")
      return error = "attributes: readonly, hidden, system or normal", false;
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
  if (!CreateProcessA(w[1].c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return error = "cannot start " + w[1] + ": " + LastErrorText(), false;
  WaitForInputIdle(process.hProcess, 5000);
  run.Spawned.push_back(process);
  return true;
}

// env NAME VALUE: an environment variable of the driver, which every program it starts later
// inherits (the installer included); %NAME% in VALUE is the variable's value before.
bool DoEnv(Run&, const Words& w, std::string& error) {
  char value[32768];
  const DWORD length = ExpandEnvironmentStringsA(w[2].c_str(), value, sizeof value);
  if (length == 0 || length > sizeof value) return error = "cannot expand " + Quote(w[2]), false;
  if (!SetEnvironmentVariableA(w[1].c_str(), value))
    return error = "cannot set " + w[1] + ": " + LastErrorText(), false;
  std::printf("e2e:   %s=%s\n", w[1].c_str(), value);
  return true;
}

// wait-exists PATH: waits until the file, folder or drive is there (a spawned script that
// Wine starts without a process handle to wait on puts it there).
bool DoWaitExists(Run& run, const Words& w, std::string& error) {
  if (!WaitFor(run, [&] { return GetFileAttributesA(w[1].c_str()) != INVALID_FILE_ATTRIBUTES; }))
    return error = "no " + w[1] + " appeared", false;
  return true;
}

// wait-key KEY: waits until the registry key is there (a spawned program makes it).
bool DoWaitKey(Run& run, const Words& w, std::string& error) {
  HKEY root{};
  std::string subkey;
  REGSAM view = 0;
  if (!SplitKey(w[1], root, subkey, view)) return error = "unknown registry root in " + w[1], false;
  auto present = [&] {
    HKEY key{};
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  };
  if (!WaitFor(run, present)) return error = "no key " + w[1] + " appeared", false;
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
