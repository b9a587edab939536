// One frame of the live show: the step that the desktop's frame loop and the browser's
// animation frames both run, and the rehearsal keys it takes between frames.
//
// What a platform (a backend: shell/entry.cpp on the desktop, web/web_entry.cpp in a
// browser) does, in this order, and what it must provide. Everything else is the show's.
//
//  1. Start-up. show_open_song(song): the synthesizer's tables at SHOW_RATE and the song
//     (a file or link, or the built-in one). show_run_start(run, cl): the run's state for
//     the options (cl is kept by pointer: --from, --to, --loop, --song). A platform whose
//     song is rendered elsewhere hands over its song_mover now (show_move_song_with).
//  2. Drawing. The platform makes an OpenGL context current (OpenGL 1.x, or ES 2.0 through
//     the es2/ layer) with a 4:3 viewport or one it chooses, then prepare_drawing()
//     (keep_heap() first where glibc's heap serves a software renderer). The effects never
//     learn which OpenGL they draw on.
//  3. The clock. show_ticks() (shell/clock.cpp) reads SDL's millisecond timer, which the
//     platform starts (SDL_INIT_TIMER); a platform without it would give clock.cpp its own.
//     The show depends on that clock and the song position only.
//  4. The first frame. run_fx() once, just before the music starts (it starts the clocks),
//     then a seek to run.from_frame when it is above 0 (show_seek, or show_seek_start and
//     show_step while the drawing is prepared beside it). The song's side of 1 and the
//     seek's start may run on a thread of their own while 2 runs, joined before run_fx.
//  5. The sound's hand-over (shell/audio_link.h). Either the platform's device calls
//     show_audio_callback, which renders the song and publishes where it is; or the song is
//     rendered elsewhere and, before every frame step, the platform sets the synthesizer's
//     frame count, beat and note counts to where the song is heard and calls audio_heard.
//  6. Every frame. show_frame_step(run): shows the picture when FRAME_DRAWN (a swap), may
//     wait a little when FRAME_IDLE, ends the show at FRAME_SHOW_ENDS. Between steps the
//     platform reads its events: the rehearsal keys go to show_take_key, then
//     show_take_jump makes the one jump they lead to; an uncovered window sets run.redraw.
//  7. The end. show_leave_reload() says whether a reload's parse still runs (the process
//     must then end at once); the platform closes its sound before it tears anything down.
//
// The show on a virtual clock (the capture, the page's stills) replaces 3 to 6 with
// start_virtual_show and, per picture frame, play_virtual_frame and draw_show_frame.
#pragma once

#include "shell/cmdline.h"

// The fixed 4:3 perspective and identity modelview that every frame starts from.
void set_frame_projection(void);

// The frame body, the same for the live show, the capture and the page's stills: clears,
// sets the projection and runs the timeline at the song position and clock as they are.
void draw_show_frame(void);

// 1 once the song has passed the show's last beat (SHOW_LAST_BEAT).
int show_past_end(void);

// The show on a virtual clock (the capture, the page's stills): picture frame k of `fps`
// a second shows the song as it is at the end of its interval. audio_frames_through is the
// count of sound frames rendered before frame k is drawn (k = -1 gives 0);
// play_virtual_frame renders frame k's share into `sound` (2 samples a frame, room for
// SHOW_RATE / fps + 1 frames), sets the virtual clock to frame k's time and returns the
// frames rendered. Frames must be played in order from 0 after start_virtual_show.
long long audio_frames_through(long long k, int fps);
int play_virtual_frame(short *sound, long long k, int fps);
// Start-up on the virtual clock: every effect's set-up, then one run_fx before the music
// starts, at 1 ms (the media library's clock has always run a little by then).
void start_virtual_show(void);

// Where the show's 4:3 picture lies in a frame of another shape: drawn at the largest
// 4:3 size that fits and centred between black bars; with `stretch` it fills the frame,
// as it does a window of that shape.
struct picture_place {
    int w, h;  // the picture drawn, in pixels
    int x, y;  // its top left corner in the frame
};
picture_place place_picture(int width, int height, int stretch);

// Sets up every effect in the show's fixed order (needs a current OpenGL context).
void prepare_drawing(void);

// Start-up, the same on every platform: the synthesizer's tables at SHOW_RATE and the song,
// the --song file or link `song` or, for NULL, the built-in song. 0, or -1 after printing
// FILE:LINE: reason on stderr.
int show_open_song(const char *song);

// What the live show keeps between frames besides the timeline's own state.
struct show_run {
    const cmdline *cl = nullptr;  // the rehearsal options: from, to, loop, song
    int from_frame = 0;  // where --from and --loop start, in song frames (0 and up)
    int paused = 0;      // 1 after Space: the music stopped, the clocks standing still
    int redraw = 0;      // 1: draw one frame although paused (after a jump, a new song or
                         // an uncovered window)
    int jump_frame = -1;  // where the jump keys read since the last jump lead (song
                          // frames), -1 for none
    int pause_due = 0;   // 1: a Space came during a seek or a new song's parse; the pause
                         // (or the resume) is taken up when it ends
};

// The run's state at start-up for the options `cl` (kept by pointer): --from as a song
// frame of the song opened, no jump waiting. After show_open_song.
void show_run_start(show_run &run, const cmdline *cl);

// What a frame step did, as bits.
enum {
    FRAME_DRAWN = 1,      // a picture was drawn: the platform shows it (swaps)
    FRAME_SHOW_ENDS = 2,  // the song passed its end or --to, without --loop
    FRAME_IDLE = 4,       // nothing drawn and nothing to render (paused, or a song being
                          // parsed): a loop of its own may wait a little before the next
};

// Takes a running seek a slice further (or watches the audio device), draws the frame
// (unless paused or seeking), and at the end of the song or of the --to range ends the
// show or, with --loop, goes back to --from.
int show_frame_step(show_run &run);

// The frame step's last part alone: at the end of the song or of the --to range, returns
// 1 when the show ends, or with --loop goes back to --from (and returns 0). The browser
// calls it from the sound's side while a background tab draws no frames.
int show_end_or_loop(show_run &run);

// The rehearsal keys, whatever the platform calls them.
enum show_key {
    SHOW_KEY_NEXT,    // Right: the first beat of the next scene window
    SHOW_KEY_BACK,    // Left: this window's first beat; within its first second, the one before
    SHOW_KEY_HOME,    // Home: beat 0
    SHOW_KEY_PAUSE,   // Space: pause or resume
    SHOW_KEY_RELOAD,  // R: read the --song file again (nothing without --song)
};
// Space and R are served at once; the jump keys (Right, Left, Home) only note where they
// lead, each from where the ones before it lead, and show_take_jump makes the one jump
// once the keys waiting have been read: served one seek each, keys that come faster than
// the seeks end would pile up and hold the synthesizer, silent, for all of them.
void show_take_key(show_run &run, show_key key);
void show_take_jump(show_run &run);
