// The extraction engine as SETUP.exe builds it (win32 seam), as a console program for timing
// under wine: wine_unzip ARCHIVE TARGET (TARGET "-": test only). No owner window: progress
// reports go nowhere and nothing cancels. Prints "return R result N"; exit status N.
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
  const int ran = UnzipArchive(request);
  std::printf("return %d result %d\n", ran, static_cast<int>(request.Result));
  return request.Result;
}
