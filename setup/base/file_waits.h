// Waits for files that another program holds open: the exclusive-open test, and the one poll that
// the checks' and the handover's waits share.
#pragma once
#include <windows.h>

#include "setup/base/window_helpers.h"

// 1 when `path` is empty or none, or the file opens for reading and writing with exclusive
// sharing (closed again at once); 0 when it does not (busy, or missing).
int CanOpenExclusive(const char* path);

// Asks `isFree` until it says yes (1) or `milliseconds` have passed (0); no time at all makes no
// attempt. Between attempts the thread's messages are dispatched. There is no sleep: the caller's
// windows keep being painted, and the poll sees the file free at once. Elapsed time is measured
// as a difference, so the tick counter's wrap after 49 days is harmless.
template <typename Check>
int PollWithoutSleeping(DWORD milliseconds, Check isFree) {
  if (milliseconds == 0) return 0;
  const DWORD start = GetTickCount();
  do {
    DrainMessageQueue(DRAIN_DISPATCH_ONLY);
    if (isFree()) return 1;
  } while (GetTickCount() - start < milliseconds);
  return 0;
}
