// The show clocks and the scene windows, driven by a virtual tick clock and a scripted beat.
#include <GL/gl.h>

#include <vector>

#include "gl_context.h"
#include "shell/clock.h"
#include "shell/rehearsal.h"
#include "shell/scenes.h"
#include "shell/show.h"
#include "synth/synth.h"

namespace {

struct drawn {
    int scene;
    float time;
};

struct frame_case {
    unsigned ticks;
    int beat;
    std::vector<drawn> expect;  // in drawing order, with the clock each scene was given
};

// One walk through the show, a frame or two per scene. Each scene's clock counts
// from the last frame of the scene before it, not from the beat boundary.
const frame_case walk[] = {
    {1000, 0, {{SCENE_BALL, 0.0f}, {SCENE_TITLES, 0.0f}}},
    {3000, 7, {{SCENE_BALL, 2.0f}, {SCENE_TITLES, 2.0f}}},      // titles re-stamp t2
    {3016, 8, {{SCENE_BALL, 0.016f}, {SCENE_PARADE, 0.016f}}},  // ball switches to t2
    {5000, 19, {{SCENE_BALL, 2.0f}, {SCENE_PARADE, 2.0f}}},
    {7000, 20, {{SCENE_TUNNEL, 2.0f}}},                         // a late first frame
    {7500, 32, {{SCENE_FACES, 0.5f}}},
    {8000, 48, {{SCENE_SLOGAN, 0.5f}}},
    {8250, 56, {{SCENE_WALKERS, 0.25f}}},
    {9250, 64, {{SCENE_SPIRAL, 1.0f}}},
    {9500, 70, {{SCENE_SPIRAL, 1.25f}}},
    {9600, 71, {{SCENE_SPIRAL, 1.35f}, {SCENE_FINALE, 0.1f}}},  // finale counts from beat 70
    {9700, 72, {{SCENE_FINALE, 0.2f}}},
    {9800, 500, {{SCENE_FINALE, 0.3f}}},
};

}  // namespace

TEST(Timeline, WindowsDrawInOrderWithTheirClocks)
{
    need_gl_context();
    for (const auto &f : walk) {
        show_ticks_set_virtual(f.ticks);
        beat.store(f.beat);
        run_fx();
        const fx_log &log = run_fx_log();
        ASSERT_EQ(log.count, (int)f.expect.size()) << "beat " << f.beat;
        for (int i = 0; i < log.count; i++) {
            EXPECT_EQ(scene_names[log.scene[i]], scene_names[f.expect[i].scene])
                << "beat " << f.beat << " position " << i;
            EXPECT_NEAR(log.time[i], f.expect[i].time, 1e-5) << "beat " << f.beat << " "
                                                             << scene_names[log.scene[i]];
        }
    }
}

TEST(Timeline, FirstCallStampsClocksAndBuildsTheTextLists)
{
    need_gl_context();
    show_ticks_set_virtual(250);
    beat.store(0);
    run_fx();
    EXPECT_EQ(tl.tid, 250.0f);
    EXPECT_EQ(tl.tid2, 250.0f);  // the title window re-stamps t2 in the first call
    ASSERT_GT(tl.sika, 0);
    EXPECT_EQ(tl.kuk, tl.sika + 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(glIsList(tl.sika + i));
        EXPECT_TRUE(glIsList(tl.kuk + i));
    }
    int kuk = tl.kuk;
    show_ticks_set_virtual(300);
    run_fx();
    EXPECT_EQ(tl.kuk, kuk);  // built once
    EXPECT_FLOAT_EQ(tl.t, 0.05f);
}

// run_fx writes its windows out as the show draws them; the table of scene windows, which
// the seeks, the keys and the page read, must say the same: at every beat the scenes drawn
// (the ball aside) are the windows that hold it, each given the clock the table names, and
// a window alone on its beat re-stamps the other clock (the finale's last beats aside,
// where the spiral's clock runs on unread).
TEST(Timeline, RunFxDrawsTheWindowsOfTheTable)
{
    need_gl_context();
    unsigned ticks = 20000;
    for (int b = 0; b <= SHOW_LAST_BEAT; b++) {
        ticks += 500;
        show_ticks_set_virtual(ticks);
        beat.store(b);
        run_fx();
        const fx_log &log = run_fx_log();
        std::vector<drawn> got, want;
        for (int i = 0; i < log.count; i++)
            if (log.scene[i] != SCENE_BALL)
                got.push_back({log.scene[i], log.time[i]});
        for (const scene_window &w : scene_windows)
            if (b >= w.first && b <= w.last)
                want.push_back({w.scene, w.clock == CLOCK_T ? tl.t : tl.t2});
        ASSERT_EQ(got.size(), want.size()) << "beat " << b;
        for (const drawn &w : want) {
            bool found = false;
            for (const drawn &g : got)
                found = found || (g.scene == w.scene && g.time == w.time);
            EXPECT_TRUE(found) << "beat " << b << ": " << scene_names[w.scene]
                               << " is not drawn with the table's clock";
        }
        if (want.size() == 1 && b < scene_windows[SCENE_WINDOWS - 1].first) {
            const scene_window *w = nullptr;
            for (const scene_window &x : scene_windows)
                if (b >= x.first && b <= x.last)
                    w = &x;
            const float other_stamp = w->clock == CLOCK_T ? tl.tid2 : tl.tid;
            EXPECT_EQ(other_stamp, (float)ticks) << "beat " << b << ": " << scene_names[w->scene]
                                                 << " does not re-stamp the clock it leaves";
        }
    }
}
