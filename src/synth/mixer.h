// The mixer's passes over a block of frames: voices, echoes, filters, the sums and the
// 16-bit output. Included once for each compilation of the mixer, with MIXER_BLOCK the
// name of its entry: sequencer.cpp for any processor of the platform, mixer_wide.cpp
// with AVX on x86-64 (the same operations, so the same samples, in wider registers).
//
// Nothing here allocates, locks or calls a library function. The arithmetic is
// part of the sound: single and double precision, truncations and constants are
// as the song was mixed with, and any change must keep the output bit-identical.
#include <float.h>

#include "synth/lanes.h"
#include "synth/tables.h"

static inline short to_big_endian(int v)
{
    unsigned short u = (unsigned short)v;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    u = (unsigned short)((u >> 8) | (u << 8));
#endif
    return (short)u;
}

// A decaying value that would fall below the smallest normal float is put to zero.
// The echo rings shrink by 0.6 a pass and the filters by their coefficient a frame;
// left alone they would run for minutes through denormal numbers, which cost some
// processors a hundred times the work, and would never reach zero (the smallest
// denormal times 0.6 rounds back to itself), so the track would never fall idle.
// This does in the code what the processor's flush-to-zero mode did, on every
// platform (WebAssembly has no such mode).
//
// The mixer's sound is defined frame by frame: every value fed into an echo ring and
// every filter output goes through settle() as it is made. The mixer below computes
// exactly that, without a compare in the filter's loop-carried chain:
// - An echo ring's values are read E - 1 frames after they are written and a block is
//   shorter than that (at most a row, E is three rows), so nothing written in a block
//   is read in it: settling the block's newly written span as it is stored, and counting
//   its zeros there, gives the ring and zero_run that settling each value gives.
// - The filter runs x * q + prev * p unsettled, a chunk of frames at a time, and each
//   chunk's outputs are then scanned for denormals. Up to the first denormal output the
//   unsettled chain is the settled one (settle() leaves zeros and normal numbers as they
//   are, so both chains see the same prev at every step). From the first one on, the
//   chunk is run again with settle() on every output. The shortcut is not "a denormal
//   prev is too small to matter": added to x * q near FLT_MIN it changes the sum, whose
//   ulp is the denormal spacing there. Rerunning keeps every output, prev and so the
//   idle test (prev == 0) as settling each frame makes them.
static inline float settle(float v)
{
    return v < FLT_MIN && v > -FLT_MIN ? 0.0f : v;
}

enum { BLOCK = MIX_BLOCK_FRAMES };
enum { GROUP = 16 };    // tracks mixed together: most blocks have no more active ones
enum { CHUNK = 128 };    // frames of a filter chain between two scans for denormals

// Left and right sums of the frames of one block, built up track by track in
// increasing track order, which keeps every frame's sums bit-identical to adding
// the tracks frame by frame.
static float mix_left[BLOCK], mix_right[BLOCK];
// Per track of a group: the voice's sample at every sounding frame, then the filter's
// input x * q (filtered tracks); the track's output before its volume (every track).
// Rows a little longer than a block: rows 4 KB apart would make the processor take
// every store for one to a row that a load reads (their addresses share the low 12 bits).
enum { ROW = BLOCK + 24 };
static float track_in[GROUP][ROW], track_out[GROUP][ROW];

// A track is idle when its voice is silent, its echo ring holds only zeros and its
// filter has come to rest: it then adds nothing and changes nothing, and is skipped.
static bool idle(const syna_voice &v, int E)
{
    return v.off < 0 && v.zero_run >= E && v.prev == 0;
}

// Where a voice's lane goes once the voice has ended: it reads entry 0 of a silent
// sample and writes into a row nobody reads.
static const float no_sample[1] = {0.0f};
static float no_row[BLOCK];

