// The extraction engine as SETUP.exe builds it (win32 seam), as a console program for timing
// under wine: wine_unzip ARCHIVE TARGET (TARGET "-": test only). No owner window: progress
// reports go nowhere and nothing cancels. Prints "return R result N seconds S" (S: the job's own
// time, UnzipArchive alone, without the process's start and end); exit status N.
#include <windows.h>

#include <cstdio>
#include <cstring>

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
  return request.Result;
}
