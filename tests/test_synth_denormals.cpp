// The mixer's decaying echoes and filters never turn denormal, whatever the processor's
// floating-point mode: the samples are the same with flush-to-zero and without it (as
// in WebAssembly), and a song that has ended falls idle.
#include <float.h>
#include <gtest/gtest.h>
#include <stdio.h>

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

}  // namespace
