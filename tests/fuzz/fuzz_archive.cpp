// Fuzz target: a whole archive through the extraction engine, in memory (the posix seam's
// archive bytes and discarded output files).
// Input: one byte of request options, then the archive's bytes.
//   bit 0 KeepFolderNames, bit 1 test only, bit 2 CrcMode 1, bit 3 SkipEmptyMembers,
//   bit 4 UsePassword with the build's password (SETUP_ARCHIVE_PASSWORD): the job copies it and
//   puts the copy in force, so members encrypted with it pass the check byte and their decryption
//   and decoding are fuzzed; without the bit the password in force is the built-in one, as when
//   the installer starts. Either way every input starts with the built-in password in force.
//   Bits 5-7, n > 0: the user cancels at the n-th drain of the queue (a progress report's, or
//   the signature scan's), so that the job is left from wherever it drains.
// Checks: no crash or sanitizer report; the job returns 1 with Result 0, 2 or 99 and at most one
// message; every output file lies inside the target folder.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "build_settings.h"
#include "setup/codec/zip_crypt.h"
#include "setup/unzip/posix_hooks.h"
#include "setup/unzip/unzip.h"

namespace {

const char TARGET[] = "fuzzout";

// Whether an output path stays inside TARGET: it starts with TARGET and a separator, then
// neither another separator nor a drive prefix ("C:"), and no component is "..".
bool InsideTarget(const std::string& path) {
  const size_t prefix = sizeof TARGET;  // TARGET and the separator
  if (path.compare(0, prefix - 1, TARGET) != 0 || path.size() <= prefix || path[prefix - 1] != '\\') return false;
  size_t start = prefix;
  for (size_t i = prefix; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    std::string component = path.substr(start, i - start);
    bool first = start == prefix;
    bool drive = component.size() >= 2 && component[1] == ':' && std::isalpha(static_cast<unsigned char>(component[0]));
    if ((first && (component.empty() || drive)) || component == "..") return false;
    start = i + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  ResetPosixHooks();
  Hooks.MemoryArchive = data + 1;
  Hooks.MemoryArchiveSize = size - 1;
  Hooks.DiscardOutput = true;
  int drainsToCancel = options >> 5;
  if (drainsToCancel > 0)
    Hooks.Pump = [&drainsToCancel] {
      if (--drainsToCancel == 0) Hooks.CancelRequested = 1;
    };

  UnzipRequest request = {};
  request.ArchivePath = "fuzz.zip";
  request.TargetFolder = (options & 2) ? nullptr : TARGET;
  request.KeepFolderNames = options & 1;
  request.CrcMode = (options & 4) ? 1 : 0;
  request.SkipEmptyMembers = (options & 8) ? 1 : 0;
  request.UsePassword = (options & 16) ? 1 : 0;
  request.Password = SETUP_ARCHIVE_PASSWORD;
  const unsigned char* const builtIn = ArchivePassword;
  int returned = UnzipArchive(request);
  // The job's copy of the password stays in force for later jobs: put the built-in one back, so
  // that the next input runs as this one did (the engine frees the copy when it replaces it).
  ArchivePassword = builtIn;

  if (returned != 1) std::abort();
  if (request.Result != 0 && request.Result != UNZIP_FAILED && request.Result != UNZIP_CANCELLED) std::abort();
  if (Hooks.Messages().size() > 1 || (request.Result == UNZIP_FAILED) != (Hooks.Messages().size() == 1)) std::abort();
  for (const PosixEvent& event : Hooks.Events)
    if (event.What == PosixEvent::Created && (request.TargetFolder == nullptr || !InsideTarget(event.Text)))
      std::abort();
  return 0;
}
