// Timing hooks of the progress phase. The benchmark's build of SETUP.exe (SETUP_PROGRESS_TIMING,
// the target setup_timed) counts and times the phase's parts inside the installer's own process
// and writes them to a file when the run is over (bench/win32/progress_timing.cpp); in every
// other build each hook is an empty inline and no code is left of it.
//
//   const ProgressTicks since = ProgressClock();
//   ... the timed call ...
//   ProgressTimed(PROGRESS_NAME, since);
#pragma once
#include <stdint.h>

// The parts timed: each gets the number of its calls and their time together.
enum ProgressPart {
  PROGRESS_PHASE,     // the progress window shown to hidden
  PROGRESS_JOB,       // the extraction job (building its request and UnzipArchive)
  PROGRESS_NAME,      // WM_SETUP_SETFILE sent to the owner window
  PROGRESS_POSITION,  // WM_SETUP_PROGRESS sent to the owner window (the bar moved, repainted)
  PROGRESS_DRAIN,     // the engine's drains of the thread's queue
  PROGRESS_PARTS
};

typedef int64_t ProgressTicks;

#ifdef SETUP_PROGRESS_TIMING
// The performance counter now.
ProgressTicks ProgressClock();
// One call of `part` that began at `since` and ends now.
void ProgressTimed(ProgressPart part, ProgressTicks since);
// The progress window has just been shown; has just been hidden (PROGRESS_PHASE).
void ProgressPhaseShown();
void ProgressPhaseHidden();
// Writes every part's calls and microseconds to the timing file (once, at the run's end).
void WriteProgressTimes();
#else
inline ProgressTicks ProgressClock() { return 0; }
inline void ProgressTimed(ProgressPart, ProgressTicks) {}
inline void ProgressPhaseShown() {}
inline void ProgressPhaseHidden() {}
inline void WriteProgressTimes() {}
#endif
