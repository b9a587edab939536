// The show in a web browser: the platform's side of the shared frame step. The page
// (index.html, sound.js) calls these functions; the browser's animation frames run the
// frame step. The song is rendered by the page's sound worker (sound_worker.cpp) and played
// by its audio queue: the frame step draws the song position being heard, which the page
// tells it, and every move of the song goes to the worker. Nothing here blocks, and this
// copy of the synthesizer only parses the song (for its tempo) and renders stills.
// The drawing goes through the OpenGL ES 2.0 layer onto a WebGL 1 context.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES2/gl2.h>
#include <SDL/SDL.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "es2/es2.h"
#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/rehearsal.h"
#include "shell/show.h"
#include "shell/show_variants.h"
#include "synth/tables.h"

enum { MAX_SLOW_MS = 1000 };         // ?slow's limit (the page checks it too)

static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
static cmdline options;  // only from, to, loop (and no song) are used on the web
static show_run run;
static int started;  // the show has had its first start (the clocks run since then)
static int running;  // the show plays: animation frames draw, Web Audio gets the song
static int first_frame_told;
static int frames_drawn;  // since the page loaded, for the frame rate's measurement
static int slow_ms;      // ?slow: busy work per frame step, for tests (0: none)
static int told_paused;  // the pause the audio queue was last told of
static int song_state[1 + SYNA_TRACKS];  // the page writes here: beat, lastrig of each track

// Where the song is heard (`frame`) and the sync state of its row, written by the page into
// song_state: the show's song position, beat and note counts. This copy of the
// synthesizer renders nothing live, so its frame count is where the song is heard.
extern "C" EMSCRIPTEN_KEEPALIVE int *tavio_web_song_state(void)
{
    return song_state;
}

extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_set_song(int frame)
{
    counter = frame;
    beat.store(song_state[0], std::memory_order_relaxed);
    for (int j = 0; j < SYNA_TRACKS; j++)
        lastrig[j].store(song_state[1 + j], std::memory_order_relaxed);
    audio_heard(frame);
}

// The show's moves of the song (start, keys, loop) go to the sound worker, and a seek
// lasts until it is there (sound.js).
static void move_song(int frame)
{
    EM_ASM(tavioSound.move($0), frame);
}

static int song_arrived(void)
{
    return EM_ASM_INT(return tavioSound.arrived());
}

static const song_mover worker_mover = {move_song, song_arrived};

// The audio queue holds its sound while the show is paused (it keeps what it has, so the
// music goes on exactly where it stopped).
static void tell_pause(void)
{
    if (run.paused != told_paused) {
        told_paused = run.paused;
        EM_ASM(tavioSound.hold($0), told_paused);
    }
}
static int graphics_lost;  // the WebGL context is lost: the show plays on, drawing nothing

// Builds the synthesizer's tables and renders every instrument of the built-in song.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_prepare(void)
{
    return show_open_song(NULL);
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
    es2_warm_up(show_variants, SHOW_VARIANTS);  // behind the progress bar, not in a frame
    // The show's tick clock is SDL's (the page takes the keys itself, not SDL).
    SDL_Init(SDL_INIT_TIMER);
    return 0;
}

// The live show: records every effect's geometry (the page has the sound worker go to
// --from meanwhile: tavioSound.prepare). The clocks start with tavio_web_start.
// slow: ?slow's milliseconds of busy work per frame step.
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_live(double from, double to, int loop, int slow)
{
    options.from = from;
    options.to = to;
    options.loop = loop;
    options.song = NULL;
    show_run_start(run, &options);
    slow_ms = slow < 0 ? 0 : slow > MAX_SLOW_MS ? MAX_SLOW_MS : slow;
    show_move_song_with(&worker_mover);
    prepare_drawing();
    return 0;
}

// Where the show starts (and Play again, and a loop, go back to), in beats: ?t= is read
// again once a song of another tempo is known.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_from(double from)
{
    options.from = from;
    run.from_frame = (int)(from * song_beat_frames());
}

// The song frame heard (the song position), as the last frame step took it.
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

// The song position in beats (decimal), as the last frame step took it.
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

// The player's seek (its timeline, ?t=, the keys 0-9): the song position `beat` (decimal,
// held within the show) becomes where the jump keys lead, and the jump is made at once, as
// for the keys.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_goto(double beat)
{
    if (!running)
        return;
    if (!(beat >= 0))
        beat = 0;
    if (beat > LAST_FROM_BEAT)
        beat = LAST_FROM_BEAT;
    run.jump_frame = (int)(beat * song_beat_frames());
    show_take_jump(run);
}

// 1 while the show stands paused (Space, K or the player's button).
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_paused(void)
{
    return run.paused;
}

