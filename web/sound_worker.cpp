// The song's sound in the page's Web Worker (tavio-sound.js, driven by sound_worker.js): the
// desktop's synthesizer parses the song, moves it and renders it in blocks, with the sync
// state the scenes read at every row boundary in them. No thread, no file, no timer here.
#include <emscripten.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "shell/show.h"
#include "synth/synth.h"

enum { RATE = SHOW_RATE };            // frames per second, as the desktop's device
enum { MAX_BLOCK = 4096 };            // the most frames one sound_render call renders
enum { ROW_INTS = 2 + SYNA_TRACKS };  // a row state: song frame, beat, lastrig of every track

static short block[MAX_BLOCK * 2];           // the last block: stereo, in the host's byte order
static int rows[MAX_BLOCK][ROW_INTS];        // the row states begun in it (a row may be 1 frame)
static int state[ROW_INTS];                  // the state where the song stands (sound_go)
static std::string good_text;                // the song that plays, as given
static std::string parsed;                   // the copy the parser cuts in place
static char message[320];                    // why the last song given was refused

// The states at the scene windows' first beats, kept in the background (sound_keep_slice)
// so that the page's jumps to them cost a copy and not a render of the song up to them.
enum { MAX_SCENES = 16 };
enum { SLICE_FRAMES = 65536 };  // song frames a slice renders: a few milliseconds' work
enum { HELD_LIVE = 0, HELD_BACKGROUND = 1 };  // syna_hold_state slots
static int scene_beats[MAX_SCENES];  // in increasing order
static int scenes;                   // entries of scene_beats
static int scenes_kept;              // scenes whose state is kept, from the first
static int background_at = -1;       // song frame of the state held in HELD_BACKGROUND, -1 none

static int parse(const std::string &text)
{
    scenes_kept = 0;  // a new song, new states
    background_at = -1;
    syna_clear_song();
    parsed = text;
    return syna_get(&parsed[0]);
}

static void take_state(int *to, int frame)
{
    to[0] = frame;
    to[1] = beat.load(std::memory_order_relaxed);
    for (int j = 0; j < SYNA_TRACKS; j++)
        to[2 + j] = lastrig[j].load(std::memory_order_relaxed);
}

// The tables and the built-in song. 0, or -1 (the reason in sound_message).
extern "C" EMSCRIPTEN_KEEPALIVE int sound_prepare(void)
{
    extern const unsigned piisi_size;
    syna_init(RATE);
    good_text.assign((const char *)piisi, piisi_size);
    if (parse(good_text) < 0) {
        snprintf(message, sizeof message, "embedded song: %s", syna_error());
        return -1;
    }
    return 0;
}

