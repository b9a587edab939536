// Rehearsing the show: starting anywhere, jumping between scene windows, playing a song file.
#pragma once

// The first beats of the scene windows, in order: titles, parade, tunnel, faces,
// slogan, walkers, spiral, finale.
enum { SCENE_STARTS = 8 };
extern const int scene_start_beats[SCENE_STARTS];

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

// Moves the whole show (music and scenes) to `frame`; the main thread's call.
void show_seek(int frame);

// The show's half of show_seek, after syna_seek(frame) ran elsewhere (at start-up it
// runs beside the drawing's set-up).
void show_follow_seek(int frame);

// Frames per beat of the song in the synthesizer.
int song_beat_frames(void);

// Loads the song file for the show (0, or -1 after printing FILE:LINE: reason).
int show_load_song(const char *path);

// Reads the song file again and goes on with it at the same song position. A song that
// cannot be played is reported and the one before plays on. Returns 0 or -1.
int show_reload_song(const char *path);
