// The scene state at a song position: the table of scene windows, where the keys lead,
// the position lines, and the timeline's state a straight run leaves at any frame.
#include "shell/rehearsal.h"

#include <limits.h>
#include <stdio.h>

#include "shell/scenes.h"
#include "shell/show.h"
#include "shell/sync.h"
#include "synth/synth.h"

const scene_window scene_windows[SCENE_WINDOWS] = {
    {SCENE_TITLES, 0, 7, CLOCK_T},
    {SCENE_PARADE, 8, 19, CLOCK_T2},
    {SCENE_TUNNEL, 20, 31, CLOCK_T},
    {SCENE_FACES, 32, 47, CLOCK_T2},
    {SCENE_SLOGAN, 48, 55, CLOCK_T},
    {SCENE_WALKERS, 56, 63, CLOCK_T2},
    {SCENE_SPIRAL, 64, 71, CLOCK_T},
    {SCENE_FINALE, 71, INT_MAX, CLOCK_T2},
};

const char *show_position_text(int frame)
{
    static char text[64];
    const int beat_frames = song_beat_frames();
    if (beat_frames <= 0 || frame < 0) {  // no song: no beats
        snprintf(text, sizeof text, "beat 0");
        return text;
    }
    const int b = frame / beat_frames;
    int i = SCENE_WINDOWS - 1;
    while (i > 0 && scene_windows[i].first > b)
        i--;
    const char *scene = scene_names[scene_windows[i].scene];
    if (frame % beat_frames == 0) {
        snprintf(text, sizeof text, "beat %d, the %s", b, scene);
    } else {  // tenths cut, not rounded: beat 19.97 is still in the window before 20
        const long long tenths = (long long)frame * 10 / beat_frames;
        snprintf(text, sizeof text, "beat %lld.%lld, the %s", tenths / 10, tenths % 10, scene);
    }
    return text;
}

int next_scene_beat(int frame, int frames_per_beat)
{
    if (frames_per_beat <= 0)  // no song: nowhere to go
        return -1;
    int b = frame / frames_per_beat;
    for (const scene_window &w : scene_windows)
        if (w.first > b)
            return w.first;
    return -1;
}

int previous_scene_beat(int frame, int frames_per_beat, int grace_frames)
{
    if (frames_per_beat <= 0)
        return 0;
    int b = frame / frames_per_beat, i = SCENE_WINDOWS - 1;
    while (i > 0 && scene_windows[i].first > b)
        i--;
    if (i > 0 && frame - scene_windows[i].first * frames_per_beat < grace_frames)
        i--;
    return scene_windows[i].first;
}

// The faces scene turns around every four beats; its marks hold its clock at the
// turns a run through the window has passed (see scene_faces).
static void set_face_marks(int b, float beat_seconds)
{
    if (b < 32 || b > 47)
        return;
    int part = (b - 32) / 4;
    if (part >= 1)
        tl.turn = (part >= 3 ? 12 : 4) * beat_seconds;
    if (part >= 2)
        tl.turn2 = 8 * beat_seconds;
}

// The titles release a card with the first track-4 note of each two beats from beat 2;
// the card of the current two beats is out once such a note has sounded in them.
static void set_title_progress(int frame, int b, int frames_per_beat)
{
    if (b >= 8) {
        tl.first = 3;
        return;
    }
    int slot = b / 2;
    if (slot < 1) {
        tl.first = 0;
        return;
    }
    tl.first = slot - 1;
    int rows_since = lastrig[4].load(std::memory_order_relaxed);
    int row_frames = frames_per_beat / 16;
    if (frame > 0 && rows_since < 10000000) {
        int note_row = (frame - 1) / row_frames - rows_since;
        if (note_row >= slot * 32)
            tl.first = slot;
    }
}

void seek_scenes(int frame, int frames_per_beat, int rate, unsigned now_ms)
{
    const int b = frame / frames_per_beat;
    const float beat_seconds = (float)frames_per_beat / rate;
    for (const scene_window &w : scene_windows) {
        if (b < w.first || b > w.last)
            continue;
        double since = (double)(frame - (long long)w.first * frames_per_beat) / rate;
        float tid = (float)((double)now_ms - since * 1000);
        if (w.clock == CLOCK_T)
            tl.tid = tid;
        else
            tl.tid2 = tid;
    }
    tl.clocks_set = 1;
    set_face_marks(b, beat_seconds);
    set_title_progress(frame, b, frames_per_beat);
    musasynk_settle();
}

int song_beat_frames(void)
{
    return 16 * syna_row_frames();
}
