// Registry helpers that several steps share.
#include "setup/base/registry.h"

#include <string.h>
#include "setup/base/paths.h"
#include "setup/base/scoped_win.h"

namespace {

// text = key + "\\" + name when that fits into `room` bytes: 1, else 0.
int JoinKeyPath(char* text, size_t room, const char* key, const char* name) {
  const size_t keyLength = strlen(key);
  if (keyLength + 1 >= room) return 0;
  memcpy(text, key, keyLength);
  text[keyLength] = '\\';
  return JoinPath(text + keyLength + 1, room - keyLength - 1, "", name);
}

}  // namespace

ValueProbe ProbeValueWrite(HKEY key, const char* valueName, const char* text, DWORD size) {
  ValueProbe probe = {};
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    probe.WasThere = 1;
    return probe;
  }
  if (RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) != ERROR_SUCCESS) {
    return probe;
  }
  probe.Written = 1;
  char readBack[1024];
  DWORD readSize = sizeof readBack;
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(readBack), &readSize) ==
      ERROR_SUCCESS) {
    EndQueriedText(readBack, readSize, sizeof readBack);
    probe.ReadBackEqual = lstrcmpA(readBack, text) == 0;
  }
  probe.Deleted = RegDeleteValueA(key, valueName) == ERROR_SUCCESS;
  return probe;
}

// Deletes the subkey at index 0 until none is left (a deleted subkey frees index 0 for the
// next), then the key itself. A child path that does not fit into 512 bytes stops the
// deletion like a key that cannot be deleted.
LONG DeleteRegistryTree(HKEY root, const char* path) {
  RegistryKey key;
  LONG result = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, key.Receive());
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    char name[513];
    if (RegEnumKeyA(key.Get(), 0, name, sizeof name) != ERROR_SUCCESS) {
      result = RegDeleteKeyA(root, path);
      break;
    }
    char child[512];
    if (!JoinKeyPath(child, sizeof child, path, name)) {
      result = ERROR_BUFFER_OVERFLOW;
      break;
    }
    result = DeleteRegistryTree(root, child);
    if (result != ERROR_SUCCESS) break;
  }
  return result;
}
