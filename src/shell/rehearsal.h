// Rehearsing the show: starting anywhere, jumping between scene windows, playing a song file.
// In three files: scene_state.cpp (the windows' table and the scenes' state at a position),
// rehearsal.cpp (the seeks) and song_reload.cpp (the song file and its reload).
#pragma once

// The show's scene windows, in the order of their first beats: the one table of where
// each window lies and which clock it reads. run_fx (show.cpp) writes the same windows out
// as the show draws them, with its restamps; a test holds it to this table. The seeks,
// the jump keys, the position lines, the command line's limits and the page's timeline
// (tavio_web_timeline) read the table. The ball shares the first two windows and reads
// their clocks, so it has no entry of its own.
enum window_clock { CLOCK_T, CLOCK_T2 };  // tl.t or tl.t2
struct scene_window {
    int scene;        // scene_id the window is named after
    int first, last;  // its beats, both drawn; the finale's last is open (INT_MAX)
    int clock;        // window_clock: the clock it reads, from its first beat
};
enum { SCENE_WINDOWS = 8 };
extern const scene_window scene_windows[SCENE_WINDOWS];

// Where the keys go from song frame `frame` (frames_per_beat = 16 rows): the first beat
// of the next window (-1 after the last), and of this window or, within its first
// `grace_frames`, of the one before. Beats, not frames.
int next_scene_beat(int frame, int frames_per_beat);
int previous_scene_beat(int frame, int frames_per_beat, int grace_frames);

// Sets the timeline's state for song frame `frame` as if the show had played there
// from its start: the clock of each window that holds the frame reads the time since
// the window's first beat (at tick count now_ms), the faces' marks and the titles'
// progress are what that run leaves, and the sync pulses are idle.
void seek_scenes(int frame, int frames_per_beat, int rate, unsigned now_ms);

// Moves the whole show (music and scenes) to `frame`; the main thread's call. The song is
// rendered silently up to it in slices of a few tens of milliseconds: a seek that takes
// longer than one goes on in show_step, frame after frame, while the picture waits.
// It says nothing unless it runs long: then its progress, and where it ended.
void show_seek(int frame);

// A key's jump: show_seek, and where it ends one line on stderr says where the show is
// ("tavio: beat 20, the tunnel"; after a long seek, with the time it took).
void show_jump(int frame);

// Song frame `frame` for the lines on stderr: "beat 20, the tunnel", "beat 23.4, the faces"
// (tenths cut, not rounded), or "beat 0" without a song. The text lives until the next call.
const char *show_position_text(int frame);

// A seek in two halves, for the start-up: show_seek_start (main thread) takes the
// synthesizer and sets the target; show_seek_render renders towards it for at most
// budget_ms (on any one thread at a time) and returns 1 once there. show_step finishes it.
void show_seek_start(int frame);
int show_seek_render(int budget_ms);

// The show's half of a seek, once the synthesizer is at `frame`: the beat, the scenes'
// clocks and marks, and the audio link's idea of where the song is.
void show_follow_seek(int frame);

// Frames per beat of the song in the synthesizer (0 only without a song).
int song_beat_frames(void);

// Loads the song file for the show (0, or -1 after printing FILE:LINE: reason). Only a
// regular file is read; anything else is refused at once.
int show_load_song(const char *path);

// R: reads the song file again and goes on with it at the same song position in beats;
// once there, one line says so ("FILE: reloaded, 125 bpm; beat 23.4, the faces").
// The file is read at once (a file that cannot be read is reported, and the song before
// plays on: -1); its parse runs on a thread of its own (0), and show_step takes it up.
// Called again during the parse, it reads the file again once the parse has ended.
// A song that cannot be parsed is reported and the song before is parsed again from the
// text kept of it; should that fail too, the built-in song plays, and it is said so.
int show_reload_song(const char *path);

// The frame loop's share of a running seek or reload, once per frame: renders a slice
// of a seek and finishes it at its target; takes up a reload whose parse has ended.
// A seek that runs long says so on stderr, with its progress.
void show_step(void);

// 1 while a seek or a reload runs: nothing is drawn, the picture stays.
int show_busy(void);

// 1 while a reload's parse owns the synthesizer (the keys that move the song wait, and the
// process must not tear down what the parse uses).
int show_reloading(void);

// At the show's end: 1 if a reload's parse is still running (it is left to run, and the
// process must end at once, before anything it uses is torn down), else 0.
int show_leave_reload(void);

// Where the song is, or is going to while a seek runs (frames).
int show_target_frame(void);

// A platform whose song is rendered elsewhere (the browser's sound worker) moves it there:
// move(frame) hands a seek's target over, and arrived() returns 1 once the song is there,
// with the synthesizer's frame count, beat and note counts set to that place. A seek then
// renders nothing here; it runs until arrived() says so. NULL (the default): seeks render
// the synthesizer in line.
struct song_mover {
    void (*move)(int frame);
    int (*arrived)(void);
};
void show_move_song_with(const song_mover *mover);
