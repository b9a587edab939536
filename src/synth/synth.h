// The music synthesizer: song parser, instrument renderer, sequencer and mixer.
#pragma once

#include <atomic>

enum { SYNA_TRACKS = 30 };  // track slots 0..29; slot 0 never plays
enum { SYNA_MAX_SONG_FILE = 16 << 20 };  // bytes in a song's text, from a file or a link

// Song position published by the sequencer at every row boundary and read by
// the show on the main thread. Relaxed atomics: plain 32-bit loads and stores.
extern std::atomic<int> beat;                  // rows / 16 since syna_init
extern std::atomic<int> lastrig[SYNA_TRACKS];  // rows since each track's last note
extern int counter;                            // frames rendered since syna_init

void syna_init(int rate);                 // builds the tables; rate in frames per second
int syna_get(char *text);                 // parses a writable song text in place; 0 or -1
const char *syna_error(void);             // why the last syna_get or syna_load returned -1
int syna_error_line(void);                // the line to blame (1 = first), 0 for the whole song
void syna_report_error(const char *name);  // prints "NAME:LINE: why" (or "NAME: why") on stderr
int syna_load(const char *path);          // reads and parses a song file; 0 or -1
char *syna_read(const char *path);        // a song file's text (malloc'd), or NULL with syna_error
                                          // set; refuses all but regular files without blocking
void syna_set_read_error(const char *fmt, ...);  // why a song's text cannot be had (no line)
void syna_clear_song(void);               // forgets the song (keeps the tables): silence until the next
void syna_play(short *buffer, int frames);  // renders frames (2 samples each) and advances the song
void syna_seek(int frame);                // the state a run from the start has after `frame` frames
void syna_seek_reset(void);               // the song's start, echoes cleared
void syna_seek_from(int frame);           // the latest kept state at or before `frame`, else the start
void syna_jump_from(int frame);           // as syna_seek_from, but stays put when the song is nearer
void syna_play_silently(int frame);       // plays on, unheard, up to `frame` frames since syna_init
void syna_jump(int frame);                // syna_jump_from, then plays on silently up to `frame`
void syna_keep_state(void);               // keeps the state at this frame: later seeks at or past it start there
enum { SYNA_HELD_STATES = 2 };            // states held aside (slots 0 and 1), apart from the kept
void syna_hold_state(int slot);           // holds the state at this frame in a slot (seeks never use it)
int syna_resume_state(int slot);          // the song as held there: 0, or -1 if it holds none of this song
void pakki(void *userdata, unsigned char *stream, int bytes);  // the audio callback
int syna_row_frames(void);                // frames per row of the parsed song
int syna_tempo(void);                     // the parsed song's tempo as written (bpm), 0 without one

// The embedded song text, writable because the parser cuts it in place.
extern unsigned char piisi[];
