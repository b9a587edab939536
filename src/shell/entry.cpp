// The show's entry: start-up in its fixed order, the frame loop and the end of the show.
#include "shell/entry.h"

#include <SDL.h>
#include <GL/gl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/rehearsal.h"
#include "shell/show.h"
#include "synth/synth.h"
#include "tavio_version.h"

// The software renderer allocates and frees large vertex buffers for every draw. With
// the C library's default thresholds the top of the heap is handed back to the system
// after each and faulted in again at the next, which costs more than the drawing in the
// scenes that replay many display lists. Keeping the heap makes them several times
// faster and changes nothing that is drawn.
void keep_heap(void)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the library accepts
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

// Starts SDL's audio and opens the device paused. Without a usable driver or device
// the show still needs its music clock, so it falls back to SDL's dummy driver and
// plays silently. Audio starts apart from the video for that reason: a driver that
// cannot start (SDL_AUDIODRIVER naming none there is) must not end the show.
static void open_audio(void)
{
    SDL_AudioSpec desired;
    desired.freq = SHOW_RATE;
    desired.format = AUDIO_S16MSB;
    desired.channels = 2;
    desired.samples = 1024;
    desired.callback = show_audio_callback;
    desired.userdata = NULL;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && SDL_OpenAudio(&desired, NULL) == 0)
        return;

    fprintf(stderr, "tavio: warning: cannot open the audio device (%s); playing silently\n",
            SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 || SDL_OpenAudio(&desired, NULL) < 0)
        fprintf(stderr, "tavio: warning: the silent audio driver failed too (%s)\n",
                SDL_GetError());
}

// SDL's video drivers that show nothing to anyone.
static const char *const unseen_video_drivers[] = {"offscreen", "dummy"};

// Without a display SDL 2 (under sdl12-compat) falls back to a driver that draws where
// nobody sees it, and the show would play its whole length unseen. That is refused,
// with a pointer to the capture, which makes the show without a display. A driver that
// the user chose through SDL_VIDEODRIVER is taken as meant. SDL's video must be started.
static int display_found(void)
{
    const char *chosen = getenv("SDL_VIDEODRIVER");
    char driver[64];
    if ((chosen && chosen[0]) || !SDL_VideoDriverName(driver, sizeof driver))
        return 1;
    for (const char *unseen : unseen_video_drivers) {
        if (strcmp(driver, unseen) != 0)
            continue;
        const char *display = getenv("DISPLAY");
        char why[160];
        if (display && display[0])
            snprintf(why, sizeof why, "DISPLAY '%.100s' cannot be opened", display);
        else
            snprintf(why, sizeof why, "DISPLAY is not set");
        fprintf(stderr,
                "tavio: there is no display to open the window on (%s); tavio-capture "
                "makes the show without one, for example: tavio-capture --video show.mp4\n",
                why);
        return 0;
    }
    return 1;
}