// The voices of up to four sounding tracks for n frames, one in each lane: the sample at
// every frame they sound goes into track_in, `sounds[k]` gets the frames before the voice
// ended (n if it did not). Notes start only at row boundaries, which end blocks: a voice
// that falls silent stays silent to the block's end.
static void voice_steps(const int *js, const int *ks, int count, int n, int *sounds)
{
    const float *sample[4];
    float *dst[4];
    float end[4], off[4], plus[4], slide[4];
    int sounding = 0;
    for (int k = 0; k < 4; k++) {
        if (k < count) {
            const syna_voice &v = voice[js[k]];
            sample[k] = song.instr[js[k]];
            dst[k] = track_in[ks[k]];
            end[k] = (float)song.len[js[k]];
            off[k] = v.off;
            plus[k] = v.plus;
            slide[k] = v.slide;
            sounds[k] = n;
            sounding |= 1 << k;
        } else {
            sample[k] = no_sample;
            dst[k] = no_row;
            end[k] = 1.0f;
            off[k] = plus[k] = slide[k] = 0.0f;
        }
    }
    f4 off4 = f4_load(off), plus4 = f4_load(plus), slide4 = f4_load(slide), end4 = f4_load(end);
    const f4 zero = f4_splat(0.0f);
    // The lanes' pointers in locals, which stay in registers (the arrays would be read
    // again at every frame).
    const float *s0 = sample[0], *s1 = sample[1], *s2 = sample[2], *s3 = sample[3];
    float *d0 = dst[0], *d1 = dst[1], *d2 = dst[2], *d3 = dst[3];
    for (int f = 0; f < n; f++) {
        int a0, a1, a2, a3;
        f4_trunc_lanes(off4, a0, a1, a2, a3);
        d0[f] = s0[a0];
        d1[f] = s1[a1];
        d2[f] = s2[a2];
        d3[f] = s3[a3];
        off4 = f4_add(off4, plus4);
        plus4 = f4_add(plus4, slide4);
        const int ended = f4_bits(f4_or(f4_ge(off4, end4), f4_lt(off4, zero))) & sounding;
        if (ended) {
            // Past the sample's end (or before its start): the voice falls silent.
            f4_store(off, off4);
            f4_store(plus, plus4);
            for (int k = 0; k < count; k++) {
                if (ended & 1 << k) {
                    syna_voice &v = voice[js[k]];
                    v.off = -1.0f;
                    v.plus = plus[k];
                    sounds[k] = f + 1;
                    sample[k] = no_sample;
                    dst[k] = no_row;
                    off[k] = plus[k] = slide[k] = 0.0f;
                }
            }
            sounding &= ~ended;
            if (!sounding)
                return;
            off4 = f4_load(off);
            plus4 = f4_load(plus);
            slide4 = f4_load(slide);
            s0 = sample[0], s1 = sample[1], s2 = sample[2], s3 = sample[3];
            d0 = dst[0], d1 = dst[1], d2 = dst[2], d3 = dst[3];
        }
    }
    f4_store(off, off4);
    f4_store(plus, plus4);
    for (int k = 0; k < count; k++) {
        if (sounding & 1 << k) {
            syna_voice &v = voice[js[k]];
            v.off = off[k];
            v.plus = plus[k];
        }
    }
}

// The echo of `count` frames: reads the ring at `rd`, writes it at `wr` (the spans may
// overlap by all but one slot: each group of four is read before it is written).
// SOUNDING: the voice's sample is in io and is added; FEEDING: the sum is fed into the
// ring, else the ring decays; RING: false when the ring holds only zeros and nothing is
// fed, then it is neither read nor written. The sum x goes to io as x * q, the filter's
// input, when the track is FILTERED, else to out as it is.
template <bool SOUNDING, bool FEEDING, bool RING, bool FILTERED>
static bool echo_span(const float *rd, float *wr, float *io, float *out, int count, float q)
{
    int i = 0;
    f4 fed_bits = f4_splat(0.0f);  // every value written, or-ed: not zero when one was
    // +0 (q is finite), written so that a compiler cannot turn a span of zeros into a
    // call of memset: the audio thread calls no library function.
    const float zero_s = q - q;
    const f4 q4 = f4_splat(q), zero = f4_splat(zero_s);
    for (; i + 4 <= count; i += 4) {
        const f4 o = RING ? f4_load(rd + i) : zero;
        const f4 x = SOUNDING ? f4_add(o, f4_load(io + i)) : o;
        if (RING) {
            const f4 fed = f4_settle(FEEDING ? f4_scale_in_double(x, 0.2) : f4_scale_in_double(o, 0.6));
            fed_bits = f4_or(fed_bits, fed);
            f4_store(wr + i, fed);
        }
        if (FILTERED)
            f4_store(io + i, f4_mul(x, q4));
        else
            f4_store(out + i, x);
    }
    bool wrote = f4_bits(f4_nonzero_mask(fed_bits)) != 0;
    for (; i < count; i++) {
        const float o = RING ? rd[i] : zero_s;
        const float x = SOUNDING ? o + io[i] : o;
        if (RING) {
            wr[i] = settle(FEEDING ? (float)(x * 0.2) : (float)(o * 0.6));
            wrote = wrote || wr[i] != 0;
        }
        if (FILTERED)
            io[i] = x * q;
        else
            out[i] = x;
    }
    return wrote;
}

