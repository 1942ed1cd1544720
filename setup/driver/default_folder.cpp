// The install folder proposed in the folder dialog: an earlier installation's folder, found
// through its registered open command, else the program-files folder plus "\Kavrin".
#include "setup/setup_context.h"
#include "setup/driver/default_folder.h"

#include <string.h>
#include "setup/driver/folder_dialog.h"
#include "setup/base/paths.h"
#include "setup/base/scoped_win.h"
#include "setup/base/product_name.h"
#include "setup/base/system_family.h"
#include "setup/base/registry.h"

// Reads HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion" "ProgramFilesDir" into
// `destination` (room for 200 bytes). 1 read, 0 not (destination then holds no text of use).
int ReadProgramFilesDir(char* destination) {
  destination[0] = '\0';
  RegistryKey key;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", key.Receive()) != ERROR_SUCCESS)
    return 0;
  DWORD type = 0;
  DWORD size = 200;
  LONG status =
      RegQueryValueExA(key.Get(), "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(destination), &size);
  if (status != ERROR_SUCCESS) {
    destination[0] = '\0';
    return 0;
  }
  EndQueriedText(destination, size, 200);
  return 1;
}

// Reads the registered open command of an earlier installation into `destination` (room for
// 300 bytes): the machine's class "Kavrin\shell\open\command" under HKEY_LOCAL_MACHINE
// "Software\Classes", else, on Windows 95/98/Me only, win.ini [extensions] ".zip". Empty when
// neither gives one.
// Only what the machine's administrator wrote may choose the folder: the merged
// HKEY_CLASSES_ROOT of Windows 2000 and later takes a user's own HKEY_CURRENT_USER
// "Software\Classes" first, and win.ini [extensions] is the user's own registry on the NT
// family. Either would let a standard user choose where the elevated installer writes and
// from where it starts KAVRIN32.EXE. On Windows 98/Me HKEY_CLASSES_ROOT is this very key.
void ReadOpenCommand(char* destination) {
  destination[0] = '\0';
  LONG size = 300;
  if (RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Kavrin\\shell\\open\\command", destination, &size) ==
      ERROR_SUCCESS) {
    destination[299] = '\0';
    return;
  }
  destination[0] = '\0';
  if (!RunsOnWindowsNT()) GetProfileStringA("extensions", ".zip", "", destination, 300);
}

namespace {

// The folder of a registered command whose program's name begins with "kavrin" (the
// arguments after its last blank dropped), a leading quote kept; false for any other command.
bool FolderOfKavrinCommand(char* command) {
  if (!command[0]) return false;
  char* blank = FindLastChar(command, ' ');
  if (blank) *blank = '\0';
  char* separator = FindLastSeparator(command);
  if (!separator) return false;
  if (!BeginsWithProductName(separator + 1)) return false;
  *separator = '\0';
  return true;
}

}  // namespace

// Fills DefaultFolder: "C:\Kavrin", or ProgramFilesDir + "\Kavrin" ("32" appended where the
// old 16-bit program lies), replaced by an earlier installation's folder when its registered
// command names one; at last each component takes its stored long name if the path exists.
void ProposeDefaultFolder() {
  char programFiles[200];
  if (ReadProgramFilesDir(programFiles)) wsprintfA(Setup.DefaultFolder, "%s\\Kavrin", programFiles);
  if (HasSixteenBitProgram(Setup.DefaultFolder)) lstrcatA(Setup.DefaultFolder, "32");

  char command[300];
  ReadOpenCommand(command);
  if (FolderOfKavrinCommand(command)) {
    // Tested on the folder as registered: a quoted folder keeps its quote here, so the test
    // finds nothing and the folder dialog asks about the 16-bit program itself.
    if (!HasSixteenBitProgram(command)) {
      const char* folder = command[0] == '"' ? command + 1 : command;
      // A folder longer than the proposal can hold is ignored rather than cut to a wrong one.
      if (strlen(folder) < sizeof Setup.DefaultFolder) lstrcpyA(Setup.DefaultFolder, folder);
    }
  }
  ExpandLongPathInPlace(Setup.DefaultFolder, sizeof Setup.DefaultFolder);
}
