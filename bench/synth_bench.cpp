// Prints the synthesizer's start-up time (syna_init + syna_get of the embedded song),
// its offline render speed over the whole song, the time a seek takes, and the memory it holds;
// and the same speed and seeks for a reference mixer, a plain scalar copy of the mixer as it
// was before its block passes (one frame of every track at a time, each echo and filter
// value settled as it is made), timed in turn with the mixer in the same run so that their
// ratio holds on a busy machine. Both mixers' samples are compared too.
#include <float.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "synth/tables.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

// CPU time of this thread: on a shared machine, wall time also counts the waits
// for a core, which say nothing of the synthesizer. Built for node, the CPU time of
// the node process (its compiler threads too; the best of several runs leaves them out).
static double now(void)
{
#ifdef __EMSCRIPTEN__
    return EM_ASM_DOUBLE({
        const u = process.cpuUsage();
        return (u.user + u.system) / 1e6;
    });
#else
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
#endif
}

// The reference mixer: the sequencer's row step and the mixer's previous inner loop,
// copied as they were. It plays the same song tables and voices as syna_play.
namespace reference {

short to_big_endian(int v)
{
    unsigned short u = (unsigned short)v;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    u = (unsigned short)((u >> 8) | (u << 8));
#endif
    return (short)u;
}

void row_step(int j)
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
    default:
        lastrig[j].store(0, std::memory_order_relaxed);
        v.off = 0.0f;
        v.plus = (float)ev * 0.0038167939f;
        break;
    }
}

inline float settle(float v)
{
    return v < FLT_MIN && v > -FLT_MIN ? 0.0f : v;
}

enum { BLOCK = 1024 };
float mix_left[BLOCK], mix_right[BLOCK];

bool idle(const syna_voice &v, int E)
{
    return v.off < 0 && v.zero_run >= E && v.prev == 0;
}

template <int K>
void mix_tracks(const int *js, int n, int wr, int E)
{
    float *ring[K];
    const float *sample[K];
    float end[K], p[K], q[K], pan[K], span[K], off[K], plus[K], prev[K], slide[K], vol[K];
    int eko[K], zero_run[K];
    for (int k = 0; k < K; k++) {
        const int j = js[k];
        const syna_voice &v = voice[j];
        ring[k] = song.echo[j];
        sample[k] = song.instr[j];
        end[k] = (float)song.len[j];
        p[k] = song.pola[j];
        q[k] = 1 - p[k];
        pan[k] = song.pan[j];
        span[k] = 1 - pan[k];
        off[k] = v.off;
        plus[k] = v.plus;
        prev[k] = v.prev;
        slide[k] = v.slide;
        vol[k] = v.vol;
        eko[k] = v.eko;
        zero_run[k] = v.zero_run;
    }
    int rd = wr + 1 == E ? 0 : wr + 1;
    for (int f = 0; f < n; f++) {
        float left = mix_left[f], right = mix_right[f];
        for (int k = 0; k < K; k++) {
            const float o = ring[k][rd];
            float fed = (float)(o * 0.6);
            float x;
            if (off[k] >= 0) {
                x = o + sample[k][(int)off[k]];
                if (eko[k])
                    fed = (float)(x * 0.2);
                off[k] = off[k] + plus[k];
                plus[k] = plus[k] + slide[k];
                if (off[k] >= end[k] || off[k] < 0)
                    off[k] = -1.0f;
            } else {
                x = o;
            }
            fed = settle(fed);
            ring[k][wr] = fed;
            zero_run[k] = fed == 0 ? (zero_run[k] < E ? zero_run[k] + 1 : E) : 0;
            if (p[k] != 0)
                x = settle(x * q[k] + prev[k] * p[k]);
            prev[k] = x;
            const float y = x * vol[k];
            left = left + pan[k] * y;
            right = right + span[k] * y;
        }
        mix_left[f] = left;
        mix_right[f] = right;
        wr = rd;
        rd = rd + 1 == E ? 0 : rd + 1;
    }
    for (int k = 0; k < K; k++) {
        syna_voice &v = voice[js[k]];
        v.off = off[k];
        v.plus = plus[k];
        v.prev = prev[k];
        v.zero_run = zero_run[k];
    }
}

void write_block(short *out, int n)
{
    for (int f = 0; f < n; f++) {
        double l = mix_left[f], r = mix_right[f];
        l = l > 3.0 ? 3.0 : l < -3.0 ? -3.0 : l;
        r = r > 3.0 ? 3.0 : r < -3.0 ? -3.0 : r;
        out[2 * f] = to_big_endian((int)(l * 10922.0));
        out[2 * f + 1] = to_big_endian((int)(r * 10922.0));
    }
}

void play(short *buffer, int frames)
{
    if (frames <= 0)
        return;
    const bool have_song = song.update > 0;
    const int update = have_song ? song.update : 1 << 30;
    const int E = have_song ? song.ekolen : 1 << 30;
    const int tracks = have_song ? song.tracks : 0;
    int row_frame = (int)((unsigned)counter % (unsigned)update);
    int echo_write = (int)((unsigned)counter % (unsigned)E);
    for (int i = 0; i < frames;) {
        if (row_frame == 0) {
            beat.store(counter / update / 16, std::memory_order_relaxed);
            for (int j = 1; j <= tracks; j++)
                row_step(j);
        }
        int n = frames - i;
        if (n > update - row_frame)
            n = update - row_frame;
        if (n > BLOCK)
            n = BLOCK;
        for (int f = 0; f < n; f++)
            mix_left[f] = mix_right[f] = 0.0f;
        int active[SYNA_TRACKS], count = 0;
        for (int j = 1; j <= tracks; j++)
            if (!idle(voice[j], E))
                active[count++] = j;
        int k = 0;
        for (; k + 4 <= count; k += 4)
            mix_tracks<4>(active + k, n, echo_write, E);
        switch (count - k) {
        case 3: mix_tracks<3>(active + k, n, echo_write, E); break;
        case 2: mix_tracks<2>(active + k, n, echo_write, E); break;
        case 1: mix_tracks<1>(active + k, n, echo_write, E); break;
        }
        write_block(buffer + 2 * i, n);
        i += n;
        counter = (int)((unsigned)counter + (unsigned)n);
        row_frame = row_frame + n == update ? 0 : row_frame + n;
        echo_write = echo_write + n >= E ? echo_write + n - E : echo_write + n;
    }
}

