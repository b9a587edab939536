// Rehearsing the show: the state of the scenes at any song position, jumps, a song file.
#include "shell/rehearsal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/scenes.h"
#include "shell/sync.h"
#include "synth/synth.h"

const int scene_start_beats[SCENE_STARTS] = {0, 8, 20, 32, 48, 56, 64, 71};

int next_scene_beat(int frame, int frames_per_beat)
{
    int b = frame / frames_per_beat;
    for (int i = 0; i < SCENE_STARTS; i++)
        if (scene_start_beats[i] > b)
            return scene_start_beats[i];
    return -1;
}

int previous_scene_beat(int frame, int frames_per_beat, int grace_frames)
{
    int b = frame / frames_per_beat, i = SCENE_STARTS - 1;
    while (i > 0 && scene_start_beats[i] > b)
        i--;
    if (i > 0 && frame - scene_start_beats[i] * frames_per_beat < grace_frames)
        i--;
    return scene_start_beats[i];
}

// Which clock each window reads, from its first beat on (the ball reads the clock of
// the titles and then of the parade, so it needs no entry of its own).
enum { CLOCK_T, CLOCK_T2 };
static const struct {
    int first, last, clock;
} window_clocks[] = {
    {0, 7, CLOCK_T},    {8, 19, CLOCK_T2},  {20, 31, CLOCK_T}, {32, 47, CLOCK_T2},
    {48, 55, CLOCK_T},  {56, 63, CLOCK_T2}, {64, 71, CLOCK_T}, {71, 0x7fffffff, CLOCK_T2},
};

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
    for (const auto &w : window_clocks) {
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

void show_seek(int frame)
{
    synth_hold();
    // The synthesizer always holds what a straight run from the start has at its frame
    // count (the callback, the stand-in of a stuck device and every seek keep it so), so
    // a jump forward may play on silently from there: the cost is the distance from
    // there or from a state kept at an earlier jump, not the whole way from the start.
    syna_jump(frame);
    syna_keep_state();  // the jump keys come back to scene starts: the next time it is a copy
    show_follow_seek(frame);
    synth_release();
}

void show_follow_seek(int frame)
{
    // The sequencer publishes the beat of a row boundary when it renders the row's
    // first frame; the show needs it now, so that its first frame is of that beat.
    beat.store(frame / song_beat_frames(), std::memory_order_relaxed);
    unsigned now = show_ticks();
    seek_scenes(frame, song_beat_frames(), 44100, now);
    song_moved(now);
}

static std::string good_song;  // the text of the last song file that played

// Keeps the text that syna_load accepted, for when a later edit cannot be played.
static void keep_song_text(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    good_song = text;
}

int show_load_song(const char *path)
{
    if (syna_load(path) < 0) {
        syna_report_error(path);
        return -1;
    }
    keep_song_text(path);
    return 0;
}

int show_reload_song(const char *path)
{
    synth_hold();
    const int old_beat_frames = song_beat_frames();
    const long long frame = counter;
    syna_clear_song();
    int result = 0;
    if (syna_load(path) < 0) {
        syna_report_error(path);
        result = -1;
        fprintf(stderr, "%s: the song before plays on\n", path);
        static std::string text;
        text = good_song;
        syna_clear_song();
        syna_get(&text[0]);
    } else {
        keep_song_text(path);
    }
    // The same song position, in beats, whatever the new tempo.
    long long at = frame * song_beat_frames() / old_beat_frames;
    syna_seek((int)at);
    beat.store((int)(at / song_beat_frames()), std::memory_order_relaxed);
    musasynk_settle();
    song_moved(show_ticks());
    synth_release();
    return result;
}
