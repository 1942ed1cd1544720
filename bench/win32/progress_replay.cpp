// The progress window's share of an installation, without the engine: the real progress window
// (the driver's dialog procedure, the Meter, template 300 and the manifest) is opened and fed
// the exact sequence of WM_SETUP_SETFILE and WM_SETUP_PROGRESS that the engine sends for an
// archive, each report followed by the engine's queue drain, and every kind of call is timed on
// its own (QueryPerformanceCounter).
//
//   progress_replay ARCHIVE [WINESERVER_PID]
//
// The sequence comes from the archive's directory: a member's name line and forced report,
// then one report per refill that brings the stored bytes read 10240 or more past the last
// report (refills of up to 28672 stored bytes, the 12-byte encryption header not counted).
// Passes: "bare drains" first, before the window exists (the drains alone, as the engine without
// a window makes them); then, each from a bar at 0, "all" (the sequence as the engine sends it)
// and each kind of call alone at the same points ("names", "positions", "drains"). With the pid
// of the prefix's wineserver, each pass also reads the server's CPU time from /proc (schedstat,
// through Z:).
// One line per pass:
//   pass NAME seconds S wineserver W names N T positions N T repaints N T drains N T dispatched N
// (NAME one of bare-drains, all, names, positions, drains)
// (T: seconds in those calls; repaints: the reports that changed the bar's picture, also counted
// among the positions; dispatched: messages the drains handled).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup/controls/meter.h"
#include "setup/driver/progress_window.h"
#include "setup/resources/resource.h"
#include "setup/setup_context.h"
#include "setup/unzip/unzip.h"

namespace {

constexpr DWORD kRefill = 28672;  // the engine's largest refill

struct Member {
  char Name[260];      // the stored name's last component, as the name line shows it
  DWORD StoredBytes;   // member data the engine's refills read
};

DWORD Read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24; }
WORD Read16(const unsigned char* p) { return WORD(p[0] | p[1] << 8); }

// The members of the archive, in the order of its central directory (that of their local
// records in the archives measured here); `archiveSize` gets the archive's size in bytes.
// False when the archive cannot be read.
bool ReadMembers(const char* path, std::vector<Member>& members, DWORD& archiveSize) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::vector<unsigned char> tail(65557);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  const long tailStart = size > long(tail.size()) ? size - long(tail.size()) : 0;
  std::fseek(file, tailStart, SEEK_SET);
  tail.resize(std::fread(tail.data(), 1, tail.size(), file));
  long end = -1;  // the end of central directory record, in `tail`
  for (long i = long(tail.size()) - 22; i >= 0 && end < 0; --i)
    if (Read32(&tail[size_t(i)]) == 0x06054b50) end = i;
  if (end < 0) return std::fclose(file), false;
  archiveSize = DWORD(size);
  const DWORD entries = Read16(&tail[size_t(end) + 10]);
  std::fseek(file, long(Read32(&tail[size_t(end) + 16])), SEEK_SET);
  unsigned char header[46];
  for (DWORD n = 0; n < entries && std::fread(header, 1, 46, file) == 46 && Read32(header) == 0x02014b50; ++n) {
    const WORD flags = Read16(header + 8);
    const DWORD compressed = Read32(header + 20);
    const WORD nameLength = Read16(header + 28);
    static char name[65536];
    if (std::fread(name, 1, nameLength, file) != nameLength) break;
    name[nameLength] = '\0';
    std::fseek(file, long(Read16(header + 30)) + long(Read16(header + 32)), SEEK_CUR);
    Member member{};
    const char* last = name;
    for (const char* p = name; *p; ++p)
      if (*p == '/' || *p == '\\') last = p + 1;
    std::snprintf(member.Name, sizeof member.Name, "%s", last);
    member.StoredBytes = (flags & 1) && compressed >= 12 ? compressed - 12 : compressed;
    members.push_back(member);
  }
  std::fclose(file);
  return members.size() == entries && !members.empty();
}

double Seconds(LONGLONG ticks) {
  static LARGE_INTEGER frequency{};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  return double(ticks) / double(frequency.QuadPart);
}

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The CPU time of the wineserver so far, in seconds (its one thread's schedstat), or 0.
double ServerCpu(const char* pid) {
  if (!pid) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "Z:\\proc\\%s\\schedstat", pid);
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(file, "%llu", &ns) != 1) ns = 0;
  std::fclose(file);
  return double(ns) / 1e9;
}

struct Tally {
  int Count = 0;
  LONGLONG Ticks = 0;
  void Add(LONGLONG ticks) {
    ++Count;
    Ticks += ticks;
  }
};

struct PassTimes {
  Tally Names, Positions, Repaints, Drains;
  int Dispatched = 0;
};

enum PassKind { PASS_ALL, PASS_NAMES, PASS_POSITIONS, PASS_DRAINS };

// What the bar shows for a position: the done part's right edge and the percentage.
struct Picture {
  int Done, Percentage;
  bool operator!=(const Picture& other) const { return Done != other.Done || Percentage != other.Percentage; }
};