// Returns whether a value that is not zero was written into the ring.
template <bool SOUNDING, bool FEEDING, bool RING>
static bool echo_span(bool filtered, const float *rd, float *wr, float *io, float *out, int count, float q)
{
    return filtered ? echo_span<SOUNDING, FEEDING, RING, true>(rd, wr, io, out, count, q)
                    : echo_span<SOUNDING, FEEDING, RING, false>(rd, wr, io, out, count, q);
}

// Track j's echo for n frames, the first writing slot `wr` of its ring; the voice
// sounded for the first `sounds` of them (its samples in track_in[k]).
static void echo_steps(int j, int k, int n, int sounds, int wr, int E)
{
    syna_voice &v = voice[j];
    const bool filtered = song.pola[j] != 0;
    const float q = 1 - song.pola[j];
    float *io = track_in[k], *out = track_out[k];
    const bool feeding = v.eko && sounds > 0;
    if (!feeding && v.zero_run >= E) {
        // Only zeros in the ring, and only zeros go in: it stays as it is.
        if (sounds > 0)
            echo_span<true, false, false>(filtered, 0, 0, io, out, sounds, q);
        echo_span<false, false, false>(filtered, 0, 0, io + sounds, out + sounds, n - sounds, q);
        v.zero_run = E;
        return;
    }
    float *ring = song.echo[j];
    bool wrote = false;
    for (int f = 0; f < n;) {
        // A span in which neither the written nor the read slot wraps round the ring.
        const int w = wr + f < E ? wr + f : wr + f - E;
        const int r = w + 1 == E ? 0 : w + 1;
        int count = n - f;
        if (count > E - w)
            count = E - w;
        if (count > E - r)
            count = E - r;
        // ... and in which the voice either sounds throughout or is silent throughout.
        if (f < sounds && count > sounds - f)
            count = sounds - f;
        if (f >= sounds)
            wrote |= echo_span<false, false, true>(filtered, ring + r, ring + w, io + f, out + f, count, q);
        else if (v.eko)
            wrote |= echo_span<true, true, true>(filtered, ring + r, ring + w, io + f, out + f, count, q);
        else
            wrote |= echo_span<true, false, true>(filtered, ring + r, ring + w, io + f, out + f, count, q);
        f += count;
    }
    if (!wrote) {
        v.zero_run = v.zero_run < E - n ? v.zero_run + n : E;
        return;
    }
    // Zeros written in a row: the block's, counted back from its last written slot (the
    // ring's last slot comes before its first).
    int zeros = 0, w = wr + n - 1 < E ? wr + n - 1 : wr + n - 1 - E;
    while (ring[w] == 0) {
        if (w >= 3 && f4_bits(f4_nonzero_mask(f4_load(ring + w - 3))) == 0) {
            zeros += 4;  // this slot and the three before it
            w -= 4;
            if (w < 0)
                w = E - 1;
            continue;
        }
        zeros++;
        w = w == 0 ? E - 1 : w - 1;
    }
    v.zero_run = zeros;
}

// The first denormal of out[0..count), or -1.
static inline int first_denormal(const float *out, int count)
{
    int i = 0;
    f4 smallest = f4_splat(FLT_MAX);
    for (; i + 4 <= count; i += 4)
        smallest = f4_min_nonzero_magnitude(smallest, f4_load(out + i));
    if (f4_bits(f4_lt(smallest, f4_splat(FLT_MIN))) != 0)
        i = 0;  // one in the groups of four: find it; else look at the rest only
    for (; i < count; i++)
        if (out[i] != 0 && out[i] < FLT_MIN && out[i] > -FLT_MIN)
            return i;
    return -1;
}

// Where the filter's lanes without a track write.
static float no_filter_row[BLOCK];

