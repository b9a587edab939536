// Rehearsal: where the keys jump to, and the state a jump in the song gives the scenes.
#include <gtest/gtest.h>

#include <vector>

#include "gl_context.h"
#include "shell/clock.h"
#include "shell/rehearsal.h"
#include "shell/scenes.h"
#include "shell/show.h"
#include "shell/sync.h"
#include "synth/synth.h"

namespace {

const int BEAT = 16 * 5292;            // frames per beat of the built-in song
const float BEAT_S = BEAT / 44100.0f;  // 1.92 s

int frame_of(double beats)
{
    return (int)(beats * BEAT);
}

}  // namespace

TEST(Rehearsal, KeysJumpBetweenSceneWindows)
{
    const struct {
        double at;      // song position in beats
        int next, left;  // Right and Left go to these beats
    } cases[] = {
        {0, 8, 0},
        {3.9, 8, 0},
        {8, 20, 0},       // at a window's first frame, Left goes to the window before
        {8.5, 20, 0},     // 0.96 s into the window: still its first second
        {8.6, 20, 8},     // 1.15 s: the window's own start
        {47.99, 48, 32},
        {64.2, 71, 56},
        {71.5, -1, 64},   // the finale is the last window
        {75, -1, 71},     // past the show's end: nothing further
    };
    for (const auto &c : cases) {
        EXPECT_EQ(next_scene_beat(frame_of(c.at), BEAT), c.next) << "at beat " << c.at;
        EXPECT_EQ(previous_scene_beat(frame_of(c.at), BEAT, 44100), c.left) << "at beat " << c.at;
    }
}

// After a jump, the frame draws the scenes of that beat, each with its clock reading the
// time since its window's first beat, also when the show has run for less than that.
TEST(Rehearsal, JumpSetsTheClocksAsIfTheWindowHadRun)
{
    need_gl_context();
    struct drawn {
        int scene;
        float time;
    };
    const struct {
        double at;
        unsigned now_ms;  // the tick count at the jump and at the frame after it
        std::vector<drawn> expect;
    } cases[] = {
        {8, 5000, {{SCENE_BALL, 0}, {SCENE_PARADE, 0}}},
        {10.5, 300, {{SCENE_BALL, 2.5f * BEAT_S}, {SCENE_PARADE, 2.5f * BEAT_S}}},
        {3, 9000, {{SCENE_BALL, 3 * BEAT_S}, {SCENE_TITLES, 3 * BEAT_S}}},
        {25.25, 700, {{SCENE_TUNNEL, 5.25f * BEAT_S}}},
        {40.25, 40000, {{SCENE_FACES, 8.25f * BEAT_S}}},
        {50, 1, {{SCENE_SLOGAN, 2 * BEAT_S}}},
        {63, 20000, {{SCENE_WALKERS, 7 * BEAT_S}}},
        {64, 20000, {{SCENE_SPIRAL, 0}}},
        {71.5, 2000, {{SCENE_SPIRAL, 7.5f * BEAT_S}, {SCENE_FINALE, 0.5f * BEAT_S}}},
        {72.25, 2000, {{SCENE_FINALE, 1.25f * BEAT_S}}},
    };
    for (const auto &c : cases) {
        show_ticks_set_virtual(c.now_ms);
        beat.store(frame_of(c.at) / BEAT);
        seek_scenes(frame_of(c.at), BEAT, 44100, c.now_ms);
        run_fx();
        const fx_log &log = run_fx_log();
        ASSERT_EQ(log.count, (int)c.expect.size()) << "at beat " << c.at;
        for (int i = 0; i < log.count; i++) {
            EXPECT_EQ(scene_names[log.scene[i]], scene_names[c.expect[i].scene]) << "at beat " << c.at;
            EXPECT_NEAR(log.time[i], c.expect[i].time, 2e-3) << "at beat " << c.at;
        }
    }
}

// The faces' turning marks, the titles' progress and the sync pulses after a jump.
TEST(Rehearsal, JumpSetsMarksProgressAndIdlePulses)
{
    const struct {
        double at;
        int rows_since_note4;  // lastrig[4] at the jump
        int first;             // title cards out
        float turn, turn2;     // -1: left as it was
    } cases[] = {
        {1, 10000000, 0, -1, -1},
        {4.5, 3, 2, -1, -1},         // beat 4's note came: the second card is out
        {4.5, 10, 1, -1, -1},        // the last note came in beats 2-3
        {4.5, 10000000, 1, -1, -1},  // no note yet
        {9, 0, 3, -1, -1},
        {33, 0, 3, -1, -1},
        {37, 0, 3, 4 * BEAT_S, -1},
        {41, 0, 3, 4 * BEAT_S, 8 * BEAT_S},
        {46, 0, 3, 12 * BEAT_S, 8 * BEAT_S},
    };
    for (const auto &c : cases) {
        tl.turn = tl.turn2 = -1;
        lastrig[4].store(c.rows_since_note4);
        // A note of track 3 that the sync has not seen yet must start no pulse.
        lastrig[3].store(5);
        musasynk(3, 0);
        lastrig[3].store(0);
        seek_scenes(frame_of(c.at), BEAT, 44100, 100000);
        EXPECT_EQ(tl.first, c.first) << "at beat " << c.at;
        EXPECT_NEAR(tl.turn, c.turn, 1e-4) << "at beat " << c.at;
        EXPECT_NEAR(tl.turn2, c.turn2, 1e-4) << "at beat " << c.at;
        EXPECT_EQ(musasynk(3, 1.0f), 0) << "at beat " << c.at;  // idle, and no note seen
        EXPECT_EQ(musasynk(3, 1.05f), 0) << "at beat " << c.at;
    }
}
