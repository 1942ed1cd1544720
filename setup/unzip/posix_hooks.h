// Test hooks of the engine's posix platform (platform_posix.cpp): the tests and the native tools
// play the owner window here, make allocations and writes fail, and read back everything the
// engine showed, sent and did, in order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One thing the engine did through the platform, in the order it happened.
struct PosixEvent {
  enum Kind { Shown, Sent, Read, Written, Created, Deleted } What;  // what happened
  std::string Text;  // Shown: the box's text; Sent: lParam's text (WM_SETUP_SETFILE); Created, Deleted: the path
  unsigned Message;  // Sent: the message number
  uintptr_t WParam;  // Sent: wParam
  uint32_t Count;    // Read: bytes asked; Written: bytes asked
};

struct PosixHooks {
  // The owner window: called for every message the engine sends; its result is the reply.
  // Unset: the reply is 0.
  std::function<intptr_t(unsigned message, uintptr_t wParam, intptr_t lParam)> Owner;
  // Runs where the thread's queue is drained (the window procedures of the installer); it may
  // set CancelRequested or start another job.
  std::function<void()> Pump;
  int CancelRequested = 0;                 // the installer's cancel flag, read after the queue is drained
  int FailAllocationAt = 0;                // n > 0: the n-th allocation from now fails (1: the next)
  int FailWriteAt = 0;                     // n > 0: the n-th write from now fails with -1
  int ShortWriteAt = 0;                    // n > 0: the n-th write from now writes one byte less than asked
  const uint8_t* MemoryArchive = nullptr;  // set: the archive opened is these bytes, whatever the path
  size_t MemoryArchiveSize = 0;            // their count
  bool DiscardOutput = false;              // output files are recorded (Created) but not made; writes succeed
  bool RecordIo = false;                   // record Read and Written events too
  std::vector<PosixEvent> Events;          // what happened, in order
  // Set: every event goes to it as it happens instead of into Events, so that a long job (the
  // native tool's) keeps no record that grows with the archive.
  std::function<void(const PosixEvent& event)> Listener;

  // The texts of the Shown events, in order.
  std::vector<std::string> Messages() const;
};

// The one set of hooks, in force for every job; ResetPosixHooks() restores the defaults.
extern PosixHooks Hooks;
void ResetPosixHooks();
