// One frame of the live show and the rehearsal keys: the same on every platform; the
// platform's own loop (desktop) or animation frames (browser) call it.
#include "shell/frame.h"

#include <stdio.h>

#include <GL/gl.h>

#include "bricks/bricks.h"
#include "effects/effects.h"
#include "models/figures.h"
#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/rehearsal.h"
#include "shell/show.h"
#include "synth/synth.h"

void set_frame_projection(void)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void draw_show_frame(void)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_frame_projection();
    run_fx();
}

int show_past_end(void)
{
    return beat.load(std::memory_order_relaxed) > SHOW_LAST_BEAT;
}

long long audio_frames_through(long long k, int fps)
{
    return (k + 1) * SHOW_RATE / fps;
}

int play_virtual_frame(short *sound, long long k, int fps)
{
    const int chunk = (int)(audio_frames_through(k, fps) - audio_frames_through(k - 1, fps));
    syna_play(sound, chunk);
    show_ticks_set_virtual((unsigned)(1 + k * 1000 / fps));
    return chunk;
}

void start_virtual_show(void)
{
    show_ticks_set_virtual(1);
    prepare_drawing();
    run_fx();
}

picture_place place_picture(int width, int height, int stretch)
{
    picture_place p = {};
    p.w = width;
    p.h = height;
    if (stretch || (long)width * 3 == (long)height * 4)
        return p;
    if ((long)width * 3 > (long)height * 4) {  // wider: bars left and right
        p.w = (int)(((long)height * 8 + 3) / 6);  // height * 4 / 3, rounded
        p.x = (width - p.w) / 2;
    } else {  // taller: bars above and below
        p.h = (int)(((long)width * 6 + 4) / 8);  // width * 3 / 4, rounded
        p.y = (height - p.h) / 2;
    }
    return p;
}

// Every effect records its static geometry; the order fixes the OpenGL state
// in which each display list is recorded.
void prepare_drawing(void)
{
    lego_init();
    dudes_init();
    hakkyra_init();
    tunneli_init();
    spiral_init();
    ball_init();
    writer_init();
    naamat_init();
}

int show_open_song(const char *song)
{
    syna_init(SHOW_RATE);
    if (song)
        return show_load_song(song);
    if (syna_get((char *)piisi) < 0) {
        syna_report_error("tavio: embedded song");
        return -1;
    }
    return 0;
}

void show_run_start(show_run &run, const cmdline *cl)
{
    run.cl = cl;
    run.from_frame = (int)(cl->from * song_beat_frames());
    run.jump_frame = -1;
}

static void toggle_pause(show_run &run)
{
    run.paused = !run.paused;
    if (run.paused) {
        audio_set_paused(1);
        show_ticks_hold(1);
    } else {
        show_ticks_hold(0);
        audio_set_paused(0);
    }
    fprintf(stderr, "tavio: %s %s\n", run.paused ? "paused at" : "playing from",
            show_position_text(show_target_frame()));
}

static int key_position(const show_run &run)
{
    return run.jump_frame >= 0 ? run.jump_frame : show_target_frame();
}

static void jump_to_beat(show_run &run, int b)
{
    run.jump_frame = b * song_beat_frames();
}

void show_take_jump(show_run &run)
{
    if (run.jump_frame < 0)
        return;
    show_jump(run.jump_frame);  // says where it lands
    run.jump_frame = -1;
    run.redraw = 1;
}

void show_take_key(show_run &run, show_key key)
{
    // While a new song is parsed the synthesizer is not the main thread's to touch (R is
    // taken up after the parse); while a seek runs the jumps go on from where it goes, and
    // the pause waits for its end, also the end of a seek that a jump read just before it
    // starts only now: a resume in the middle would hand the half-moved song to the sound.
    if (key == SHOW_KEY_PAUSE) {
        if (!show_reloading())
            show_take_jump(run);
        if (show_busy())
            run.pause_due = !run.pause_due;  // no press is lost: a second one takes it back
        else
            toggle_pause(run);
        return;
    }
    if (show_reloading() && key != SHOW_KEY_RELOAD)
        return;
    switch (key) {
    case SHOW_KEY_NEXT: {
        int b = next_scene_beat(key_position(run), song_beat_frames());
        if (b >= 0)
            jump_to_beat(run, b);
        break;
    }
    case SHOW_KEY_BACK:  // within a window's first second: the window before, as players do
        jump_to_beat(run, previous_scene_beat(key_position(run), song_beat_frames(), SHOW_RATE));
        break;
    case SHOW_KEY_HOME:
        jump_to_beat(run, 0);
        break;
    case SHOW_KEY_PAUSE:  // taken above
        break;
    case SHOW_KEY_RELOAD:
        show_take_jump(run);
        if (run.cl->song) {
            show_reload_song(run.cl->song);
            run.redraw = 1;
        }
        break;
    }
}

// The end of the song, of the --to range, or neither.
static int song_at_end(const show_run &run)
{
    if (show_past_end())
        return 1;
    return run.cl->to >= 0 && song_frame() >= (long long)(run.cl->to * song_beat_frames());
}

int show_end_or_loop(show_run &run)
{
    if (show_busy() || !song_at_end(run))
        return 0;
    if (!run.cl->loop)
        return 1;
    show_seek(run.from_frame);
    run.redraw = 1;
    return 0;
}

int show_frame_step(show_run &run)
{
    // A seek or a new song's parse holds the synthesizer: the watchdog waits (it would
    // move the song), nothing is drawn, and the picture stays.
    if (show_busy()) {
        show_step();
        if (!show_busy()) {
            run.redraw = 1;
            audio_watch_start(show_ticks());
            if (run.pause_due) {
                run.pause_due = 0;
                toggle_pause(run);
            }
        }
    } else {
        audio_watch(show_ticks());
    }
    const int drawing = !show_busy() && (!run.paused || run.redraw);
    if (drawing) {
        run.redraw = 0;
        draw_show_frame();
    }
    int step = show_end_or_loop(run) ? FRAME_SHOW_ENDS : 0;
    if (drawing)
        step |= FRAME_DRAWN;
    else if (!show_busy() || show_reloading())
        step |= FRAME_IDLE;
    return step;
}