void seek(int frame)
{
    static short scratch[2 * 4096];
    syna_seek_reset();
    while (counter < frame) {
        int n = frame - counter;
        play(scratch, n < 4096 ? n : 4096);
    }
}

}  // namespace reference

typedef void play_function(short *buffer, int frames);

// CPU time of one render of the whole song from its start, into `out` when given.
static double render(play_function *play, int frames, short *out)
{
    static short buf[2 * 1024];
    syna_seek_reset();
    double t0 = now();
    for (int done = 0; done < frames; done += 1024) {
        const int n = frames - done < 1024 ? frames - done : 1024;
        play(out ? out + 2 * (size_t)done : buf, n);
    }
    return now() - t0;
}

static double start_up(void)
{
    std::vector<char> text((const char *)piisi, (const char *)piisi + strlen((const char *)piisi) + 1);
    double t0 = now();
    syna_init(44100);
    if (syna_get(text.data()) < 0) {
        fprintf(stderr, "synth_bench: embedded song:%d: %s\n", syna_error_line(), syna_error());
        return -1;
    }
    return now() - t0;
}

int main(void)
{
    const int runs = 5;
    double best_start = 1e9;
    for (int i = 0; i < runs; i++) {
        double t = start_up();
        if (t < 0)
            return 1;
        best_start = t < best_start ? t : best_start;
    }
    printf("syna_init + syna_get (embedded song): %.1f ms CPU time (best of %d)\n", best_start * 1000, runs);

    const int frames = 73 * 16 * song.update + 1;  // to the show's end
    const double seconds = (double)frames / waves.global;

    // Same samples: one render of the whole song by each mixer, compared.
    {
        std::vector<short> mixed(2 * (size_t)frames), ref(2 * (size_t)frames);
        render(syna_play, frames, mixed.data());
        render(reference::play, frames, ref.data());
        size_t differ = 0;
        for (size_t i = 0; i < mixed.size(); i++)
            differ += mixed[i] != ref[i];
        printf("samples: %s the reference mixer's (%zu of %zu differ)\n", differ ? "NOT the same as" : "the same as",
               differ, mixed.size());
    }

    // The two mixers in turn, best of 3 each.
    double best_render = 1e9, best_ref = 1e9;
    for (int i = 0; i < 3; i++) {
        double t = render(syna_play, frames, NULL);
        best_render = t < best_render ? t : best_render;
        t = render(reference::play, frames, NULL);
        best_ref = t < best_ref ? t : best_ref;
    }
    printf("offline render: %.2f s of song in %.3f s CPU time, %.0f times real time (best of 3, one core)\n",
           seconds, best_render, seconds / best_render);
    printf("reference mixer render: %.2f s of song in %.3f s CPU time, %.0f times real time; "
           "the mixer is %.2f times as fast\n",
           seconds, best_ref, seconds / best_ref, best_ref / best_render);

    // A jump in the show (tavio --from, the keys) renders the song silently up to it.
    const int seek_beats[] = {8, 40, 64, 72};
    double seek_best[4], ref_best[4];
    for (int b = 0; b < 4; b++) {
        seek_best[b] = ref_best[b] = 1e9;
        for (int i = 0; i < 3; i++) {
            double t0 = now();
            syna_seek(seek_beats[b] * 16 * song.update);
            double t = now() - t0;
            seek_best[b] = t < seek_best[b] ? t : seek_best[b];
            t0 = now();
            reference::seek(seek_beats[b] * 16 * song.update);
            t = now() - t0;
            ref_best[b] = t < ref_best[b] ? t : ref_best[b];
        }
    }
    for (int r = 0; r < 2; r++) {
        printf(r == 0 ? "seek (CPU time, best of 3):" : "reference mixer seek:");
        for (int b = 0; b < 4; b++)
            printf(" beat %d %.0f ms%s", seek_beats[b], (r == 0 ? seek_best : ref_best)[b] * 1000,
                   b == 3 ? "\n" : ",");
    }

    long samples = 0, rings = 0;
    for (int j = 0; j < SYNA_TRACKS; j++) {
        samples += song.instr[j] ? song.len[j] : 0;
        rings += song.echo[j] ? song.ekolen : 0;
    }
    long waves_floats = 3L * waves.slen + waves.global;
    long tables = sizeof song + sizeof voice + sizeof notei;
    long total = 4 * (samples + rings + waves_floats) + tables;
    printf("memory: instrument samples %.2f MB (%ld floats), echo rings %.2f MB, "
           "wave tables %.2f MB, fixed tables %.2f MB; total %.2f MB\n",
           samples * 4 / 1e6, samples, rings * 4 / 1e6, waves_floats * 4 / 1e6, tables / 1e6,
           total / 1e6);
    return 0;
}
