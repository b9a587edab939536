// The show's entry: start-up in its fixed order, the frame loop and the end of the show.
#include "shell/entry.h"

#include <SDL.h>
#include <GL/gl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "bricks/bricks.h"
#include "effects/effects.h"
#include "models/figures.h"
#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/rehearsal.h"
#include "shell/show.h"
#include "synth/synth.h"
#include "tavio_version.h"

void set_frame_projection(void)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Opens the device paused. Without a usable device the show still needs its
// music clock, so it falls back to SDL's dummy driver and plays silently.
static void open_audio(void)
{
    SDL_AudioSpec desired;
    desired.freq = 44100;
    desired.format = AUDIO_S16MSB;
    desired.channels = 2;
    desired.samples = 1024;
    desired.callback = show_audio_callback;
    desired.userdata = NULL;
    if (SDL_OpenAudio(&desired, NULL) == 0)
        return;

    fprintf(stderr, "tavio: warning: cannot open the audio device (%s); playing silently\n",
            SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 || SDL_OpenAudio(&desired, NULL) < 0)
        fprintf(stderr, "tavio: warning: the silent audio driver failed too (%s)\n",
                SDL_GetError());
}

// sdl12-compat draws OpenGL through an extra scaling buffer by default, which costs a
// copy of every frame. A window gets nothing from it, and neither does full screen when
// the desktop already has the size asked for (a side of 0 asks for the desktop's), so it
// is turned off there. Full screen at another size keeps it: it fits the show to the
// desktop without a mode change. A value the user set is left alone. sdl12-compat reads
// the setting when its video starts, so the desktop's size is asked for by starting
// the video once on its own before the show's own start-up.
static void choose_gl_scaling(const cmdline &cl)
{
    int desktop_w = 0, desktop_h = 0;
    if (cl.fullscreen && (cl.width != 0 || cl.height != 0) &&
        getenv("SDL12COMPAT_OPENGL_SCALING") == NULL && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (const SDL_VideoInfo *desktop = SDL_GetVideoInfo()) {
            desktop_w = desktop->current_w;
            desktop_h = desktop->current_h;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!gl_scaling_needed(cl, desktop_w, desktop_h))
        setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
}

// SDL 1.2 takes a side of 0 as the desktop's; sdl12-compat makes it 1 pixel instead, so
// the show asks for the desktop's side itself (SDL's video must be initialised).
static void fill_desktop_size(cmdline &cl)
{
    const SDL_VideoInfo *desktop = SDL_GetVideoInfo();
    if (!desktop || desktop->current_w <= 0 || desktop->current_h <= 0)
        return;
    if (cl.width == 0)
        cl.width = desktop->current_w;
    if (cl.height == 0)
        cl.height = desktop->current_h;
}

// The software renderer allocates and frees large vertex buffers for every draw. With
// the C library's default thresholds the top of the heap is handed back to the system
// after each and faulted in again at the next, which costs more than the drawing in the
// scenes that replay many display lists. Keeping the heap makes them several times
// faster and changes nothing that is drawn.
static void keep_heap(void)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the library accepts
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

// Every effect records its static geometry; the order fixes the OpenGL state
// in which each display list is recorded.
void prepare_drawing(void)
{
    keep_heap();
    lego_init();
    dudes_init();
    hakkyra_init();
    tunneli_init();
    spiral_init();
    ball_init();
    writer_init();
    naamat_init();
}

// What the frame loop keeps between frames besides the timeline's own state.
struct show_run {
    const cmdline *cl;
    int from_frame;  // where --from and --loop start, in song frames
    int paused;      // Space: the music stopped, the clocks standing still
    int redraw;      // draw one frame although paused (after a jump or a new song)
    int jump_frame;  // where the jump keys read in this frame lead, in song frames; -1 none
};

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
}

// Jump keys only note where they lead; the jump is made once all the keys waiting have
// been read (take_jump). A key reads the position the keys before it lead to, so a run
// of keys costs one seek: served one seek each, keys that come faster than the seeks
// end would pile up, and the show would hold the synthesizer, silent, for all of them.
static int key_position(const show_run &run)
{
    return run.jump_frame >= 0 ? run.jump_frame : song_frame();
}

static void jump_to_beat(show_run &run, int b)
{
    run.jump_frame = b * song_beat_frames();
}

static void take_jump(show_run &run)
{
    if (run.jump_frame < 0)
        return;
    show_seek(run.jump_frame);
    run.jump_frame = -1;
    run.redraw = 1;
}

