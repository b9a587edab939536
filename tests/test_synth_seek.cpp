// Seeking the song: after syna_seek the synthesizer is in the state a straight run has
// at that frame, and plays on with the same samples.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_synth_helpers.h"

namespace {

struct synth_state {
    std::vector<syna_voice> voices;
    std::vector<int> rig;
    std::vector<std::vector<float>> rings;
    int beat_now, frames;
};

synth_state capture_state(void)
{
    synth_state s;
    s.voices.assign(voice, voice + SYNA_TRACKS);
    for (int j = 0; j < SYNA_TRACKS; j++) {
        s.rig.push_back(lastrig[j].load());
        s.rings.emplace_back();
        if (song.echo[j])
            s.rings.back().assign(song.echo[j], song.echo[j] + song.ekolen);
    }
    s.beat_now = beat.load();
    s.frames = counter;
    return s;
}

void expect_same_state(const synth_state &a, const synth_state &b, int frame)
{
    EXPECT_EQ(a.frames, b.frames) << "at frame " << frame;
    EXPECT_EQ(a.beat_now, b.beat_now) << "at frame " << frame;
    EXPECT_EQ(a.rig, b.rig) << "at frame " << frame;
    for (int j = 0; j < SYNA_TRACKS; j++) {
        EXPECT_EQ(memcmp(&a.voices[j], &b.voices[j], sizeof(syna_voice)), 0)
            << "voice of track " << j << " at frame " << frame;
        // Compared as numbers: a ring that has died away may hold -0 where the other
        // holds 0, depending on where the mixer's blocks began; both sound the same.
        EXPECT_EQ(a.rings[j], b.rings[j]) << "echo ring of track " << j << " at frame " << frame;
    }
}

void render_to(int frame)
{
    static short buf[2 * 1024];
    while (counter < frame)
        syna_play(buf, frame - counter < 1024 ? frame - counter : 1024);
}

// The straight run records its state and the next samples at each frame of the table;
// the seeks then visit the frames out of order, each after the song has played on. Every
// seek keeps its state, so the later ones start from a state kept at or before their
// frame (or, for the second song, must not start from one the first song kept); every
// other one is a jump, which may play on from where the song is.
TEST(SynthSeek, StateAndSoundEqualAStraightRun)
{
    const int beat_frames = 16 * 5292;
    struct {
        const char *name;
        const char *text;
        std::vector<int> frames;  // increasing, further apart than `after`
    } songs[] = {
        {"embedded", (const char *)piisi,
         {0, 5292 * 7 + 1, 8 * beat_frames, 9 * beat_frames + 2645, 40 * beat_frames + 17,
          72 * beat_frames, 73 * beat_frames + 5}},
        {"every command", every_command, {0, 4626 * 10 + 1, 4626 * 200 - 1, 4626 * 410}},
    };
    const int after = 30000;  // frames compared after each one, across echo delays
    for (auto &s : songs) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(parse_song(s.text), 0) << syna_error();
        std::vector<synth_state> states;
        std::vector<std::vector<int>> sound;
        for (int f : s.frames) {
            ASSERT_LE(counter, f);
            render_to(f);
            states.push_back(capture_state());
            sound.push_back(render_frames(after));
        }
        for (size_t k = s.frames.size(); k-- > 0;) {
            size_t i = (k * 3 + 1) % s.frames.size();  // backwards and forwards
            if (k % 2)
                syna_seek(s.frames[i]);
            else
                syna_jump(s.frames[i]);  // from where the song played to
            syna_keep_state();
            expect_same_state(capture_state(), states[i], s.frames[i]);
            EXPECT_EQ(render_frames(after), sound[i]) << "sound after frame " << s.frames[i];
        }
    }
}

// A state held aside comes back whole after the song has been moved and played elsewhere
// (as the page's worker keeps scene starts between the blocks it plays), and is refused
// once the song has changed.
TEST(SynthSeek, HeldStatesComeBackWholeAndOnlyForTheirSong)
{
    ASSERT_EQ(parse_song((const char *)piisi), 0) << syna_error();
    const int here = 20 * 16 * 5292 + 333, there = 48 * 16 * 5292;
    render_to(here);
    const synth_state live = capture_state();
    syna_hold_state(0);
    const std::vector<int> sound = render_frames(30000);
    syna_seek(there);  // elsewhere, and back: no kept state is left at `here`
    syna_hold_state(1);
    ASSERT_EQ(syna_resume_state(0), 0);
    expect_same_state(capture_state(), live, here);
    EXPECT_EQ(render_frames(30000), sound);
    syna_seek(here + 1);
    render_to(there);
    const synth_state straight = capture_state();
    ASSERT_EQ(syna_resume_state(1), 0);
    expect_same_state(capture_state(), straight, there);

    ASSERT_EQ(parse_song(every_command), 0) << syna_error();
    EXPECT_EQ(syna_resume_state(0), -1);
    EXPECT_EQ(syna_resume_state(2), -1);
}

}  // namespace