// What the player's timeline shows, as JSON: {"rate": sound frames per second,
// "beatFrames": song frames per beat, "lastBeat": the show's end, "scenes": [{"beat":
// first beat of a scene window, "name": its name}, ...]} (the names as the position
// lines on stderr give them).
extern "C" EMSCRIPTEN_KEEPALIVE const char *tavio_web_timeline(void)
{
    static char json[640];
    const int beat_frames = song_beat_frames();
    int n = snprintf(json, sizeof json, "{\"rate\":%d,\"beatFrames\":%d,\"lastBeat\":%d,\"scenes\":[",
                     (int)SHOW_RATE, beat_frames, (int)LAST_TO_BEAT);
    for (int i = 0; i < SCENE_WINDOWS && n < (int)sizeof json; i++) {
        const char *text = show_position_text(scene_windows[i].first * beat_frames);
        const char *name = strstr(text, ", the ");
        n += snprintf(json + n, sizeof json - n, "%s{\"beat\":%d,\"name\":\"%s\"}", i ? "," : "",
                      scene_windows[i].first, name ? name + 6 : "");
    }
    if (n < (int)sizeof json)
        snprintf(json + n, sizeof json - n, "]}");
    return json;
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
    if (slow_ms > 0) {  // ?slow: a busy main thread, for tests
        const double until = emscripten_get_now() + slow_ms;
        while (emscripten_get_now() < until) {
        }
    }
    // The song position heard now, taken just before drawing; paused, the picture stands
    // where the pause was.
    if (!show_busy() && !run.paused)
        EM_ASM(tavioSound.hear());
    show_take_jump(run);  // the jump keys since the last frame make one jump
    const int step = show_frame_step(run);
    tell_pause();  // a Space taken up at a seek's end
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
    tell_pause();
    if (!started) {
        started = 1;
        run_fx();  // starts the clocks, as the desktop does just before the music
        emscripten_set_main_loop(live_frame, 0, 0);
    }
    show_seek(run.from_frame);  // the picture waits for the worker to be there
    first_frame_told = 0;
    running = 1;
}

// Escape: the show stops where it is (the page shows its end screen).
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_stop(void)
{
    running = 0;
    run.jump_frame = -1;
    run.pause_due = 0;
}

// The rehearsal keys, by the show's own numbers (show_key). The page hands them over one
// at a time as they come, so a jump is made at once rather than at the next frame: the
// sound changes within a few milliseconds of the key however long frames take.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_key(int key)
{
    if (!running || key < SHOW_KEY_NEXT || key > SHOW_KEY_PAUSE)
        return;
    show_take_key(run, (show_key)key);
    show_take_jump(run);
    tell_pause();
}

// The sound worker plays a new song (loadSong), with `row_frames` frames a row and
// `tempo` bpm as written: the show takes its tempo and goes on at the same beat.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_song_loaded(int row_frames, int tempo)
{
    const long long before = song_beat_frames();
    const long long frame = show_target_frame();
    song.update = row_frames;
    song.bpm = tempo;
    run.from_frame = (int)(options.from * song_beat_frames());  // the start, in the new song
    if (!running || before <= 0)
        return;
    run.jump_frame = (int)(frame * song_beat_frames() / before);
    show_take_jump(run);
}

// A background tab draws no frames: the audio queue's reports call this instead, so the
// song position follows the music and its end (or the loop back) is watched.
extern "C" EMSCRIPTEN_KEEPALIVE void tavio_web_background(void)
{
    if (!running)
        return;
    if (show_busy())
        show_step();
    else if (!run.paused)
        EM_ASM(tavioSound.hear());
    if (show_end_or_loop(run))
        show_ended();
}

// A still: exactly tavio-capture's frame `target` at `fps` frames per second of virtual
// time, the sound rendered in lockstep and the frames before it played for their state
// (drawing nothing), in slices of a few tens of milliseconds per animation frame.
static struct {
    int target, fps;
    long long k;  // the next frame to play
} still;
static short still_sound[(SHOW_RATE / 1 + 1) * 2];  // one frame's sound at the lowest fps, 1

static void still_slice(void)
{
    const double until = emscripten_get_now() + 30;
    while (emscripten_get_now() < until) {
        const long long k = still.k++;
        if (k == still.target)
            es2_set_drawing(1);
        play_virtual_frame(still_sound, k, still.fps);
        draw_show_frame();
        if (k == still.target) {
            es2_flush();
            emscripten_cancel_main_loop();
            EM_ASM(window.tavioStillDone($0, 0), still.target);
            return;
        }
        if (show_past_end()) {  // the show's last frame was k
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
    const picture_place place = place_picture(width, height, 0);
    glViewport(place.x, height - place.y - place.h, place.w, place.h);
    still.target = target;
    still.fps = fps;
    still.k = 0;
    // Start-up as the capture does it: every effect's set-up, then one run_fx before the
    // music, at 1 ms on the virtual clock.
    es2_set_drawing(target == 0);
    start_virtual_show();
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
    es2_warm_up(show_variants, SHOW_VARIANTS);
    graphics_lost = 0;
    es2_set_drawing(1);
    return 0;
}

int main(void)
{
    return 0;
}

// The built-in song's text byte for byte, for the page's song editor: a copy taken as the
// program starts, before the parser cuts the embedded array in place.
extern const unsigned piisi_size;
static const std::string builtin_song((const char *)piisi, piisi_size);
extern "C" EMSCRIPTEN_KEEPALIVE const char *tavio_web_song_text(void)
{
    return builtin_song.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_song_bytes(void)
{
    return (int)builtin_song.size();
}
