// The Windows engine on its own: a console program that links the engine and its win32 seam and
// nothing of the installer (no SetupContext), and tests an archive with it.
//   unzip_win32_standalone ARCHIVE   exit status: the request's Result (0 for a clean archive)
#include <cstdio>

#include "setup/unzip/unzip.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: unzip_win32_standalone ARCHIVE\n");
    return 2;
  }
  UnzipRequest request{};
  request.CrcMode = 1;
  request.ArchivePath = argv[1];
  request.TargetFolder = nullptr;  // test only
  if (UnzipArchive(request) != 1) return 3;
  std::printf("result %d\n", static_cast<int>(request.Result));
  return request.Result;
}
