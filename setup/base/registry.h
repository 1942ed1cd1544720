// Registry helpers that several steps share.
#pragma once
#include <windows.h>

// Deletes root\path with all its subkeys, deepest first: 0 deleted, else the registry's error
// code of the first key that could not be opened or deleted (the rest is left in place).
LONG DeleteRegistryTree(HKEY root, const char* path);
