// The show in a web browser: the platform's side of the shared frame step. The page
// (index.html) calls these functions; the browser's animation frames run the frame step,
// and Web Audio asks for the sound. Nothing blocks and no thread runs: a seek renders in
// line. The drawing goes through the OpenGL ES 2.0 layer onto a WebGL 1 context.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES2/gl2.h>
#include <SDL/SDL.h>
#include <stdio.h>
#include <string.h>

#include "es2/es2.h"
#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/rehearsal.h"
#include "shell/show.h"
#include "synth/synth.h"

enum { RATE = 44100 };              // frames per second of the sound, as on the desktop
enum { MAX_AUDIO_FRAMES = 16384 };  // the most frames Web Audio asks for at once

static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
static cmdline options;  // only from, to, loop (and no song) are used on the web
static show_run run;
static int started;  // the show has had its first start (the clocks run since then)
static int running;  // the show plays: animation frames draw, Web Audio gets the song
static int first_frame_told;
static int frames_drawn;  // since the page loaded, for the frame rate's measurement
static int audio_began;  // Web Audio has asked for sound since the (re)start
static int graphics_lost;  // the WebGL context is lost: the show plays on, drawing nothing

// Builds the synthesizer's tables and renders every instrument of the built-in song.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_prepare(void)
{
    syna_init(RATE);
    if (syna_get((char *)piisi) < 0) {
        syna_report_error("embedded song");
        return -1;
    }
    return 0;
}

// Makes the WebGL 1 context on the page's canvas (its size set by the page) and starts
// the ES 2.0 layer in it. No antialiasing, so that the pixels are the offscreen
// renderer's; keep_buffer keeps the drawing buffer after it is shown, for reading a
// still back. Returns 0, or -1 with the reason on the console.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_open(int keep_buffer)
{
    EmscriptenWebGLContextAttributes want;
    emscripten_webgl_init_context_attributes(&want);
    want.alpha = 0;
    want.depth = 1;
    want.stencil = 0;
    want.antialias = 0;
    want.preserveDrawingBuffer = keep_buffer;
    want.majorVersion = 1;
    want.minorVersion = 0;
    context = emscripten_webgl_create_context("#canvas", &want);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        fprintf(stderr, "tavio: cannot make a WebGL context (%d)\n", (int)context);
        return -1;
    }
    if (es2_init(es2_linked_proc) != 0) {
        fprintf(stderr, "tavio: %s\n", es2_error());
        return -1;
    }
    // The show's tick clock is SDL's (the page takes the keys itself, not SDL).
    SDL_Init(SDL_INIT_TIMER);
    return 0;
}

// The live show: records every effect's geometry and goes to --from (rendering the song
// there silently, in line). The clocks start with tavio_web_start.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_live(double from, double to, int loop)
{
    options.from = from;
    options.to = to;
    options.loop = loop;
    options.song = NULL;
    run.cl = &options;
    run.from_frame = (int)(from * song_beat_frames());
    run.jump_frame = -1;
    prepare_drawing();
    if (run.from_frame > 0)
        syna_seek(run.from_frame);
    return 0;
}

// Song frames handed to Web Audio so far (the song position).
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_song_frame(void)
{
    return song_frame();
}

// Frames the live show has drawn since the page loaded.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_frames_drawn(void)
{
    return frames_drawn;
}

// Song frames in a beat (16 rows).
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_beat_frames(void)
{
    return song_beat_frames();
}

// The song position in beats (decimal): how far the song has been rendered.
extern "C" EMSCRIPTEN_KEEPALIVE double tavio_web_position(void)
{
    return (double)counter / song_beat_frames();
}

// The scenes the last frame drew, as "ball+titles" ("none" before the first).
extern "C" EMSCRIPTEN_KEEPALIVE const char *tavio_web_scenes(void)
{
    static char names[160];
    const fx_log &log = run_fx_log();
    names[0] = 0;
    for (int i = 0; i < log.count; i++) {
        if (i)
            strcat(names, "+");
        strcat(names, scene_names[log.scene[i]]);
    }
    return log.count ? names : "none";
}

static void show_ended(void)
{
    running = 0;
    EM_ASM(if (window.tavioShowEnded) window.tavioShowEnded(););
}

// One animation frame of the live show: the drawing buffer follows the canvas's size,
// which the page keeps at 4:3 in device pixels.
static void live_frame(void)
{
    if (!running)
        return;
    int width = 0, height = 0;
    emscripten_get_canvas_element_size("#canvas", &width, &height);
    glViewport(0, 0, width, height);
    if (!audio_began)  // a new audio context takes a while: no stall before it starts
        audio_watch_start(show_ticks());
    show_take_jump(run);  // the jump keys since the last frame make one jump
    const int step = show_frame_step(run);
    if ((step & FRAME_DRAWN) && !graphics_lost) {
        es2_flush();
        frames_drawn++;
        if (!first_frame_told) {
            first_frame_told = 1;
            EM_ASM(if (window.tavioFrameShown) window.tavioFrameShown(););
        }
    }
    if (step & FRAME_SHOW_ENDS)
        show_ended();
}

