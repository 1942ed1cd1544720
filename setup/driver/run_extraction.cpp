// RunExtraction: the payload archive beside the installer, extracted into the install folder by
// the engine, under the progress window.
#include <windows.h>
#include "setup/base/paths.h"
#include "setup/setup_context.h"
#include "setup/driver/run_extraction.h"
#include "setup/driver/sequence.h"
#include "setup/unzip/unzip.h"

// Builds the request and runs the engine once. 1: every member extracted; 0: the engine failed
// (it has shown its message), was cancelled, or refused the call.
// CrcMode is 1: a damaged or truncated payload (a broken download, a bad medium) must not install
// corrupt program files as a success; a member whose CRC-32 differs shows message 1033 and the run
// ends. Every other field stays 0: all members, folder names dropped, offset 0, empty members
// become empty files, the built-in password.
int RunExtraction() {
  // Room for the longest SetupFolder and the name: a path too long for the engine is refused by
  // it (message 1031), never cut into the name of some other file.
  char archivePath[260 + sizeof SETUP_ARCHIVE_NAME];
  JoinPath(archivePath, sizeof archivePath, Setup.SetupFolder, SETUP_ARCHIVE_NAME);
  UnzipRequest request = {};
  request.CrcMode = 1;
  request.ArchivePath = archivePath;
  request.TargetFolder = Setup.InstallFolderAsTyped;
  request.OwnerWindow = Setup.ProgressWindow;
  UnzipUseCancelFlag(&Setup.CancelRequested);
  return UnzipArchive(request) == 1 && request.Result == 0;
}
