// Moves the song to any frame, with exactly the state a straight run from its start has there.
#include <stdlib.h>
#include <string.h>

#include "synth/tables.h"

// States kept at frames the show jumped to (syna_keep_state). A seek starts from the
// latest one at or before its frame instead of from the song's start: the show's jumps
// land on a few scene starts, which then cost a copy and not a render of the song up to
// them. At most KEPT_STATES of them, and no more than their echo rings fit in
// KEPT_FLOATS floats (64 MB: a slow song's long rings leave room for fewer).
enum { KEPT_STATES = 12, KEPT_FLOATS = 16 << 20 };
struct kept_state {
    int frame;             // the song frame it holds, -1 = none
    unsigned song_serial;  // the song it belongs to (song_serial when kept)
    unsigned last_use;     // use_clock at its last keep or use, to replace the oldest
    int beat;
    int lastrig[SYNA_TRACKS];
    syna_voice voice[SYNA_TRACKS];
    float *rings;          // every track's echo ring in turn, echo_frames[j] floats each
    size_t ring_capacity;  // floats allocated in rings
};
static kept_state kept[KEPT_STATES];
static unsigned song_serial = 1;  // changes with every song parsed or cleared
static unsigned use_clock;

static size_t ring_floats(void)
{
    size_t n = 0;
    for (int j = 0; j < SYNA_TRACKS; j++)
        if (song.echo[j])
            n += (size_t)song.echo_frames[j];
    return n;
}

void reset_playback(void)
{
    for (int j = 0; j < SYNA_TRACKS; j++) {
        voice[j].ti = -1;
        voice[j].pi = 0;
        voice[j].off = -1.0f;
        voice[j].plus = 0.0f;
        voice[j].slide = 0.0f;
        voice[j].vol = 1.0f;
        voice[j].eko = 0;
        voice[j].prev = 0.0f;
        voice[j].zero_run = 1 << 30;  // the rings start all zero
        lastrig[j].store(10000000, std::memory_order_relaxed);
    }
    counter = 0;
    beat.store(0, std::memory_order_relaxed);
}

void song_changed(void)
{
    reset_playback();
    song_serial++;  // the kept states of the song before no longer match
}

// Copies the state at this frame into k (`floats`: ring_floats()); 0, or -1 with k empty
// when its rings cannot be had.
static int store(kept_state &k, size_t floats)
{
    if (k.ring_capacity < floats || k.ring_capacity > 2 * floats) {
        free(k.rings);
        k.ring_capacity = 0;
        k.rings = (float *)malloc((floats ? floats : 1) * sizeof(float));
        if (!k.rings) {
            k.frame = -1;
            return -1;
        }
        k.ring_capacity = floats;
    }
    float *at = k.rings;
    for (int j = 0; j < SYNA_TRACKS; j++) {
        if (!song.echo[j])
            continue;
        memcpy(at, song.echo[j], (size_t)song.echo_frames[j] * sizeof(float));
        at += song.echo_frames[j];
    }
    memcpy(k.voice, voice, sizeof voice);
    for (int j = 0; j < SYNA_TRACKS; j++)
        k.lastrig[j] = lastrig[j].load(std::memory_order_relaxed);
    k.beat = beat.load(std::memory_order_relaxed);
    k.frame = counter;
    k.song_serial = song_serial;
    return 0;
}

void syna_keep_state(void)
{
    if (song.update <= 0)
        return;
    const size_t floats = ring_floats();
    const size_t room = floats ? (size_t)KEPT_FLOATS / floats : (size_t)KEPT_STATES;
    const int slots = room < KEPT_STATES ? (int)room : KEPT_STATES;
    for (int i = slots; i < KEPT_STATES; i++) {  // no room for these with this song's rings
        free(kept[i].rings);
        kept[i].rings = NULL;
        kept[i].ring_capacity = 0;
        kept[i].frame = -1;
    }
    if (slots == 0)
        return;
    kept_state *k = &kept[0];
    for (int i = 0; i < slots; i++) {
        kept_state &s = kept[i];
        if (s.song_serial == song_serial && s.frame == counter) {  // kept already
            s.last_use = ++use_clock;
            return;
        }
        if (s.song_serial != song_serial || s.frame < 0)
            s.frame = -1;  // a slot of an earlier song is free
        if (k->frame >= 0 && (s.frame < 0 || s.last_use < k->last_use))
            k = &s;
    }
    if (store(*k, floats) == 0)
        k->last_use = ++use_clock;
}

// The kept state of this song latest at or before `frame`, or NULL.
static kept_state *kept_before(int frame)
{
    kept_state *best = NULL;
    for (auto &s : kept)
        if (s.song_serial == song_serial && s.frame >= 0 && s.frame <= frame &&
            (!best || s.frame > best->frame))
            best = &s;
    return best;
}

static void restore(kept_state &k)
{
    const float *at = k.rings;
    for (int j = 0; j < SYNA_TRACKS; j++) {
        if (!song.echo[j])
            continue;
        memcpy(song.echo[j], at, (size_t)song.echo_frames[j] * sizeof(float));
        at += song.echo_frames[j];
    }
    memcpy(voice, k.voice, sizeof voice);
    for (int j = 0; j < SYNA_TRACKS; j++)
        lastrig[j].store(k.lastrig[j], std::memory_order_relaxed);
    beat.store(k.beat, std::memory_order_relaxed);
    counter = k.frame;
    k.last_use = ++use_clock;
}

// States held aside, outside the kept ones and never used by a seek: the page's sound
// worker holds the song where it plays while it renders elsewhere in the background.
static kept_state held[SYNA_HELD_STATES];

void syna_hold_state(int slot)
{
    if (slot >= 0 && slot < SYNA_HELD_STATES && song.update > 0)
        store(held[slot], ring_floats());
}

int syna_resume_state(int slot)
{
    if (slot < 0 || slot >= SYNA_HELD_STATES || held[slot].frame < 0 || held[slot].song_serial != song_serial)
        return -1;
    restore(held[slot]);
    return 0;
}

// The song is rendered silently, from its start or from a kept state, with the mixer's
// own arithmetic: every voice, echo ring, filter, volume, slide and note count is then
// what a run that played all those frames has, so the music goes on as it would have.
void syna_seek(int frame)
{
    syna_seek_from(frame);
    syna_play_silently(frame);
}

void syna_seek_reset(void)
{
    reset_playback();
    for (int j = 0; j < SYNA_TRACKS; j++)
        if (song.echo[j] && song.ekolen > 0)
            memset(song.echo[j], 0, (size_t)song.ekolen * sizeof(float));
}

void syna_seek_from(int frame)
{
    if (kept_state *k = kept_before(frame))
        restore(*k);
    else
        syna_seek_reset();
}

void syna_jump_from(int frame)
{
    const kept_state *k = kept_before(frame);
    if (counter > frame || (k && k->frame > counter))
        syna_seek_from(frame);
}

void syna_jump(int frame)
{
    syna_jump_from(frame);
    syna_play_silently(frame);
}

void syna_play_silently(int frame)
{
    static short scratch[2 * 4096];  // rendered and thrown away
    while (counter < frame) {
        int n = frame - counter;
        syna_play(scratch, n < 4096 ? n : 4096);
    }
}
