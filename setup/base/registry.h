// Registry helpers that several steps share.
#pragma once
#include <windows.h>

// Ends a text that a registry query put into `text` (`room` bytes) as `size` bytes: a value need
// not be stored with its NUL, so the text ends after the bytes read, or, when they fill the whole
// room, at its last byte (which that byte then loses).
inline void EndQueriedText(char* text, DWORD size, DWORD room) { text[size < room ? size : room - 1] = '\0'; }

// The write probe that the rights check and the partner checks share, on an open `key`. A value
// named `valueName` that is there already belongs to someone else and is never touched: only
// WasThere is set. Otherwise `text` is set as REG_SZ of `size` bytes (its NUL included or not),
// read back and compared as a text, and deleted again.
struct ValueProbe {
  int WasThere;       // a value of that name existed; nothing was written
  int Written;        // the probe value was set
  int ReadBackEqual;  // it was read back as the same text
  int Deleted;        // it was deleted again
};
ValueProbe ProbeValueWrite(HKEY key, const char* valueName, const char* text, DWORD size);

// Deletes root\path with all its subkeys, deepest first: 0 deleted, else the registry's error
// code of the first key that could not be opened or deleted (the rest is left in place).
LONG DeleteRegistryTree(HKEY root, const char* path);
