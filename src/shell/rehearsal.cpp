// Rehearsing the show: seeks to any song position, in slices, with the music and the scenes
// (the scenes' state at a position: scene_state.cpp; the song file: song_reload.cpp).
#include "shell/rehearsal.h"

#include <stdio.h>

#include <chrono>

#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/rehearsal_parts.h"
#include "shell/show.h"
#include "shell/sync.h"
#include "synth/synth.h"

void show_follow_seek(int frame)
{
    // The sequencer publishes the beat of a row boundary when it renders the row's
    // first frame; the show needs it now, so that its first frame is of that beat.
    const int beat_frames = song_beat_frames();
    unsigned now = show_ticks();
    if (beat_frames > 0) {
        beat.store(frame / beat_frames, std::memory_order_relaxed);
        seek_scenes(frame, beat_frames, SHOW_RATE, now);
    }
    song_moved(now);
}

// A seek runs in slices: the main thread holds the synthesizer and renders the song
// silently towards the target for at most SEEK_SLICE_MS per frame, and the frame loop
// reads its events in between, so that the show can always be ended. The picture
// waits meanwhile; a seek shorter than a slice is done before show_seek returns.
// Where the seek ends, one line on stderr says where the show is: after a key's jump or a
// reload always, after the start-up's or a loop's seek only when it took long enough to
// have said that it runs.
enum { SEEK_SLICE_MS = 30, SEEK_PROGRESS_MS = 2000 };
static struct {
    int on;           // 1 while a seek runs
    int target;       // the frame it goes to
    int moves_scenes; // 1: a jump (the scenes go there too); 0: a new song at the same beat
    int arrival;      // ARRIVE_*: what the line at its end says
    std::chrono::steady_clock::time_point began, told;  // its start; its last line on stderr
    int telling;      // 1 once it said on stderr that it takes long
    int stepped;      // 1 once the frame loop renders it (the start-up's share is not told)
} seek;

long long ms_since(seek_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(seek_clock::now() - t).count();
}

static const song_mover *mover;  // NULL: seeks render the synthesizer in line

void show_move_song_with(const song_mover *m)
{
    mover = m;
}

void seek_begin(int frame, int moves_scenes, int arrival)
{
    if (mover) {
        mover->move(frame);
    } else {
        synth_hold();
        // The synthesizer always holds what a straight run from the start has at its frame
        // count (the callback, the stand-in of a stuck device and every seek, also one half
        // done, keep it so), so a seek forward plays on silently from there: the cost is the
        // distance from there or from a state kept at an earlier jump, not the whole way
        // from the start.
        syna_jump_from(frame);
    }
    if (!seek.on) {
        seek.began = seek_clock::now();
        seek.telling = 0;
        seek.stepped = 0;
        seek.arrival = ARRIVE_QUIETLY;
    }
    if (arrival > seek.arrival)  // a jump during a reload's seek still ends in the reload's line
        seek.arrival = arrival;
    seek.on = 1;
    seek.target = frame;
    seek.moves_scenes = moves_scenes;
}

void show_seek_start(int frame)
{
    seek_begin(frame, 1, ARRIVE_QUIETLY);
}

int show_seek_render(int budget_ms)
{
    if (mover)
        return mover->arrived();
    const seek_clock::time_point start = seek_clock::now();
    while (counter < seek.target) {
        // About a second of song at a time: a few milliseconds, whatever the tempo.
        long long next = (long long)counter + SHOW_RATE;
        syna_play_silently(next < seek.target ? (int)next : seek.target);
        if (ms_since(start) >= budget_ms)
            break;
    }
    return counter >= seek.target;
}

static void tell_seek_progress(void)
{
    const long long ms = ms_since(seek.began);
    const int percent = (int)(100.0 * counter / (seek.target > 0 ? seek.target : 1));
    if (!seek.telling && ms >= SEEK_TELL_MS) {
        fprintf(stderr, "tavio: going to %s: the song is rendered silently up to it "
                        "(%.0f s of song); the picture waits, Escape ends the show\n",
                show_position_text(seek.target), seek.target / (double)SHOW_RATE);
        seek.telling = 1;
        seek.told = seek_clock::now();
    } else if (seek.telling && ms_since(seek.told) >= SEEK_PROGRESS_MS) {
        fprintf(stderr, "tavio: going to %s: %d%% rendered\n", show_position_text(seek.target),
                percent);
        seek.told = seek_clock::now();
    }
}

static void tell_arrival(void);

static void seek_finish(void)
{
    seek.on = 0;
    if (seek.moves_scenes) {
        if (!mover)  // (a mover keeps its own)
            syna_keep_state();  // the jump keys come back to scene starts: the next time it is a copy
        show_follow_seek(seek.target);
    } else {  // a new song: the scenes play on as they were, at the song's beat
        const int beat_frames = song_beat_frames();
        beat.store(beat_frames > 0 ? seek.target / beat_frames : 0, std::memory_order_relaxed);
        musasynk_settle();
        song_moved(show_ticks());
    }
    tell_arrival();
    synth_release();
}

int seek_abandon(void)
{
    const int at = seek.on ? seek.target : counter;
    seek.on = 0;
    return at;
}

void show_seek(int frame)
{
    seek_begin(frame, 1, ARRIVE_QUIETLY);
    if (show_seek_render(SEEK_SLICE_MS))
        seek_finish();
}

void show_jump(int frame)
{
    seek_begin(frame, 1, ARRIVE_FROM_JUMP);
    if (show_seek_render(SEEK_SLICE_MS))
        seek_finish();
}

// The line at a seek's end: where the show is, after what.
static void tell_arrival(void)
{
    const char *where = show_position_text(seek.target);
    char took[40] = "";
    if (seek.telling)
        snprintf(took, sizeof took, ", after %.1f s", ms_since(seek.began) / 1000.0);
    if (seek.arrival == ARRIVE_FROM_RELOAD) {
        tell_reload_arrival(where, took);
    } else if (seek.arrival == ARRIVE_FROM_JUMP) {
        fprintf(stderr, "tavio: %s%s\n", where, took);
    } else if (seek.telling) {
        fprintf(stderr, "tavio: at %s%s\n", where, took);
    }
}

int show_busy(void)
{
    return seek.on || show_reloading();
}

int show_target_frame(void)
{
    return seek.on ? seek.target : song_frame();
}

void show_step(void)
{
    if (reload_step())
        return;
    if (!seek.on)
        return;
    if (!seek.stepped) {
        seek.stepped = 1;
        seek.began = seek_clock::now();
    }
    if (show_seek_render(SEEK_SLICE_MS))
        seek_finish();
    else
        tell_seek_progress();
}
