// The steps a scenario is made of, and the state of one scenario run.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/driver/script.h"

// Everything one scenario run holds between its steps.
struct Run {
  std::string OutFolder;                      // screenshots go here (Windows path, no trailing separator)
  std::string SetupPath;                      // the program that `run` starts
  std::string SetupFolder;                    // its current folder when started
  std::string LaunchLog;                      // the file the fixture programs append their records to
  PROCESS_INFORMATION Setup{};                // the started installer; hProcess null until `run`
  bool Frozen = false;                        // its thread suspended by `freeze` until `thaw`
  HWND Window = nullptr;                      // the current window: the last one `window` found
  DWORD TimeoutMs = 20000;                    // how long a step waits for what it expects
  std::vector<HANDLE> Held;                   // files held open by `hold`, closed at the end
  std::vector<PROCESS_INFORMATION> Spawned;   // programs started by `spawn`, ended at the end
  size_t LaunchesMatched = 0;                 // launch-log records already matched by `launched`
  int Screenshots = 0;                        // screenshots taken so far (numbers autopilot's files)
  std::map<std::string, std::string> Values;  // {$NAME} values set by steps such as `shortpath`
};

// Runs one step. False with a message in `error` when the step's expectation fails.
bool RunStep(Run& run, const Step& step, std::string& error);

// Ends what the run started and closes what it holds.
void EndRun(Run& run);

// The verbs with their argument forms, one per line, for error messages and --help.
std::string DescribeVerbs();
