// The show's side of the audio thread: who renders the song, pause, and the watchdog
// that keeps the song position going when the audio device stops asking for samples.
#pragma once

// The callback handed to SDL: renders the song through pakki while the audio thread
// has the synthesizer, else writes silence; muted, it renders and then writes silence.
// Either way it tells the watchdog it ran.
void show_audio_callback(void *userdata, unsigned char *stream, int bytes);

// The main thread takes the synthesizer (waiting for a running callback to finish)
// or hands it back. While the main thread holds it the callback writes silence.
void synth_hold(void);
void synth_release(void);

// Frames of the song rendered so far: the sequencer's frame count, as published
// after every render by whichever thread did it.
int song_frame(void);

// After the main thread moved the song (holding the synthesizer) at clock time now_ms:
// publishes the new frame count, and a stuck device's stand-in goes on from there.
void song_moved(unsigned now_ms);

// A platform whose sound is rendered elsewhere (the browser's worker) says where the song
// is heard now: it becomes the song position, and the watchdog counts it as a callback.
void audio_heard(int frame);

// Pause: the music stops and the main thread keeps the synthesizer.
void audio_set_paused(int paused);

// Mute: the song plays on (the callback still renders it, so the song position goes on
// as it would), but the device is handed silence. Any thread; takes effect at the next
// callback.
void audio_set_muted(int muted);

// Called once when audio is unpaused and then every frame with the show's clock (ms,
// standing still while paused). When the callback has not run for STALL_MS, the main
// thread renders the song silently in step with the clock at every call, holding the
// synthesizer only while it renders; the callback that comes back plays on from there.
enum { STALL_MS = 500 };
void audio_watch_start(unsigned now_ms);
void audio_watch(unsigned now_ms);

// 1 while the audio thread is considered stuck (no callback for STALL_MS).
int audio_stalled(void);