// sdl12-compat draws OpenGL through an extra scaling buffer by default, which costs a
// copy of every frame. A window gets nothing from it, and neither does full screen when
// the desktop already has the size asked for (a side of 0 asks for the desktop's), so it
// is turned off there. Full screen at another size keeps it: it fits the show to the
// desktop without a mode change. A value the user set is left alone. sdl12-compat reads
// the setting when its video starts, so the desktop's size is asked for by starting
// the video once on its own before the show's own start-up. Returns 1 when that start
// finds no display (said on stderr), else 0.
static int choose_gl_scaling(const cmdline &cl)
{
    int desktop_w = 0, desktop_h = 0;
    if (cl.fullscreen && (cl.width != 0 || cl.height != 0) &&
        getenv("SDL12COMPAT_OPENGL_SCALING") == NULL && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (!display_found())
            return 1;
        if (const SDL_VideoInfo *desktop = SDL_GetVideoInfo()) {
            desktop_w = desktop->current_w;
            desktop_h = desktop->current_h;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!gl_scaling_needed(cl, desktop_w, desktop_h))
        setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
    return 0;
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

// M: the song plays on unheard, so that it is in time when the sound comes back.
static void toggle_mute(void)
{
    static int muted;
    muted = !muted;
    audio_set_muted(muted);
    fputs(muted ? "tavio: muted\n" : "tavio: sound on\n", stderr);
}

// sdl12-compat draws OpenGL through its scaling buffer unless SDL12COMPAT_OPENGL_SCALING
// is off (as choose_gl_scaling sets it where nothing needs the buffer).
static int gl_scaling_on(void)
{
    const char *v = getenv("SDL12COMPAT_OPENGL_SCALING");
    return v == NULL || !(strcmp(v, "0") == 0 || strcasecmp(v, "false") == 0);
}

static int end_show(int status);

// F: full screen and back. sdl12-compat keeps the OpenGL context, and with it the display
// lists, across a new video mode; the viewport is the show's to set. The window has the
// size the show started with. Full screen follows the start-up's rule (choose_gl_scaling):
// the size the show started with, fitted to the desktop by the scaling buffer, or, where
// the window went without the buffer, the desktop's own size, which needs neither the
// buffer nor a mode change.
static void toggle_full_screen(show_run &run)
{
    const SDL_Surface *now = SDL_GetVideoSurface();
    if (!now)
        return;
    const Uint32 was = now->flags & (SDL_OPENGL | SDL_FULLSCREEN);
    const int was_w = now->w, was_h = now->h;
    const int to_full = !(was & SDL_FULLSCREEN);
    int w = run.cl->width, h = run.cl->height;
    const SDL_VideoInfo *desktop = SDL_GetVideoInfo();
    if (to_full && !run.cl->fullscreen && !gl_scaling_on() && desktop && desktop->current_w > 0 &&
        desktop->current_h > 0) {
        w = desktop->current_w;
        h = desktop->current_h;
    }
    SDL_Surface *s = SDL_SetVideoMode(w, h, 32, SDL_OPENGL | (to_full ? SDL_FULLSCREEN : 0));
    if (!s) {
        fprintf(stderr, "tavio: cannot switch to a %dx%d %s (%s); staying as it was\n", w, h,
                to_full ? "full screen" : "window", SDL_GetError());
        s = SDL_SetVideoMode(was_w, was_h, 32, was);
        if (!s) {
            fprintf(stderr, "tavio: cannot open the %dx%d OpenGL %s again: %s\n", was_w, was_h,
                    to_full ? "window" : "full screen", SDL_GetError());
            exit(end_show(1));
        }
    }
    glViewport(0, 0, s->w, s->h);
    SDL_ShowCursor(SDL_DISABLE);
    run.redraw = 1;
    if (s->flags & SDL_FULLSCREEN)
        fprintf(stderr, "tavio: full screen, %dx%d\n", s->w, s->h);
    else
        fprintf(stderr, "tavio: window, %dx%d\n", s->w, s->h);
}

// Right, Left, Home, Space and R rehearse, F and M change the picture and the sound;
// Escape, a mouse button and the window's close request end the show; a window uncovered
// again is drawn again (a paused picture too); every other event is read and ignored.
static void on_key(show_run &run, SDLKey key)
{
    switch (key) {
    case SDLK_f: toggle_full_screen(run); break;  // neither F nor M touches the song: at any time
    case SDLK_m: toggle_mute(); break;
    case SDLK_RIGHT: show_take_key(run, SHOW_KEY_NEXT); break;
    case SDLK_LEFT: show_take_key(run, SHOW_KEY_BACK); break;
    case SDLK_HOME: show_take_key(run, SHOW_KEY_HOME); break;
    case SDLK_SPACE: show_take_key(run, SHOW_KEY_PAUSE); break;
    case SDLK_r: show_take_key(run, SHOW_KEY_RELOAD); break;
    default: break;
    }
}

static int frame_ends_show(show_run &run)
{
    int done = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) > 0) {
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_QUIT)
            done = 1;
        if (event.type == SDL_VIDEOEXPOSE)
            run.redraw = 1;  // what the window showed is lost; drawn at the next step
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
            done = 1;
        else if (event.type == SDL_KEYDOWN && !done)
            on_key(run, event.key.keysym.sym);
    }
    if (done)
        run.jump_frame = -1;
    else
        show_take_jump(run);
    return done;
}

static int exit_status;  // what the process ends with should SDL_Quit not return

static void quit_at_once(int)
{
    _exit(exit_status);
}

// SDL_Quit joins the audio thread, which never returns while it is stuck in its
// driver (a device that takes no more samples). The show's end must not wait for it:
// with the device known to be stuck, or a new song still being parsed (which takes
// seconds and uses what the process tears down), the process ends at once, and
// otherwise a timer ends it should the device get stuck during the shut-down.
// Audio is always closed before the process ends: the audio thread must not run on
// while the libraries are torn down.
static int end_show(int status)
{
    fflush(stdout);
    fflush(stderr);
    if (audio_stalled() || show_leave_reload())
        _exit(status);
    exit_status = status;
    signal(SIGALRM, quit_at_once);
    alarm(3);
    SDL_Quit();
    alarm(0);
    return status;
}