// Right, Left, Home, Space and R rehearse; Escape, a mouse button and the window's
// close request end the show; every other event is read and ignored.
static void on_key(show_run &run, SDLKey key)
{
    const int beat_frames = song_beat_frames();
    switch (key) {
    case SDLK_RIGHT: {
        int b = next_scene_beat(key_position(run), beat_frames);
        if (b >= 0)
            jump_to_beat(run, b);
        break;
    }
    case SDLK_LEFT:  // within a window's first second: the window before, as players do
        jump_to_beat(run, previous_scene_beat(key_position(run), beat_frames, 44100));
        break;
    case SDLK_HOME:
        jump_to_beat(run, 0);
        break;
    case SDLK_SPACE:
        take_jump(run);
        toggle_pause(run);
        break;
    case SDLK_r:
        take_jump(run);
        if (run.cl->song) {
            show_reload_song(run.cl->song);
            run.redraw = 1;
        }
        break;
    default:
        break;
    }
}

static int frame_ends_show(show_run &run)
{
    int done = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) > 0) {
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_QUIT)
            done = 1;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
            done = 1;
        else if (event.type == SDL_KEYDOWN && !done)
            on_key(run, event.key.keysym.sym);
    }
    if (done)
        run.jump_frame = -1;
    else
        take_jump(run);
    return done;
}

// The end of the song, of the --to range, or neither.
static int song_at_end(const show_run &run)
{
    if (beat.load(std::memory_order_relaxed) > 72)
        return 1;
    return run.cl->to >= 0 && song_frame() >= (long long)(run.cl->to * song_beat_frames());
}

static int exit_status;  // what the process ends with should SDL_Quit not return

static void quit_at_once(int)
{
    _exit(exit_status);
}

// SDL_Quit joins the audio thread, which never returns while it is stuck in its
// driver (a device that takes no more samples). The show's end must not wait for it:
// with the device known to be stuck, the process ends without closing audio, and
// otherwise a timer ends it should the device get stuck during the shut-down.
// Audio is always closed before the process ends: the audio thread must not run on
// while the libraries are torn down.
static int end_show(int status)
{
    fflush(stdout);
    fflush(stderr);
    if (audio_stalled())
        _exit(status);
    exit_status = status;
    signal(SIGALRM, quit_at_once);
    alarm(3);
    SDL_Quit();
    alarm(0);
    return status;
}

int SDL_main(int argc, char **argv)
{
    cmdline cl = parse_cmdline(argc, argv);
    if (cl.help) {
        fputs(tavio_usage, stdout);
        return 0;
    }
    if (cl.version) {
        printf("tavio %s\n", TAVIO_VERSION);
        return 0;
    }
    if (cl.error) {
        fprintf(stderr, "tavio: %s\n", cl.error);
        return 1;
    }
    if (const char *why = cmdline_size_problem(cl)) {
        fprintf(stderr, "tavio: %s\n", why);
        return 1;
    }
    choose_gl_scaling(cl);

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "tavio: cannot initialise SDL: %s\n", SDL_GetError());
        return 1;
    }
    open_audio();
    syna_init(44100);
    if (cl.song) {
        if (show_load_song(cl.song) < 0)
            return end_show(1);
    } else if (syna_get((char *)piisi) < 0) {
        fprintf(stderr, "tavio: embedded song:%d: %s\n", syna_error_line(), syna_error());
        return end_show(1);
    }

    // Starting later in the song: the synthesizer renders its way there while the
    // window opens and the effects record their geometry (nothing of theirs is shared).
    const int from_frame = (int)(cl.from * song_beat_frames());
    std::thread seeker;
    if (from_frame > 0)
        seeker = std::thread(syna_seek, from_frame);

    request_fsaa(cl);
    fill_desktop_size(cl);
    Uint32 flags = SDL_OPENGL | (cl.fullscreen ? SDL_FULLSCREEN : 0);
    if (SDL_SetVideoMode(cl.width, cl.height, 32, flags) == NULL) {
        if (seeker.joinable())
            seeker.join();
        fprintf(stderr, "tavio: cannot open a %dx%d OpenGL %s: %s\n", cl.width, cl.height,
                cl.fullscreen ? "full screen" : "window", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_WM_SetCaption("Tavio", NULL);
    SDL_ShowCursor(SDL_DISABLE);

    prepare_drawing();
    if (seeker.joinable())
        seeker.join();
    run_fx();
    show_run run = {&cl, from_frame, 0, 0, -1};
    if (from_frame > 0)
        show_follow_seek(from_frame);
    SDL_PauseAudio(0);
    audio_watch_start(show_ticks());

    int done = 0;
    do {
        audio_watch(show_ticks());
        const int drawing = !run.paused || run.redraw;
        run.redraw = 0;
        if (drawing) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            set_frame_projection();
            run_fx();
        }
        if (song_at_end(run)) {
            if (cl.loop) {
                show_seek(run.from_frame);
                run.redraw = 1;
            } else {
                done = 1;
            }
        }
        if (drawing)
            SDL_GL_SwapBuffers();
        else
            SDL_Delay(10);  // paused: the picture stays, the events are still read
        if (frame_ends_show(run))
            done = 1;
    } while (!done);

    return end_show(0);
}
