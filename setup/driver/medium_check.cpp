// The folder dialog's check of setup.kv against the medium's manifest.
#include "setup/driver/medium_check.h"

#include "setup/base/medium_manifest.h"
#include "setup/base/messages.h"
#include "setup/base/scoped_win.h"
#include "setup/driver/folder_dialog.h"
#include "setup/driver/sequence.h"
#include "setup/setup_context.h"
#include "setup/resources/resource.h"

namespace {

// The module's state: setup.kv once checked, held open (writes denied) for the rest of the run
// so that the extraction reads the bytes that were checked; HFILE_ERROR until then.
struct MediumArchiveState {
  HFILE HeldArchive;
};
MediumArchiveState MediumArchive = {HFILE_ERROR};

}  // namespace

int CheckMediumArchive(HWND dialog) {
  if (MediumArchive.HeldArchive != HFILE_ERROR) return 1;
  ScopedFile held;
  switch (CheckMediumFile(Setup.SetupFolder, SETUP_ARCHIVE_NAME, held)) {
    case MEDIUM_NOT_STAMPED: return 1;
    case MEDIUM_FILE_BELONGS: MediumArchive.HeldArchive = held.Release(); return 1;
    case MEDIUM_FILE_UNREADABLE: MessageBoxA(nullptr, "setup.kv is missing", nullptr, MB_OK); return 0;
    case MEDIUM_FILE_FOREIGN:
    case MEDIUM_FILE_UNLISTED: break;
  }
  ShowMessage(dialog, IDS_MEDIUM_DAMAGED, MB_ICONERROR, SETUP_ARCHIVE_NAME);
  EndFolderDialog(dialog, FOLDER_NOT_INSTALLED);
  return 0;
}
