// The sequencer on the audio thread: rows and events, and the mixer's blocks (synth/mixer.h).
//
// Nothing here allocates, locks or calls a library function. The arithmetic is
// part of the sound: single and double precision, truncations and constants are
// as the song was mixed with, and any change must keep the output bit-identical.
#include <atomic>

#include "synth/tables.h"

#define MIXER_BLOCK mix_block
#include "synth/mixer.h"

// One row of track j: count the row, move along the pattern and its list, run the event.
static void row_step(int j)
{
    syna_voice &v = voice[j];
    lastrig[j].store(lastrig[j].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (v.ti == -2)
        return;
    const int *list = song.trak[j];
    v.pi++;
    if (v.ti == -1 || song.ptn[list[v.ti]][v.pi] == EV_END) {
        v.ti++;
        if (list[v.ti] == EV_LOOP)
            v.ti = 0;
        if (list[v.ti] == EV_END)
            v.ti = -2;
        v.pi = 0;
    }
    if (v.ti == -2)
        return;
    const int *slot = song.ptn[list[v.ti]];
    int ev = slot[v.pi];
    switch (ev) {
    case EV_EMPTY: break;
    case EV_ECHO1: v.eko = 1; break;
    case EV_ECHO0: v.eko = 0; break;
    case EV_STOP: v.off = -1.0f; break;
    case EV_VOL: v.vol = (float)(slot[++v.pi] * 0.01); break;
    case EV_SLD: v.slide = (float)(slot[++v.pi] * 0.00001); break;
    default:  // a note of frequency ev
        lastrig[j].store(0, std::memory_order_relaxed);
        v.off = 0.0f;
        v.plus = (float)ev * 0.0038167939f;
        break;
    }
}

void syna_play(short *buffer, int frames)
{
    if (frames <= 0)
        return;
    // Without a song (no tempo yet, or a refused one) no track plays and no row
    // begins, so the loop below writes silence.
    const bool have_song = song.update > 0;
    const int update = have_song ? song.update : 1 << 30;
    const int E = have_song ? song.ekolen : 1 << 30;
    const int tracks = have_song ? song.tracks : 0;

    // Positions in the row and in the echo rings, from the frame count taken as
    // unsigned so that they stay inside the rings even after it wraps (13.5 hours).
    int row_frame = (int)((unsigned)counter % (unsigned)update);
    int echo_write = (int)((unsigned)counter % (unsigned)E);
    for (int i = 0; i < frames;) {
        if (row_frame == 0) {
            beat.store(counter / update / 16, std::memory_order_relaxed);
            for (int j = 1; j <= tracks; j++)
                row_step(j);
        }
        // A block ends at the call's end, the next row boundary or BLOCK frames.
        int n = frames - i;
        if (n > update - row_frame)
            n = update - row_frame;
        if (n > MIX_BLOCK_FRAMES)
            n = MIX_BLOCK_FRAMES;
#ifdef TAVIO_WIDE_MIXER
        if (mixer_wide)
            mix_block_wide(tracks, n, echo_write, E, buffer + 2 * i);
        else
#endif
            mix_block(tracks, n, echo_write, E, buffer + 2 * i);

        i += n;
        counter = (int)((unsigned)counter + (unsigned)n);
        row_frame = row_frame + n == update ? 0 : row_frame + n;
        echo_write = echo_write + n >= E ? echo_write + n - E : echo_write + n;
    }
}

// The tables reach the audio thread through this counter: the parser's release store
// and the callback's acquire load order every write of the start-up before the first
// sample, whatever the media library does inside when it unpauses the device.
static std::atomic<unsigned> tables_published;

void publish_tables(void)
{
    tables_published.fetch_add(1, std::memory_order_release);
}

void pakki(void *, unsigned char *stream, int bytes)
{
    (void)tables_published.load(std::memory_order_acquire);
    syna_play((short *)stream, bytes / 4);
}

int syna_row_frames(void)
{
    return song.update;
}

int syna_tempo(void)
{
    return song.bpm;
}
