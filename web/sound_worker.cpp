// The song's sound in the page's Web Worker (tavio-sound.js, driven by sound_worker.js): the
// desktop's synthesizer parses the song, moves it and renders it in blocks, with the sync
// state the scenes read at every row boundary in them. No thread, no file, no timer here.
#include <emscripten.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "synth/synth.h"

enum { RATE = 44100 };                // frames per second, as the desktop's device
enum { MAX_BLOCK = 4096 };            // the most frames one sound_render call renders
enum { ROW_INTS = 2 + SYNA_TRACKS };  // a row state: song frame, beat, lastrig of every track

static short block[MAX_BLOCK * 2];           // the last block: stereo, in the host's byte order
static int rows[MAX_BLOCK][ROW_INTS];        // the row states begun in it (a row may be 1 frame)
static int state[ROW_INTS];                  // the state where the song stands (sound_go)
static std::string good_text;                // the song that plays, as given
static std::string parsed;                   // the copy the parser cuts in place
static char message[320];                    // why the last song given was refused

static int parse(const std::string &text)
{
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
