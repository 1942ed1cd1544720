// The exclusive-open test of the file waits.
#include "setup/base/file_waits.h"

#include "setup/base/scoped_win.h"

int CanOpenExclusive(const char* path) {
  if (!path || !path[0]) return 1;
  ScopedFile file(_lopen(path, OF_READWRITE | OF_SHARE_EXCLUSIVE));
  return file.IsOpen();
}
