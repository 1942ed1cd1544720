// Wine's cost of one new file as a folder fills: FOLDER gets COUNT new files (f00001.bin ...),
// each created as the engine creates a member's file (CreateFileA, CREATE_NEW), stamped with a
// last-write time (SetFileTime) and closed, nothing written. Paid by every installer that writes
// a flat folder, so it is measured, not avoided.
//
//   file_cost FOLDER COUNT [MARK]
//
// Prints, for each mark (100, 500, 1000, 2000, 4000 ... up to COUNT, and MARK), the mean
// microseconds per file of the 100 files that end at the mark and the seconds of all files up
// to it:
//   at N us U seconds S
// and the whole: "all COUNT seconds S".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: file_cost FOLDER COUNT [MARK]\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  if (count < 1) return 2;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  FILETIME stamp;
  SYSTEMTIME when = {2024, 6, 0, 14, 12, 0, 0, 0};
  SystemTimeToFileTime(&when, &stamp);
  std::vector<double> perFile(size_t(count) + 1);
  LARGE_INTEGER first;
  QueryPerformanceCounter(&first);
  for (int i = 1; i <= count; ++i) {
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\f%05d.bin", argv[1], i);
    QueryPerformanceCounter(&start);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "file_cost: cannot create %s (%lu)\n", path, GetLastError());
      return 1;
    }
    SetFileTime(file, nullptr, nullptr, &stamp);
    CloseHandle(file);
    QueryPerformanceCounter(&end);
    perFile[size_t(i)] = double(end.QuadPart - start.QuadPart) * 1e6 / double(frequency.QuadPart);
  }
  std::vector<int> marks = {100, 500, 1000, 1500, 2000, 3000, 4000, 6000, 8000};
  if (argc == 4) marks.push_back(std::atoi(argv[3]));
  for (int mark : marks) {
    if (mark < 100 || mark > count) continue;
    double last100 = 0, upTo = 0;
    for (int i = 1; i <= mark; ++i) upTo += perFile[size_t(i)];
    for (int i = mark - 99; i <= mark; ++i) last100 += perFile[size_t(i)];
    std::printf("at %d us %.1f seconds %.4f\n", mark, last100 / 100, upTo / 1e6);
  }
  std::printf("all %d seconds %.4f\n", count, double(end.QuadPart - first.QuadPart) / double(frequency.QuadPart));
  return 0;
}
