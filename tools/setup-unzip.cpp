// setup-unzip: the installer's extraction engine as a native command. It fills the engine's
// request from the command line, plays the owner window, and prints every event in order.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "setup/unzip/posix_hooks.h"
#include "setup/unzip/unzip.h"

namespace {

constexpr int USAGE_ERROR = 64;  // not a result of the engine: the command line was wrong

const char HELP[] =
    "Usage: setup-unzip [options] ARCHIVE [TARGET]\n"
    "\n"
    "Extracts the ZIP archive ARCHIVE into the folder TARGET with the installer's own\n"
    "extraction engine (the code SETUP.exe runs), and prints what the engine tells its\n"
    "progress window. Without TARGET the members go into the current folder. ARCHIVE is\n"
    "taken as given; a name without any dot gets \".ZIP\" appended, as in the installer.\n"
    "Encrypted members are decrypted with the installer's built-in password unless\n"
    "--password is given.\n"
    "\n"
    "Options:\n"
    "  -t                 test only: read, decode and check every member, write nothing\n"
    "                     (no TARGET then)\n"
    "  --crc              fail on a member whose CRC-32 differs from its header's\n"
    "                     (the installer itself does the same)\n"
    "  --keep-folders     write each member under its whole stored name (the folders must\n"
    "                     exist); without it only the file name is used\n"
    "  --skip-empty       make no file for members of size 0\n"
    "  --offset N         start reading the archive at byte N\n"
    "  --password TEXT    decrypt with TEXT instead of the built-in password\n"
    "  --member NAME      extract only this member (its stored name, folders with \"/\",\n"
    "                     any case); may be given several times\n"
    "  --cancel-at N      answer the N-th progress report with \"cancel\"\n"
    "  --cancel-flag-at N answer the N-th progress report normally but press Cancel while\n"
    "                     handling it (the engine notices after the report)\n"
    "  --quiet            print only the messages and the last line\n"
    "  --help             print this text\n"
    "\n"
    "Output, one line per event, in order:\n"
    "  setfile NAME       the engine starts on the member NAME\n"
    "  progress N         progress report: N units of 10240 archive bytes (low 16 bits)\n"
    "  message TEXT       the engine shows an error box with TEXT (line breaks as \\n)\n"
    "  return R result N  last line: R = 1 the job ran, 0 it was refused; N = 0 success,\n"
    "                     2 failed, 99 cancelled\n"
    "\n"
    "Exit status: N (0 success, 2 failed, 99 cancelled); 64 for a wrong command line.\n";

// The command line, read into the engine's terms.
struct Options {
  UnzipRequest Request = {};            // what the engine gets
  std::vector<MemberListNode> Members;  // the --member list, linked once complete
  long CancelAt = 0;                    // --cancel-at: the report to answer with "cancel"
  long CancelFlagAt = 0;                // --cancel-flag-at: the report during which Cancel is pressed
  bool Quiet = false;                   // --quiet
  bool TestOnly = false;                // -t
};

int Usage(const char* problem) {
  std::fprintf(stderr, "setup-unzip: %s\nTry 'setup-unzip --help'.\n", problem);
  return USAGE_ERROR;
}

// A whole decimal number, within [low, high]; false otherwise.
bool ParseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

// Reads argv into options; returns 0, or the usage exit status after printing the problem.
int ParseCommandLine(int argc, char** argv, Options& options) {
  std::vector<const char*> operands;
  UnzipRequest& request = options.Request;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    long number = 0;
    if (arg == "-t") {
      options.TestOnly = true;
    } else if (arg == "--crc") {
      request.CrcMode = 1;
    } else if (arg == "--keep-folders") {
      request.KeepFolderNames = 1;
    } else if (arg == "--skip-empty") {
      request.SkipEmptyMembers = 1;
    } else if (arg == "--quiet") {
      options.Quiet = true;
    } else if (arg == "--offset") {
      if (!hasValue || !ParseNumber(argv[++i], INT32_MIN, INT32_MAX, number)) return Usage("--offset needs a number");
      request.ArchiveOffset = int32_t(number);
    } else if (arg == "--password") {
      if (!hasValue) return Usage("--password needs a text");
      request.UsePassword = 1;
      request.Password = argv[++i];
    } else if (arg == "--member") {
      if (!hasValue) return Usage("--member needs a name");
      const char* name = argv[++i];
      if (std::strlen(name) >= UNZIP_NAME_ROOM) return Usage("--member name too long (at most 259 bytes)");
      MemberListNode node = {};
      std::strcpy(node.Name, name);
      options.Members.push_back(node);
    } else if (arg == "--cancel-at" || arg == "--cancel-flag-at") {
      if (!hasValue || !ParseNumber(argv[++i], 1, LONG_MAX, number))
        return Usage("a cancel option needs a number from 1");
      (arg == "--cancel-at" ? options.CancelAt : options.CancelFlagAt) = number;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      operands.push_back(argv[i]);
    }
  }
  if (operands.empty()) return Usage("no ARCHIVE given");
  if (operands.size() > 2) return Usage("too many operands");
  if (options.TestOnly && operands.size() == 2) return Usage("-t takes no TARGET");
  request.ArchivePath = operands[0];
  request.TargetFolder = options.TestOnly ? nullptr : operands.size() == 2 ? operands[1] : "";
  for (size_t i = 0; i + 1 < options.Members.size(); ++i) options.Members[i].Next = &options.Members[i + 1];
  request.MemberList = options.Members.empty() ? nullptr : &options.Members[0];
  return 0;
}

// A message's text on one line: line breaks written as \n.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(HELP, stdout);
      return 0;
    }
  Options options;
  if (int status = ParseCommandLine(argc, argv, options)) return status;
  // Every member's time goes through mktime, and with TZ unset the C library looks at
  // /etc/localtime again on every call (a stat per member). Naming that same file once lets it
  // keep the zone as read at the first call.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 1);

  // The owner window: counts the progress reports and answers or presses Cancel as asked.
  long reports = 0;
  Hooks.Owner = [&](unsigned message, uintptr_t, intptr_t) -> intptr_t {
    if (message != WM_SETUP_PROGRESS) return 0;
    ++reports;
    if (reports == options.CancelFlagAt) Hooks.CancelRequested = 1;
    return reports == options.CancelAt ? 1 : 0;
  };
  // What the engine shows and sends, printed as it happens.
  Hooks.Listener = [&](const PosixEvent& event) {
    if (event.What == PosixEvent::Shown) {
      std::printf("message %s\n", OneLine(event.Text).c_str());
    } else if (event.What == PosixEvent::Sent && !options.Quiet) {
      if (event.Message == WM_SETUP_SETFILE)
        std::printf("setfile %s\n", event.Text.c_str());
      else if (event.Message == WM_SETUP_PROGRESS)
        std::printf("progress %lu\n", (unsigned long)event.WParam);
    }
  };
  int returned = UnzipArchive(options.Request);
  std::printf("return %d result %d\n", returned, int(options.Request.Result));
  return options.Request.Result;
}
