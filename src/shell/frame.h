// One frame of the live show: the step that the desktop's frame loop and the browser's
// animation frames both run, and the rehearsal keys it takes between frames.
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
