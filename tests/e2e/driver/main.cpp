// e2e_driver: runs one scenario of a scenario file inside a Wine prefix.
//
//   e2e_driver.exe SCENARIO-FILE NAME OUT-FOLDER [MEDIUM-FOLDER]
//
// The host wrapper (tests/e2e/run_scenario.py) prepares a fresh prefix, copies the installation
// medium to C:\Medium, starts Xvfb and runs this program under wine; it passes Windows paths.
// Prints one line per step and ends with 0 when every step held, 1 at the first that did not
// (after a description of the open windows and a screenshot "failure").
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/e2e/driver/script.h"
#include "tests/e2e/driver/steps.h"
#include "tests/e2e/driver/ui.h"

namespace {

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// An environment variable the runner sets, or `otherwise`.
std::string FromEnvironment(const char* name, const char* otherwise) {
  char value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(value) : std::string(otherwise);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: e2e_driver SCENARIO-FILE NAME OUT-FOLDER [MEDIUM-FOLDER]\nsteps:\n%s",
                 DescribeVerbs().c_str());
    return 2;
  }
  std::string file = argv[1], name = argv[2], out = argv[3];
  std::string medium = argc > 4 ? argv[4] : "C:\\Medium";
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  CreateDirectoryA(out.c_str(), nullptr);

  // {programfiles}: where a 32-bit program's Program Files are in this kind of prefix (the
  // folder "(x86)" of a 64-bit Windows), as the runner knows it.
  std::map<std::string, std::string> variables{
      {"bin", FolderOf(self)},
      {"src", FolderOf(file)},
      {"out", out},
      {"medium", medium},
      {"programfiles", FromEnvironment("E2E_PROGRAM_FILES", "C:\\Program Files")}};
  Scenario scenario;
  std::string error;
  if (!LoadScenario(file, name, variables, scenario, error)) {
    std::printf("e2e: %s\n", error.c_str());
    return 2;
  }

  Run run;
  run.OutFolder = out;
  run.SetupPath = medium + "\\SETUP.exe";
  run.SetupFolder = medium + "\\";
  run.LaunchLog = FromEnvironment("E2E_LAUNCH_LOG", "C:\\launch.log");

  int result = 0;
  for (const Step& step : scenario.Steps) {
    std::string line;
    for (const std::string& word : step.Words) {
      if (!line.empty()) line += ' ';
      line += Printable(word);
    }
    std::printf("e2e: %d: %s\n", step.Line, line.c_str());
    std::fflush(stdout);
    if (RunStep(run, step, error)) continue;
    std::printf("e2e: FAIL %s:%d: %s\n  %s\n", step.File.c_str(), step.Line, line.c_str(), error.c_str());
    // An installer that has ended meanwhile explains most waits that came to nothing.
    DWORD code = 0;
    if (run.Setup.hProcess && WaitForSingleObject(run.Setup.hProcess, 0) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(run.Setup.hProcess, &code))
      std::printf("  (the installer has ended, exit code %lu%s)\n", static_cast<unsigned long>(code),
                  code == 0 ? "" : ": it may have crashed");
    std::printf("open windows:\n%s", DescribeWindows().c_str());
    SaveScreenshot(nullptr, out + "\\failure.bmp");
    result = 1;
    break;
  }
  // A scenario that started the installer waits for its end (`exit 0`): a window left open
  // is an expectation the scenario forgot.
  if (result == 0 && run.Setup.hProcess && WaitForSingleObject(run.Setup.hProcess, 0) == WAIT_TIMEOUT) {
    std::printf(
        "e2e: FAIL %s: the installer still runs at the end (end the scenario with `exit 0`)\n"
        "open windows:\n%s",
        name.c_str(), DescribeWindows().c_str());
    SaveScreenshot(nullptr, out + "\\failure.bmp");
    result = 1;
  }
  EndRun(run);
  if (result == 0) std::printf("e2e: PASS %s\n", name.c_str());
  std::fflush(stdout);
  return result;
}
