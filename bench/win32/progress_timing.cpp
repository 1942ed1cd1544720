// The progress phase timed inside SETUP.exe (the benchmark's build, setup_timed): the hooks of
// setup/unzip/progress_timing.h with QueryPerformanceCounter, and at the run's end one line per
// part in C:\progress-times.log:
//   PART calls N us MICROSECONDS
// (PART: phase, job, names, positions, drains), then "frequency HZ". bench/run reads it.
#include "bench/win32/progress_timing.h"

#include <windows.h>
#include "setup/unzip/progress_timing.h"

namespace {

struct PartTime {
  DWORD Calls;
  ProgressTicks Ticks;
};

struct ProgressTimes {
  PartTime Parts[PROGRESS_PARTS];
  ProgressTicks Shown;  // when the progress window was shown
};

ProgressTimes Times;

const char* const kPartNames[PROGRESS_PARTS] = {"phase", "job", "names", "positions", "drains"};

// In floating point: a 64-bit division would need libgcc's DLL, which SETUP.exe does not link.
LONG Microseconds(ProgressTicks ticks, ProgressTicks frequency) {
  return static_cast<LONG>(static_cast<double>(ticks) * 1e6 / static_cast<double>(frequency));
}

}  // namespace

ProgressTicks ProgressClock() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void ProgressTimed(ProgressPart part, ProgressTicks since) {
  const ProgressTicks now = ProgressClock();
  Times.Parts[part].Calls++;
  Times.Parts[part].Ticks += now - since;
}

void ProgressPhaseShown() { Times.Shown = ProgressClock(); }

void ProgressPhaseHidden() { ProgressTimed(PROGRESS_PHASE, Times.Shown); }

int FormatProgressTimes(char* text) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  int length = 0;
  for (int part = 0; part < PROGRESS_PARTS; ++part)
    length += wsprintfA(text + length, "%s calls %lu us %ld\r\n", kPartNames[part], Times.Parts[part].Calls,
                        Microseconds(Times.Parts[part].Ticks, frequency.QuadPart));
  length += wsprintfA(text + length, "frequency %lu\r\n", static_cast<DWORD>(frequency.QuadPart));
  return length;
}

void WriteProgressTimes() {
  char text[PROGRESS_TIMES_ROOM];
  const int length = FormatProgressTimes(text);
  HANDLE file = CreateFileA("C:\\progress-times.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}
