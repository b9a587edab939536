// What the rehearsal's two halves share: the seeks (rehearsal.cpp) and the song file with
// its reload (song_reload.cpp), which ends in a seek to the same beat. Not for elsewhere.
#pragma once

#include <chrono>

using seek_clock = std::chrono::steady_clock;
long long ms_since(seek_clock::time_point t);

// Work that runs longer than this says so on stderr (milliseconds).
enum { SEEK_TELL_MS = 1000 };

// What the line at a seek's end says; rising: a later kind wins over an earlier one.
enum { ARRIVE_QUIETLY, ARRIVE_FROM_JUMP, ARRIVE_FROM_RELOAD };

// Seeking (rehearsal.cpp). seek_begin starts a seek to `frame` (moves_scenes 1: a jump, the
// scenes go there too; 0: a new song, the scenes play on at the song's beat).
// seek_abandon ends a running seek where it is, for a new song, and returns where the show
// was going (or the synthesizer's frame count without a seek).
void seek_begin(int frame, int moves_scenes, int arrival);
int seek_abandon(void);

// The song file (song_reload.cpp). reload_step is the frame loop's share of a reload:
// 1 while its parse runs (or a new one has begun), 0 once the seek it ends in is set.
// tell_reload_arrival prints the reload's line at that seek's end.
int reload_step(void);
void tell_reload_arrival(const char *where, const char *took);
