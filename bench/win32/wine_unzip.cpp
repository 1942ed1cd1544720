// The extraction engine as SETUP.exe builds it (win32 seam), as a console program for timing
// under wine: wine_unzip ARCHIVE TARGET (TARGET "-": test only). No owner window: progress
// reports go nowhere and nothing cancels. Prints "return R result N seconds S" (S: the job's own
// time, UnzipArchive alone, without the process's start and end), then the engine's calls to its
// owner and its drains as SETUP.exe's timed build counts them ("drains calls N us U"...); exit
// status N.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "bench/win32/progress_timing.h"
#include "setup/unzip/unzip.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wine_unzip ARCHIVE TARGET|-\n");
    return 2;
  }
  UnzipRequest request{};
  request.ArchivePath = argv[1];
  request.TargetFolder = std::strcmp(argv[2], "-") == 0 ? nullptr : argv[2];
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const int ran = UnzipArchive(request);
  QueryPerformanceCounter(&end);
  std::printf("return %d result %d seconds %.6f\n", ran, static_cast<int>(request.Result),
              double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  char times[PROGRESS_TIMES_ROOM];
  std::fwrite(times, 1, size_t(FormatProgressTimes(times)), stdout);
  return request.Result;
}