// The filters of `count` tracks, in slots 0..count-1 of the group, for n frames:
// out = in + prev * p, with in = x * q made by the echo. Four tracks run in the lanes of
// a vector and G vectors side by side: four frames of four tracks' rows are transposed,
// so that a vector holds one frame of four tracks, filtered frame by frame and
// transposed back. Lanes without a track read a row of zeros (no_row).
template <int G>
static void filter_steps(const int *js, int count, int n)
{
    enum { LANES = 4 * G };
    const float *in[LANES];
    float *out[LANES];
    float p[LANES], prev[LANES];
    for (int k = 0; k < LANES; k++) {
        const bool track = k < count;
        in[k] = track ? track_in[k] : no_row;
        out[k] = track ? track_out[k] : no_filter_row;
        p[k] = track ? song.pola[js[k]] : 0.0f;
        prev[k] = track ? voice[js[k]].prev : 0.0f;
    }
    f4 p4[G], prev4[G];
    for (int g = 0; g < G; g++)
        p4[g] = f4_load(p + 4 * g);
    for (int f0 = 0; f0 < n; f0 += CHUNK) {
        const int f1 = f0 + CHUNK < n ? f0 + CHUNK : n;
        float before[LANES];
        for (int k = 0; k < LANES; k++)
            before[k] = prev[k];
        for (int g = 0; g < G; g++)
            prev4[g] = f4_load(prev + 4 * g);
        int f = f0;
        for (; f + 4 <= f1; f += 4) {
            for (int g = 0; g < G; g++) {
                const int k = 4 * g;
                f4 a = f4_load(in[k] + f), b = f4_load(in[k + 1] + f), c = f4_load(in[k + 2] + f),
                   d = f4_load(in[k + 3] + f);
                f4_transpose(a, b, c, d);
                a = f4_add(a, f4_mul(prev4[g], p4[g]));
                b = f4_add(b, f4_mul(a, p4[g]));
                c = f4_add(c, f4_mul(b, p4[g]));
                d = f4_add(d, f4_mul(c, p4[g]));
                prev4[g] = d;
                f4_transpose(a, b, c, d);
                f4_store(out[k] + f, a);
                f4_store(out[k + 1] + f, b);
                f4_store(out[k + 2] + f, c);
                f4_store(out[k + 3] + f, d);
            }
        }
        for (int g = 0; g < G; g++)
            f4_store(prev + 4 * g, prev4[g]);
        for (; f < f1; f++) {  // the last frames of a block whose length is not a multiple of four
            for (int k = 0; k < count; k++) {
                prev[k] = in[k][f] + prev[k] * p[k];
                out[k][f] = prev[k];
            }
        }
        for (int k = 0; k < count; k++) {
            const int at = first_denormal(out[k] + f0, f1 - f0);
            if (at < 0)
                continue;
            // From the first denormal on, as settling every output makes it.
            float x = at > 0 ? out[k][f0 + at - 1] : before[k];
            for (int f = f0 + at; f < f1; f++) {
                x = settle(in[k][f] + x * p[k]);
                out[k][f] = x;
            }
            prev[k] = x;
        }
    }
}

// Adds the outputs of `count` tracks to the sums, each with its volume and its pan, in
// the order given; out[k] is track js[k]'s. FIRST: the sums start from +0 (the block's
// first group), as if they had been cleared.
template <bool FIRST>
static void add_tracks(const int *js, const float *const *out, int count, int n)
{
    float vol[GROUP], pan[GROUP], span[GROUP];
    f4 vol4[GROUP], pan4[GROUP], span4[GROUP];
    for (int k = 0; k < count; k++) {
        vol[k] = voice[js[k]].vol;
        pan[k] = song.pan[js[k]];
        span[k] = 1 - pan[k];
        vol4[k] = f4_splat(vol[k]);
        pan4[k] = f4_splat(pan[k]);
        span4[k] = f4_splat(span[k]);
    }
    // +0 (vol is finite), written so that a compiler cannot make a call of memset.
    const float zero_s = vol[0] - vol[0];
    const f4 zero = f4_splat(zero_s);
    int f = 0;
    // Eight frames at a time: two independent chains of additions on each side keep
    // the adders busy while each chain waits for its previous sum.
    for (; f + 8 <= n; f += 8) {
        f4 left0 = FIRST ? zero : f4_load(mix_left + f), right0 = FIRST ? zero : f4_load(mix_right + f);
        f4 left1 = FIRST ? zero : f4_load(mix_left + f + 4), right1 = FIRST ? zero : f4_load(mix_right + f + 4);
        for (int k = 0; k < count; k++) {
            const f4 y0 = f4_mul(f4_load(out[k] + f), vol4[k]);
            const f4 y1 = f4_mul(f4_load(out[k] + f + 4), vol4[k]);
            left0 = f4_add(left0, f4_mul(pan4[k], y0));
            left1 = f4_add(left1, f4_mul(pan4[k], y1));
            right0 = f4_add(right0, f4_mul(span4[k], y0));
            right1 = f4_add(right1, f4_mul(span4[k], y1));
        }
        f4_store(mix_left + f, left0);
        f4_store(mix_left + f + 4, left1);
        f4_store(mix_right + f, right0);
        f4_store(mix_right + f + 4, right1);
    }
    for (; f + 4 <= n; f += 4) {
        f4 left = FIRST ? zero : f4_load(mix_left + f), right = FIRST ? zero : f4_load(mix_right + f);
        for (int k = 0; k < count; k++) {
            const f4 y = f4_mul(f4_load(out[k] + f), vol4[k]);
            left = f4_add(left, f4_mul(pan4[k], y));
            right = f4_add(right, f4_mul(span4[k], y));
        }
        f4_store(mix_left + f, left);
        f4_store(mix_right + f, right);
    }
    for (; f < n; f++) {
        if (FIRST)
            mix_left[f] = mix_right[f] = zero_s;
        for (int k = 0; k < count; k++) {
            const float y = out[k][f] * vol[k];
            mix_left[f] = mix_left[f] + pan[k] * y;
            mix_right[f] = mix_right[f] + span[k] * y;
        }
    }
}