// A song's text: 0 once it plays (from its start: the page moves it on), or -1 with
// "NAME:LINE: reason" in sound_message, as tavio-song reports it; the song before is
// then parsed again and goes on from the frame it was at.
extern "C" EMSCRIPTEN_KEEPALIVE int sound_load(const char *text, const char *name)
{
    const int at = counter;
    if (parse(text) == 0) {
        good_text = text;
        return 0;
    }
    if (syna_error_line() > 0)
        snprintf(message, sizeof message, "%s:%d: %s", name, syna_error_line(), syna_error());
    else
        snprintf(message, sizeof message, "%s: %s", name, syna_error());
    if (parse(good_text) == 0)  // parsed once before: only memory running out fails it
        syna_jump(at);
    return -1;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *sound_message(void)
{
    return message;
}

// Moves the song to `frame` (playing on when that is nearer, else from a kept state or
// the start) and keeps the state there, since the keys come back to the same places.
// Returns the state there: the frame, the beat and the note counts of the rows before it.
extern "C" EMSCRIPTEN_KEEPALIVE const int *sound_go(int frame)
{
    syna_jump(frame);
    syna_keep_state();
    take_state(state, frame);
    return state;
}

// A move far into a slow song, in slices: plays on silently towards `frame` (from a kept
// state or the start when that is nearer) by at most `frames` frames; returns the frame
// the song is at. The worker reads its messages between slices and says how far it is.
extern "C" EMSCRIPTEN_KEEPALIVE int sound_toward(int frame, int frames)
{
    syna_jump_from(frame);
    const long long next = (long long)counter + frames;
    syna_play_silently(next < frame ? (int)next : frame);
    return counter;
}

// The first beats of the scene windows, in increasing order (up to MAX_SCENES).
extern "C" EMSCRIPTEN_KEEPALIVE void sound_scenes(const int *beats, int count)
{
    scenes = 0;
    for (int i = 0; i < count && scenes < MAX_SCENES; i++)
        if (beats[i] >= 0 && (scenes == 0 || beats[i] > scene_beats[scenes - 1]))
            scene_beats[scenes++] = beats[i];
    scenes_kept = 0;
    background_at = -1;
}

// One slice of the background work: renders at most SLICE_FRAMES frames of the song from
// the last scene start kept towards the next, keeping its state there, and puts the song
// back where it plays. Returns 1 while scene starts are left to keep, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int sound_keep_slice(void)
{
    const int beat_frames = 16 * syna_row_frames();
    if (beat_frames <= 0 || scenes_kept >= scenes)
        return 0;
    const int at = counter;
    syna_hold_state(HELD_LIVE);
    const int goal = scene_beats[scenes_kept] * beat_frames;
    if (background_at < 0 || syna_resume_state(HELD_BACKGROUND) < 0)
        syna_seek_from(goal);
    const int to = goal - counter > SLICE_FRAMES ? counter + SLICE_FRAMES : goal;
    syna_play_silently(to);
    if (to == goal) {
        syna_keep_state();
        scenes_kept++;
    }
    syna_hold_state(HELD_BACKGROUND);
    background_at = counter;
    if (syna_resume_state(HELD_LIVE) < 0)  // only when memory ran out
        syna_seek(at);
    return scenes_kept < scenes;
}

// Renders the next `frames` frames (up to MAX_BLOCK) into sound_block; returns how many
// rows began in them, whose states are in sound_rows. The rows are rendered up to their
// first frame, which steps the tracks, and their state taken there.
extern "C" EMSCRIPTEN_KEEPALIVE int sound_render(int frames)
{
    if (frames > MAX_BLOCK)
        frames = MAX_BLOCK;
    const int update = syna_row_frames();
    int done = 0, count = 0;
    while (done < frames) {
        int n = frames - done;
        if (update > 0) {
            const int into = (int)((unsigned)counter % (unsigned)update);
            if (into == 0) {
                const int first = counter;
                syna_play(block + 2 * done, 1);
                take_state(rows[count++], first);
                done++;
                continue;
            }
            if (n > update - into)
                n = update - into;
        }
        syna_play(block + 2 * done, n);
        done += n;
    }
    // The synthesizer writes big-endian samples, as the desktop's device takes them.
    for (int i = 0; i < 2 * frames; i++) {
        const unsigned short u = (unsigned short)block[i];
        block[i] = (short)(unsigned short)((u >> 8) | (u << 8));
    }
    return count;
}

extern "C" EMSCRIPTEN_KEEPALIVE short *sound_block(void)
{
    return block;
}

extern "C" EMSCRIPTEN_KEEPALIVE int *sound_rows(void)
{
    return &rows[0][0];
}

// The sound's frames per second.
extern "C" EMSCRIPTEN_KEEPALIVE int sound_rate(void)
{
    return RATE;
}

// The song's frames per row, and its tempo as written (for the page's song facts).
extern "C" EMSCRIPTEN_KEEPALIVE int sound_row_frames(void)
{
    return syna_row_frames();
}

extern "C" EMSCRIPTEN_KEEPALIVE int sound_tempo(void)
{
    return syna_tempo();
}

int main(void)
{
    return 0;
}
