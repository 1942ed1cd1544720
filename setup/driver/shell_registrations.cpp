// Removal of the product's shell-extension registrations.
#include "setup/driver/shell_registrations.h"

#include <windows.h>
#include "setup/base/registry.h"
#include "setup/base/scoped_win.h"

namespace {

// The trees under HKEY_CLASSES_ROOT that register the shell extension: eight classes (the
// first is the stub's), then the handler keys and last the ".ZIP" info-tip handler, deleted in
// this order.
const char* const kShellExtensionClasses[] = {
    "{e0d79304-84be-11ce-9641-444553540000}", "{e0d79305-84be-11ce-9641-444553540000}",
    "{e0d79306-84be-11ce-9641-444553540000}", "{e0d79307-84be-11ce-9641-444553540000}",
    "{e0d79300-84be-11ce-9641-444553540000}", "{e0d79301-84be-11ce-9641-444553540000}",
    "{e0d79302-84be-11ce-9641-444553540000}", "{e0d79303-84be-11ce-9641-444553540000}",
};
const char* const kShellExtensionHandlerKeys[] = {
    "Kavrin\\shellex\\DropHandler",
    "Directory\\shellex\\DragDropHandlers\\Kavrin",
    "Drive\\shellex\\DragDropHandlers\\Kavrin",
    "Folder\\shellex\\DragDropHandlers\\Kavrin",
    "*\\shellex\\ContextMenuHandlers\\Kavrin",
    "Folder\\shellex\\ContextMenuHandlers\\Kavrin",
    "Directory\\shellex\\ContextMenuHandlers\\Kavrin",
};
// The info-tip handler of ".ZIP" files is a slot that any archiver may fill: its key is the
// product's only while its default value names one of the product's classes.
constexpr char kZipInfoTipKey[] = ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}";

// 1 when the default value of HKEY_CLASSES_ROOT `path` is a text that names one of the
// product's classes (without regard to case); 0 when it names another, is missing or no text.
int NamesProductClass(const char* path) {
  RegistryKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return 0;
  char value[64] = "";  // room for a class identifier; a longer value names none
  DWORD type = 0;
  DWORD size = sizeof value - 1;
  const LONG status = RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
  EndQueriedText(value, size, sizeof value);
  for (const char* classId : kShellExtensionClasses) {
    if (lstrcmpiA(value, classId) == 0) return 1;
  }
  return 0;
}

}  // namespace

// Every tree is tried; one that is missing or cannot be deleted is passed over. The ".ZIP"
// info-tip handler is deleted only when it is the product's: another program's stays.
void RemoveShellExtensionRegistrations() {
  char key[512];
  for (const char* classId : kShellExtensionClasses) {
    wsprintfA(key, "CLSID\\%s", classId);
    DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
  }
  for (const char* handlerKey : kShellExtensionHandlerKeys) {
    DeleteRegistryTree(HKEY_CLASSES_ROOT, handlerKey);
  }
  if (NamesProductClass(kZipInfoTipKey)) DeleteRegistryTree(HKEY_CLASSES_ROOT, kZipInfoTipKey);
}