Picture PictureAt(HWND meter, unsigned position) {
  RECT client;
  GetClientRect(meter, &client);
  int range = int(SendMessageA(meter, MTR_GETRANGE, 0, 0));
  int p = int(position & 0xFFFF);
  if (range == 0) range = 1, p = 0;
  return Picture{p * client.right / range, p * 100 / range};
}

// The engine's drain: every waiting message removed, translated and dispatched.
int Drain() {
  int handled = 0;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    ++handled;
  }
  return handled;
}

class Replay {
 public:
  Replay(HWND window, PassKind kind)
      : Window(window), Meter(window ? GetDlgItem(window, IDC_PROGRESS_METER) : nullptr), Kind(kind) {}

  void Run(const std::vector<Member>& members) {
    for (const Member& member : members) {
      Name(member.Name);
      Report();
      for (DWORD left = member.StoredBytes; left > 0;) {
        const DWORD n = left < kRefill ? left : kRefill;
        left -= n;
        BytesRead += n;
        if (BytesRead >= LastReported + UNZIP_PROGRESS_UNIT) Report();
      }
    }
  }

  PassTimes Times;

 private:
  void Name(const char* name) {
    if (Kind != PASS_ALL && Kind != PASS_NAMES) return;
    const LONGLONG start = Now();
    SendMessageA(Window, WM_SETUP_SETFILE, 0, reinterpret_cast<LPARAM>(name));
    Times.Names.Add(Now() - start);
  }

  void Report() {
    const unsigned units = WORD(BytesRead / UNZIP_PROGRESS_UNIT);
    if (Kind == PASS_ALL || Kind == PASS_POSITIONS) {
      const Picture before = PictureAt(Meter, Shown);
      const Picture after = PictureAt(Meter, units);
      const LONGLONG start = Now();
      SendMessageA(Window, WM_SETUP_PROGRESS, units, 0);
      const LONGLONG ticks = Now() - start;
      Times.Positions.Add(ticks);
      if (after != before) Times.Repaints.Add(ticks);
      Shown = units;
    }
    if (Kind == PASS_ALL || Kind == PASS_DRAINS) {
      const LONGLONG start = Now();
      Times.Dispatched += Drain();
      Times.Drains.Add(Now() - start);
    }
    LastReported = BytesRead;
  }

  HWND Window, Meter;
  PassKind Kind;
  DWORD BytesRead = 0, LastReported = 0;
  unsigned Shown = 0;
};

void PrintTally(const char* name, const Tally& tally) { std::printf(" %s %d %.6f", name, tally.Count, Seconds(tally.Ticks)); }

// One pass of `kind` over the members, fed to `window` (none: the bare drains), and its line.
void RunPass(const char* name, PassKind kind, HWND window, const std::vector<Member>& members, const char* server) {
  if (window) StartProgressBar(window);
  Drain();
  Replay replay(window, kind);
  const double serverBefore = ServerCpu(server);
  const LONGLONG start = Now();
  replay.Run(members);
  const double seconds = Seconds(Now() - start);
  const double serverSeconds = ServerCpu(server) - serverBefore;
  std::printf("pass %s seconds %.6f wineserver %.6f", name, seconds, serverSeconds);
  PrintTally("names", replay.Times.Names);
  PrintTally("positions", replay.Times.Positions);
  PrintTally("repaints", replay.Times.Repaints);
  PrintTally("drains", replay.Times.Drains);
  std::printf(" dispatched %d\n", replay.Times.Dispatched);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: progress_replay ARCHIVE [WINESERVER_PID]\n");
    return 2;
  }
  std::vector<Member> members;
  DWORD archiveSize = 0;
  if (!ReadMembers(argv[1], members, archiveSize)) {
    std::fprintf(stderr, "progress_replay: cannot read the members of %s\n", argv[1]);
    return 1;
  }
  const char* server = argc == 3 ? argv[2] : nullptr;

  RunPass("bare-drains", PASS_DRAINS, nullptr, members, server);

  // As the setup sequence opens the progress window.
  Setup.Instance = GetModuleHandleA(nullptr);
  std::strcpy(Setup.Caption, "Kavrin Setup");
  // The bar's range as the folder dialog works it out: the archive's size (and the loose files',
  // here left out: a README of a few kilobytes) in kilobytes.
  Setup.InstallTotal = archiveSize / 1024;
  RegisterMeterClass(Setup.Instance);
  Setup.ProgressWindow = CreateDialogParamA(Setup.Instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
  if (!Setup.ProgressWindow) {
    std::fprintf(stderr, "progress_replay: the progress window did not open (%lu)\n", GetLastError());
    return 1;
  }
  ShowWindow(Setup.ProgressWindow, SW_SHOW);
  UpdateWindow(Setup.ProgressWindow);

  RunPass("all", PASS_ALL, Setup.ProgressWindow, members, server);
  RunPass("names", PASS_NAMES, Setup.ProgressWindow, members, server);
  RunPass("positions", PASS_POSITIONS, Setup.ProgressWindow, members, server);
  RunPass("drains", PASS_DRAINS, Setup.ProgressWindow, members, server);
  DestroyWindow(Setup.ProgressWindow);
  return 0;
}
