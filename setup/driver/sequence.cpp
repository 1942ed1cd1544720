// Small steps of the setup sequence: the command line, the installer's volume, the platform,
// and what the run does after the folder dialog.
#include "setup/setup_context.h"
#include "setup/driver/sequence.h"
#include "setup/base/product_name.h"
#include "setup/base/system_family.h"

#include <string.h>  // _strnicmp: letters compared in the C locale, whatever the user's; memcpy

namespace {

// Where a copy of `text` into `room` bytes (the NUL included) must end so that it holds as
// much as fits and no double-byte character loses its trail byte: the text's NUL, or the
// first character that no longer fits whole.
const char* WholeCharactersEnd(const char* text, size_t room) {
  const char* end = text;
  while (*end) {
    const char* next = CharNextA(end);
    if (size_t(next - text) >= room) break;
    end = next;
  }
  return end;
}

}  // namespace

// Fills ArgvText with what follows "-argv0" (letters in any case, after leading blanks; blanks
// after the option skipped, none needed), at most 259 bytes, quotes and inner blanks kept; a
// longer text is cut before the character that would not fit whole. Anything else on the
// command line leaves ArgvText empty.
void ParseArgv0(const char* commandLine) {
  Setup.ArgvText[0] = '\0';
  if (!commandLine) return;
  const char* p = commandLine;
  while (*p == ' ') ++p;
  if (!*p) return;
  if (_strnicmp(p, "-argv0", 6) != 0) return;
  p += 6;
  while (*p == ' ') ++p;
  const size_t length = WholeCharactersEnd(p, sizeof Setup.ArgvText) - p;
  memcpy(Setup.ArgvText, p, length);
  Setup.ArgvText[length] = '\0';
}

// The main program is told "R" when the installer's volume carries the product's label: at
// least 7 characters, the first 6 "kavrin" in any case, the last a capital "R".
void CheckInstallVolume() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(Setup.Instance, path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  char root[4] = {path[0], ':', '\\', '\0'};
  char label[262];
  if (!GetVolumeInformationA(root, label, 261, nullptr, nullptr, nullptr, nullptr, 0)) return;
  size_t labelLength = strlen(label);
  if (labelLength == 0 || label[labelLength - 1] != 'R') return;
  if (BeginsWithProductName(label)) Setup.VolumeLabelMatch = TRUE;
}

void DetectWindowsNT() { Setup.IsWindowsNT = RunsOnWindowsNT() ? TRUE : FALSE; }
