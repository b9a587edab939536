// The show's side of the audio thread: hands the synthesizer between the audio thread and
// the main thread, pauses the music, and keeps the song going when the device stops.
#include "shell/audio_link.h"

#include <limits.h>
#include <sched.h>
#include <stdio.h>

#include <atomic>

#include "shell/show.h"
#include "synth/synth.h"

// Who may touch the synthesizer. The callback takes it only from FREE and gives it back
// at once; the main thread takes it from FREE and keeps it as long as it needs (a seek,
// a new song, a pause), or for one render while it stands in for a stuck device. The
// acquire/release pairs order every change one side made before the other side's next use.
enum { FREE, CALLBACK, MAIN };
static std::atomic<int> owner{FREE};
static std::atomic<unsigned> callbacks{0};   // calls of the callback so far
static std::atomic<int> published_frame{0};  // the sequencer's frame count after the last render
static std::atomic<int> muted{0};            // 1: the callback renders, then hands over silence

static int main_holds;  // main thread only: 1 while it holds the synthesizer
static int paused, stalled;
static unsigned seen_callbacks, last_callback_ms;
static unsigned stall_base_ms;
static int stall_base_frame;

void show_audio_callback(void *userdata, unsigned char *stream, int bytes)
{
    callbacks.fetch_add(1, std::memory_order_relaxed);
    int expected = FREE;
    if (owner.compare_exchange_strong(expected, CALLBACK, std::memory_order_acquire)) {
        pakki(userdata, stream, bytes);
        published_frame.store(counter, std::memory_order_relaxed);
        owner.store(FREE, std::memory_order_release);
        if (!muted.load(std::memory_order_relaxed))
            return;
    }
    for (int i = 0; i < bytes; i++)  // signed samples: silence is 0
        stream[i] = 0;
}

void synth_hold(void)
{
    if (main_holds)
        return;
    for (;;) {
        int expected = FREE;
        if (owner.compare_exchange_weak(expected, MAIN, std::memory_order_acquire))
            break;
        sched_yield();  // a callback is rendering: a fraction of a millisecond
    }
    main_holds = 1;
}

void synth_release(void)
{
    if (!main_holds || paused)
        return;
    main_holds = 0;
    owner.store(FREE, std::memory_order_release);
}

int song_frame(void)
{
    return published_frame.load(std::memory_order_relaxed);
}

void song_moved(unsigned now_ms)
{
    published_frame.store(counter, std::memory_order_relaxed);
    stall_base_ms = now_ms;
    stall_base_frame = counter;
}

void audio_heard(int frame)
{
    callbacks.fetch_add(1, std::memory_order_relaxed);
    published_frame.store(frame, std::memory_order_relaxed);
}

void audio_set_paused(int on)
{
    if (on) {
        synth_hold();
        paused = 1;
    } else {
        paused = 0;
        synth_release();
    }
}

void audio_set_muted(int on)
{
    muted.store(on, std::memory_order_relaxed);
}

int audio_stalled(void)
{
    return stalled;
}

void audio_watch_start(unsigned now_ms)
{
    seen_callbacks = callbacks.load(std::memory_order_relaxed);
    last_callback_ms = now_ms;
}

// Renders the song silently up to where the clock says it is, unless the device asked
// again meanwhile (it then plays on from where the song is). Between these renders the
// synthesizer is free, so that the device's first callback on its return renders sound
// at once rather than after the main thread's next frame, however long frames take.
static void follow_clock(unsigned now_ms)
{
    const long long target =
        stall_base_frame + (long long)(now_ms - stall_base_ms) * SHOW_RATE / 1000;
    synth_hold();
    if (callbacks.load(std::memory_order_relaxed) == seen_callbacks) {
        syna_play_silently(target < INT_MAX ? (int)target : INT_MAX);
        published_frame.store(counter, std::memory_order_relaxed);
    }
    synth_release();
}

void audio_watch(unsigned now_ms)
{
    unsigned calls = callbacks.load(std::memory_order_relaxed);
    if (calls != seen_callbacks) {
        seen_callbacks = calls;
        last_callback_ms = now_ms;
        if (stalled) {  // the device asks again: the callback plays on from where it is
            stalled = 0;
            fputs("tavio: the audio device takes samples again\n", stderr);
        }
        return;
    }
    if (paused)
        return;
    if (!stalled && now_ms - last_callback_ms >= STALL_MS) {
        stalled = 1;
        // The song goes on from where the device left it, as if it had kept playing.
        stall_base_ms = last_callback_ms;
        stall_base_frame = counter;
        fprintf(stderr, "tavio: the audio device has taken no samples for %d ms; the show goes "
                        "on from the clock, silently\n", STALL_MS);
    }
    if (stalled)
        follow_clock(now_ms);
}
