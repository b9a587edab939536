// Rehearsal: where the keys jump to, and the state a jump in the song gives the scenes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "device_callback.h"
#include "gl_context.h"
#include "shell/clock.h"
#include "shell/frame.h"
#include "shell/rehearsal.h"
#include "shell/scenes.h"
#include "shell/show.h"
#include "shell/sync.h"
#include "synth/tables.h"

namespace {

const int BEAT = 16 * 5292;            // frames per beat of the built-in song
const float BEAT_S = BEAT / 44100.0f;  // 1.92 s

int frame_of(double beats)
{
    return (int)(beats * BEAT);
}

void write_file(const char *path, const std::string &text)
{
    FILE *f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// What the frame loop does while a seek or a new song's parse runs.
void step_until_idle(void)
{
    while (show_busy())
        show_step();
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

// R with the file edited between presses, as a user rehearsing does: a song slow to parse
// (long notes), the file emptied while its instruments render, R on the emptied file, then
// an edit that cannot be played. The text kept for a failed edit is the one that was
// parsed, so the slow song plays on, at the same beat, and the keys still find their way.
TEST(Rehearsal, ReloadKeepsTheSongThatWasParsed)
{
    show_ticks_set_virtual(1000);
    syna_init(44100);
    char path[] = "/tmp/tavio-reload-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string slow = "bpm:140\n";  // eight notes of 91 s each: the parse takes a while
    for (int i = 1; i <= 8; i++)
        slow += "i" + std::to_string(i) + ":sini,100,100,4000000,4000,300,0,30\n";
    slow += "p1:c4,0,e4,0\n";
    for (int i = 1; i <= 8; i++)
        slow += "t" + std::to_string(i) + ":p1,loop\n";
    const int slow_beat = 16 * 4725;

    write_file(path, "bpm:125\ni1:sini,10,10,2000,100,0\np1:c4,0,e4,0\nt1:p1,loop\n");
    ASSERT_EQ(show_load_song(path), 0);
    show_seek(frame_of(20.75));
    step_until_idle();

    write_file(path, slow);
    std::thread emptier([&path] {
        usleep(50000);  // while the instruments render
        FILE *f = fopen(path, "wb");
        fclose(f);
    });
    EXPECT_EQ(show_reload_song(path), 0);
    step_until_idle();
    emptier.join();
    EXPECT_EQ(song.bpm, 140);
    EXPECT_EQ(counter, (int)(20.75 * slow_beat)) << "not at the same beat";

    const struct {
        const char *edit;  // the file's text before R
        int reload;        // what show_reload_song returns
    } presses[] = {
        {"", -1},                          // emptied: refused as it is read
        {"bpm:140\ni1:sini,10\n", 0},     // read, but cannot be parsed
        {"\x01\x02binary\xff", 0},
    };
    for (const auto &p : presses) {
        write_file(path, p.edit);
        EXPECT_EQ(show_reload_song(path), p.reload) << "edit: " << p.edit;
        step_until_idle();
        EXPECT_EQ(song.bpm, 140) << "the slow song does not play on after: " << p.edit;
        EXPECT_EQ(song.tracks, 8);
        EXPECT_EQ(song_beat_frames(), slow_beat);
        EXPECT_EQ(beat.load(), 20);
        EXPECT_EQ(next_scene_beat(show_target_frame(), song_beat_frames()), 32);
        EXPECT_EQ(previous_scene_beat(show_target_frame(), song_beat_frames(), 44100), 20);
    }
    unlink(path);
}

// Paused, then Right seven times and Space read in one batch of events (a busy frame): the
// jump's seek to the finale outlasts the frame, and the resume waits for its end. The
// sound is never handed the song halfway through the seek, nor a paused show.
TEST(Rehearsal, ResumeBehindAJumpWaitsForTheSeek)
{
    need_gl_context();
    prepare_drawing();
    show_ticks_set_virtual(1000);
    ASSERT_EQ(show_open_song(nullptr), 0);
    cmdline cl = {};
    cl.to = -1;
    show_run run;
    show_run_start(run, &cl);
    show_take_key(run, SHOW_KEY_PAUSE);
    ASSERT_EQ(run.paused, 1);

    for (int i = 0; i < 7; i++)
        show_take_key(run, SHOW_KEY_NEXT);
    show_take_key(run, SHOW_KEY_PAUSE);
    ASSERT_TRUE(show_busy()) << "the seek fit in one slice: the case needs a longer one";
    EXPECT_EQ(run.paused, 1);
    const int mid_seek = counter;
    EXPECT_FALSE(device_hears_sound());
    EXPECT_EQ(counter, mid_seek) << "the sound thread rendered into the seek";

    for (int frames = 0; show_busy() && frames < 10000; frames++)
        show_frame_step(run);
    EXPECT_EQ(run.paused, 0);
    EXPECT_EQ(counter, frame_of(71));
    EXPECT_TRUE(device_hears_sound());
}

// Without any song the keys go nowhere rather than divide by its beat's length of 0.
TEST(Rehearsal, KeysWithoutASongStayPut)
{
    EXPECT_EQ(next_scene_beat(12345, 0), -1);
    EXPECT_EQ(previous_scene_beat(12345, 0, 44100), 0);
}