// The start gesture, or Play again: the show plays from --from.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_start(void)
{
    if (run.paused)
        show_take_key(run, SHOW_KEY_PAUSE);
    if (!started) {
        started = 1;
        run_fx();  // starts the clocks, as the desktop does just before the music
        if (run.from_frame > 0)
            show_follow_seek(run.from_frame);
        emscripten_set_main_loop(live_frame, 0, 0);
    } else {
        show_seek(run.from_frame);
    }
    first_frame_told = 0;
    audio_began = 0;
    running = 1;
    audio_watch_start(show_ticks());
}

// Escape: the show stops where it is (the page shows its end screen).
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_stop(void)
{
    running = 0;
    run.jump_frame = -1;
    run.pause_due = 0;
}

// The rehearsal keys, by the show's own numbers (show_key).
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_key(int key)
{
    if (running && key >= SHOW_KEY_NEXT && key <= SHOW_KEY_PAUSE)
        show_take_key(run, (show_key)key);
}

// Web Audio asks for `frames` frames: the show's audio callback renders them as it does
// for the desktop's device (16-bit big-endian stereo), or silence while the show does
// not play. Returns where they are; the page turns them into Web Audio's samples.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned char *tavio_web_audio(int frames)
{
    static unsigned char block[MAX_AUDIO_FRAMES * 4];
    // A background tab gets no animation frames, but the music plays on: the end of the
    // song (or the loop back) is watched here then, as the frame step does.
    if (running && EM_ASM_INT(return document.hidden ? 1 : 0;) && show_end_or_loop(run))
        show_ended();
    if (frames > MAX_AUDIO_FRAMES)
        frames = MAX_AUDIO_FRAMES;
    if (running) {
        audio_began = 1;
        show_audio_callback(NULL, block, frames * 4);
    } else {
        memset(block, 0, (size_t)frames * 4);
    }
    return block;
}

// A still: exactly tavio-capture's frame `target` at `fps` frames per second of virtual
// time, the sound rendered in lockstep and the frames before it played for their state
// (drawing nothing), in slices of a few tens of milliseconds per animation frame.
static struct {
    int target, fps;
    long long k;  // the next frame to play
} still;
static short still_sound[(RATE / 1 + 1) * 2];  // one frame's sound at the lowest fps, 1

static long long audio_frames_through(long long k, int fps)
{
    return (k + 1) * RATE / fps;
}

static void still_slice(void)
{
    const double until = emscripten_get_now() + 30;
    while (emscripten_get_now() < until) {
        const long long k = still.k++;
        const int chunk =
            (int)(audio_frames_through(k, still.fps) - audio_frames_through(k - 1, still.fps));
        if (k == still.target)
            es2_set_drawing(1);
        syna_play(still_sound, chunk);
        show_ticks_set_virtual((unsigned)(1 + k * 1000 / still.fps));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_frame_projection();
        run_fx();
        if (k == still.target) {
            es2_flush();
            emscripten_cancel_main_loop();
            EM_ASM(window.tavioStillDone($0, 0), still.target);
            return;
        }
        if (beat.load(std::memory_order_relaxed) > 72) {  // the show's last frame was k
            emscripten_cancel_main_loop();
            EM_ASM(window.tavioStillDone($0, $1), still.target, (int)k);
            return;
        }
    }
}

// The canvas is width x height (set by the page); the show's 4:3 picture is centred in
// it between black bars as tavio-capture places it.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_still(int target, int fps, int width, int height)
{
    int w = width, h = height, x = 0, y = 0;
    if ((long)width * 3 > (long)height * 4) {
        w = (int)(((long)height * 8 + 3) / 6);
        x = (width - w) / 2;
    } else if ((long)width * 3 < (long)height * 4) {
        h = (int)(((long)width * 6 + 4) / 8);
        y = (height - h) / 2;
    }
    glViewport(x, height - y - h, w, h);
    still.target = target;
    still.fps = fps;
    still.k = 0;
    // Start-up as the capture does it: every effect's set-up, then one run_fx before the
    // music, at 1 ms on the virtual clock.
    es2_set_drawing(target == 0);
    show_ticks_set_virtual(1);
    prepare_drawing();
    run_fx();
    emscripten_set_main_loop(still_slice, 0, 0);
    return 0;
}

// The page's context_loss.js: the WebGL context is lost. The frame step goes on (the clocks,
// the keys, the end of the show) with every state command kept by the layer, but nothing is
// drawn until the context is back.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_context_lost(void)
{
    graphics_lost = 1;
    es2_set_drawing(0);
}

// The context is back, empty: the layer makes its buffers, programs and display lists again
// from what it keeps, and the next frame draws the show where it is. Returns 0, or -1 when
// the layer cannot draw in it.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_context_restored(void)
{
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        return -1;
    // Extensions are the new context's to give: without instances the layer batches less.
    if (!emscripten_webgl_enable_extension(context, "ANGLE_instanced_arrays"))
        es2_set_batching(1);
    if (es2_restore() != 0)
        return -1;
    graphics_lost = 0;
    es2_set_drawing(1);
    return 0;
}

int main(void)
{
    return 0;
}