// A bad argument: what is wrong, the usage line and where to read more.
static int usage_error(const char *why)
{
    fprintf(stderr, "tavio: %s\n%.*s\nsee tavio --help\n", why,
            (int)strcspn(tavio_usage, "\n"), tavio_usage);
    return 1;
}

// The song's start on a thread of its own: (the built-in song's parse and) the move to
// --from. A far --from in a slow song takes long: the thread stops when the drawing is
// ready, and the frame loop renders the rest in slices while it reads its events.
struct song_start {
    std::thread thread;
    std::atomic<int> stop{0};  // 1: the drawing is ready, the frame loop takes over
    int failed = 0;            // 1: the built-in song could not be parsed (said on stderr)
};

static void move_to_from(const show_run &run, song_start &start)
{
    if (run.from_frame <= 0)
        return;
    show_seek_start(run.from_frame);
    while (!start.stop.load(std::memory_order_relaxed) && !show_seek_render(30)) {
    }
}

// Stops and joins the thread: 0, or -1 when the song could not be parsed.
static int finish_song_start(song_start &start)
{
    start.stop.store(1);
    if (start.thread.joinable())
        start.thread.join();
    return start.failed ? -1 : 0;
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
    if (cl.error)
        return usage_error(cl.error);
    if (const char *why = cmdline_size_problem(cl))
        return usage_error(why);
    for (int i = 0; i < cl.warning_count; i++)
        fprintf(stderr, "tavio: warning: %s\n", cl.warnings[i]);
    if (cl.warnings_left_out > 0)
        fprintf(stderr, "tavio: warning: and %d more words like these\n", cl.warnings_left_out);
    if (choose_gl_scaling(cl) != 0)
        return end_show(1);
    // Before any thread starts: SDL's audio thread reads hints from the environment as it
    // starts, and a putenv beside a getenv can crash the reader.
    request_fsaa(cl);

    // The song is made ready on a thread of its own while SDL starts, the window opens
    // and the effects record their geometry (nothing of theirs is shared). The built-in
    // song is parsed there too: it fails only when memory runs out. A --song file is
    // parsed first, so that its mistakes are said before any window opens.
    show_run run;
    song_start start;
    if (!cl.song)
        start.thread = std::thread([&] {
            if (show_open_song(NULL) < 0) {
                start.failed = 1;
                return;
            }
            show_run_start(run, &cl);
            move_to_from(run, start);
        });
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        finish_song_start(start);
        fprintf(stderr, "tavio: cannot initialise SDL: %s\n", SDL_GetError());
        return 1;
    }
    if (!display_found()) {
        finish_song_start(start);
        return end_show(1);
    }
    open_audio();
    if (cl.song) {
        if (show_open_song(cl.song) < 0)
            return end_show(1);
        show_run_start(run, &cl);
        start.thread = std::thread([&] { move_to_from(run, start); });
    }

    fill_desktop_size(cl);
    Uint32 flags = SDL_OPENGL | (cl.fullscreen ? SDL_FULLSCREEN : 0);
    if (SDL_SetVideoMode(cl.width, cl.height, 32, flags) == NULL) {
        finish_song_start(start);
        fprintf(stderr, "tavio: cannot open a %dx%d OpenGL %s: %s\n", cl.width, cl.height,
                cl.fullscreen ? "full screen" : "window", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_WM_SetCaption("Tavio", NULL);
    SDL_ShowCursor(SDL_DISABLE);

    keep_heap();
    prepare_drawing();
    if (finish_song_start(start) != 0)
        return end_show(1);
    const int from_frame = run.from_frame;
    if (show_busy())  // not there yet: the first run_fx sees the beat the show starts at
        beat.store(from_frame / song_beat_frames(), std::memory_order_relaxed);
    run_fx();
    if (from_frame > 0)
        show_step();  // at --from, or on its way there
    SDL_PauseAudio(0);
    audio_watch_start(show_ticks());

    // The desktop's loop over the frame step: a picture drawn is swapped in, and with
    // nothing to draw the loop waits a little; the events are read after every step.
    int done = 0;
    do {
        const int step = show_frame_step(run);
        if (step & FRAME_DRAWN)
            SDL_GL_SwapBuffers();
        else if (step & FRAME_IDLE)
            SDL_Delay(10);  // paused or waiting: the picture stays, the events are still read
        if (step & FRAME_SHOW_ENDS)
            done = 1;
        if (frame_ends_show(run))  // the pending events are read also at the end
            done = 1;
    } while (!done);

    return end_show(0);
}
