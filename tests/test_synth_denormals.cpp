// The mixer's decaying echoes and filters never turn denormal, whatever the processor's
// floating-point mode: the samples are the same with flush-to-zero and without it (as
// in WebAssembly), and a song that has ended falls idle.
#include <float.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/rand.h"
#include "test_synth_helpers.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#define HAVE_FTZ 1
#endif

namespace {

// Filters close to 1 decay slowly through the small numbers; a long silence follows.
const char slow_filters[] =
    "bpm:90\n"
    "i1:sini,1,1,1,2000,0,0,30,99\n"
    "i2:kohina,1,1,1,500,0,0,70,97\n"
    "i3:saha,5,1,1,9000,100,0,50,60\n"
    "p1:echo1,c3,0,0,0,g3,0,0,0\n"
    "p2:echo1,a4,0,0,stop,0,0,0\n"
    "t1:p1,p1\nt2:p2,p1\nt3:p1,p2,p1\n";

std::string read_file(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct song_case {
    std::string name, text;
    int frames;
};

// The song parsed as at program start: the noise table is the random sequence's start.
int parse_afresh(const std::string &text)
{
    tavio_srand(1);
    return parse_song(text);
}

std::vector<song_case> songs(void)
{
    const std::string seeds = TAVIO_SOURCE_DIR "/tests/fuzz/seeds/song/";
    return {
        {"embedded", (const char *)piisi, 6181056 + 4 * 44100},
        {"every command", every_command, 60 * 44100},
        {"slow filters", slow_filters, 90 * 44100},
        {"fuzz seed commands", read_file(seeds + "commands.txt"), 60 * 44100},
        {"fuzz seed short instruments", read_file(seeds + "short-instruments.txt"), 140 * 44100},
    };
}

// Every ring value and filter state is 0 or a normal number.
long denormals_in_state(void)
{
    long n = 0;
    auto tiny = [](float v) { return v != 0 && v > -FLT_MIN && v < FLT_MIN; };
    for (int j = 0; j < SYNA_TRACKS; j++) {
        n += tiny(voice[j].prev);
        for (int i = 0; song.echo[j] && i < song.ekolen; i++)
            n += tiny(song.echo[j][i]);
    }
    return n;
}

std::vector<short> render_raw(int frames, bool check_state)
{
    std::vector<short> out(2 * (size_t)frames);
    for (int done = 0; done < frames; done += 1024) {
        syna_play(out.data() + 2 * (size_t)done, std::min(1024, frames - done));
        if (check_state && done % (64 * 1024) == 0) {
            EXPECT_EQ(denormals_in_state(), 0) << "at frame " << counter;
        }
    }
    return out;
}

TEST(SynthDenormals, SameSamplesWithAndWithoutFlushToZero)
{
    for (const song_case &s : songs()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(parse_afresh(s.text), 0) << syna_error();
        std::vector<short> plain = render_raw(s.frames, true);
#ifdef HAVE_FTZ
        ASSERT_EQ(parse_afresh(s.text), 0);
        const unsigned mode = _mm_getcsr();
        _mm_setcsr(mode | 0x8040u);  // flush-to-zero and denormals-are-zero
        std::vector<short> flushed = render_raw(s.frames, false);
        _mm_setcsr(mode);
        size_t differ = 0;
        for (size_t i = 0; i < plain.size(); i++)
            differ += plain[i] != flushed[i];
        EXPECT_EQ(differ, 0u);
#endif
        long nonzero = 0;
        for (short v : plain)
            nonzero += v != 0;
        EXPECT_GT(nonzero, (long)plain.size() / 100) << "it is sound, not silence";
    }
}

// On x86-64 the mixer is compiled twice, for any processor and with AVX: both give the
// same samples (syna_init picks the second where the processor has it).
TEST(SynthDenormals, BothCompilationsOfTheMixerGiveTheSameSamples)
{
    ASSERT_EQ(parse_afresh(slow_filters), 0);
    if (!mixer_wide)
        GTEST_SKIP() << "one compilation of the mixer in this build or on this processor";
    for (const song_case &s : songs()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(parse_afresh(s.text), 0);
        std::vector<short> wide = render_raw(s.frames, false);
        ASSERT_EQ(parse_afresh(s.text), 0);
        mixer_wide = false;
        std::vector<short> plain = render_raw(s.frames, false);
        mixer_wide = true;
        size_t differ = 0;
        for (size_t i = 0; i < plain.size(); i++)
            differ += plain[i] != wide[i];
        EXPECT_EQ(differ, 0u);
    }
}

// After the last note and its echoes every track is idle: the rings hold only zeros
// and the filters are at rest, so the mixer skips them.
TEST(SynthDenormals, AnEndedSongFallsIdle)
{
    for (const char *text : {(const char *)piisi, slow_filters}) {
        ASSERT_EQ(parse_afresh(text), 0);
        render_raw(6181056, false);
        render_raw(120 * 44100, false);  // the longest note, then about 170 echo passes
        for (int j = 1; j <= song.tracks; j++) {
            EXPECT_LT(voice[j].off, 0) << "track " << j;
            EXPECT_EQ(voice[j].prev, 0.0f) << "track " << j;
            EXPECT_GE(voice[j].zero_run, song.ekolen) << "track " << j;
        }
    }
}

// The mixer's whole state is that of settling every fed echo value and every filter output
// as it is made, frame by frame: filters (ring values, prev, zero_run, voices) compared
// bit for bit with a plain model of that loop, after calls of odd sizes, through the long
// tails where the filters and echoes decay through the smallest floats.
TEST(SynthDenormals, TheStateIsThatOfSettlingEveryFrame)
{
    for (const char *text : {slow_filters, every_command}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(parse_afresh(text), 0);
        struct model_voice {
            int ti = -1, pi = 0, eko = 0, zero_run = 1 << 30;
            float off = -1, plus = 0, slide = 0, vol = 1, prev = 0;
        } m[SYNA_TRACKS];
        const int E = song.ekolen, update = song.update;
        std::vector<std::vector<float>> ring(SYNA_TRACKS, std::vector<float>(E));
        auto settled = [](float v) { return v < FLT_MIN && v > -FLT_MIN ? 0.0f : v; };
        auto model_frame = [&](int c) {
            for (int j = 1; c % update == 0 && j <= song.tracks; j++) {
                model_voice &t = m[j];
                const int *list = song.trak[j];
                if (t.ti == -2)
                    continue;
                t.pi++;
                if (t.ti == -1 || song.ptn[list[t.ti]][t.pi] == EV_END) {
                    t.ti++;
                    t.ti = list[t.ti] == EV_LOOP ? 0 : t.ti;
                    t.ti = list[t.ti] == EV_END ? -2 : t.ti;
                    t.pi = 0;
                }
                if (t.ti == -2)
                    continue;
                const int *slot = song.ptn[list[t.ti]];
                const int ev = slot[t.pi];
                if (ev == EV_ECHO1 || ev == EV_ECHO0)
                    t.eko = ev == EV_ECHO1;
                else if (ev == EV_STOP)
                    t.off = -1.0f;
                else if (ev == EV_VOL)
                    t.vol = (float)(slot[++t.pi] * 0.01);
                else if (ev == EV_SLD)
                    t.slide = (float)(slot[++t.pi] * 0.00001);
                else if (ev != EV_EMPTY) {
                    t.off = 0.0f;
                    t.plus = (float)ev * 0.0038167939f;
                }
            }
            for (int j = 1; j <= song.tracks; j++) {
                model_voice &t = m[j];
                const float o = ring[j][(c + 1) % E];
                float fed = (float)(o * 0.6), x = o;
                if (t.off >= 0) {
                    x = o + song.instr[j][(int)t.off];
                    if (t.eko)
                        fed = (float)(x * 0.2);
                    t.off = t.off + t.plus;
                    t.plus = t.plus + t.slide;
                    if (t.off >= (float)song.len[j] || t.off < 0)
                        t.off = -1.0f;
                }
                fed = settled(fed);
                ring[j][c % E] = fed;
                t.zero_run = fed == 0 ? (t.zero_run < E ? t.zero_run + 1 : E) : 0;
                if (song.pola[j] != 0)
                    x = settled(x * (1 - song.pola[j]) + t.prev * song.pola[j]);
                t.prev = x;
            }
        };
        const int sizes[] = {1024, 1, 4093, 7, 5292, 333, 2};
        const int frames = 100 * 44100;
        std::vector<short> buf(2 * 5292);
        long compared = 0;
        for (int i = 0, c = 0; counter < frames; i++) {
            const int n = std::min(sizes[i % 7], frames - counter);
            syna_play(buf.data(), n);
            for (const int end = c + n; c < end; c++)
                model_frame(c);
            for (int j = 1; j <= song.tracks; j++) {
                const syna_voice &v = voice[j];
                ASSERT_EQ(memcmp(&v.prev, &m[j].prev, sizeof(float)), 0) << "track " << j << " frame " << c;
                ASSERT_EQ(v.off, m[j].off) << "track " << j << " frame " << c;
                ASSERT_EQ(v.plus, m[j].plus) << "track " << j << " frame " << c;
                // A track skipped as idle keeps the count it had, at or past the ring's length.
                ASSERT_EQ(std::min(v.zero_run, E), std::min(m[j].zero_run, E)) << "track " << j << " frame " << c;
                if (i % 16 == 0) {
                    ASSERT_EQ(memcmp(song.echo[j], ring[j].data(), E * sizeof(float)), 0)
                        << "ring of track " << j << " frame " << c;
                    compared++;
                }
            }
        }
        EXPECT_GT(compared, 100);
    }
}

}  // namespace