// Up to GROUP tracks (in increasing order) for n frames, the first frame writing echo
// slot `wr`: their voices, echoes and filters, then their outputs added in track order.
// The filtered tracks take the first slots of the group's buffers, the others the last.
// `first`: the block's first group, whose sums start from zero.
static void mix_group(const int *js, int count, int n, int wr, int E, bool first)
{
    int slot[GROUP], filtered_j[GROUP], filters = 0, unfiltered = 0;
    for (int k = 0; k < count; k++)
        if (song.pola[js[k]] != 0)
            filtered_j[filters++] = js[k];
    for (int k = 0; k < count; k++)
        slot[k] = song.pola[js[k]] != 0 ? 0 : filters + unfiltered++;
    for (int k = 0, i = 0; k < count; k++)
        if (song.pola[js[k]] != 0)
            slot[k] = i++;

    int sounding_j[GROUP], sounding_k[GROUP], sounds[GROUP] = {0}, voices = 0;
    for (int k = 0; k < count; k++) {
        if (voice[js[k]].off >= 0) {
            sounding_j[voices] = js[k];
            sounding_k[voices++] = slot[k];
        }
    }
    int voice_sounds[GROUP];
    for (int i = 0; i < voices; i += 4)
        voice_steps(sounding_j + i, sounding_k + i, voices - i < 4 ? voices - i : 4, n, voice_sounds + i);
    for (int i = 0; i < voices; i++)
        sounds[sounding_k[i]] = voice_sounds[i];

    for (int k = 0; k < count; k++)
        echo_steps(js[k], slot[k], n, sounds[slot[k]], wr, E);
    switch ((filters + 3) / 4) {  // filters <= GROUP
    case 4: filter_steps<4>(filtered_j, filters, n); break;
    case 3: filter_steps<3>(filtered_j, filters, n); break;
    case 2: filter_steps<2>(filtered_j, filters, n); break;
    case 1: filter_steps<1>(filtered_j, filters, n); break;
    }
    const float *out[GROUP];
    for (int k = 0; k < count; k++) {
        out[k] = track_out[slot[k]];
        voice[js[k]].prev = out[k][n - 1];
    }
    if (first)
        add_tracks<true>(js, out, count, n);
    else
        add_tracks<false>(js, out, count, n);
}

// Clamps the sums to +-3.0, scales them by 10922 and stores them big-endian.
static void write_block(short *out, int n)
{
    int f = 0;
    for (; f + 4 <= n; f += 4)
        f4_write_samples(out + 2 * f, f4_load(mix_left + f), f4_load(mix_right + f));
    for (; f < n; f++) {
        double l = mix_left[f], r = mix_right[f];
        l = l > 3.0 ? 3.0 : l < -3.0 ? -3.0 : l;
        r = r > 3.0 ? 3.0 : r < -3.0 ? -3.0 : r;
        out[2 * f] = to_big_endian((int)(l * 10922.0));
        out[2 * f + 1] = to_big_endian((int)(r * 10922.0));
    }
}

void MIXER_BLOCK(int tracks, int n, int wr, int E, short *out)
{
    int active[SYNA_TRACKS], count = 0;
    for (int j = 1; j <= tracks; j++)
        if (!idle(voice[j], E))
            active[count++] = j;
    // The first group's sums start from zero; with no group, silence. The zero is +0
    // (n >= 0), written so that a compiler cannot turn the loop into a call of memset.
    const float zero = (float)n * 0.0f;
    for (int f = 0; f < n && count == 0; f++)
        mix_left[f] = mix_right[f] = zero;
    for (int k = 0; k < count; k += GROUP)
        mix_group(active + k, count - k < GROUP ? count - k : GROUP, n, wr, E, k == 0);
    write_block(out, n);
}
