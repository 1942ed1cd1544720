// The progress phase's times as text (bench/win32/progress_timing.cpp), for the programs of the
// benchmark that print them instead of writing the timing file.
#pragma once

// Room for the whole text.
constexpr int PROGRESS_TIMES_ROOM = 512;

// Writes the timing's lines (as in C:\progress-times.log) to `text`, which has
// PROGRESS_TIMES_ROOM bytes; returns their length.
int FormatProgressTimes(char* text);
