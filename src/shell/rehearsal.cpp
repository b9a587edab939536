// Rehearsing the show: the state of the scenes at any song position, jumps, a song file.
#include "shell/rehearsal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <limits.h>
#include <string>
#include <thread>

#include "shell/audio_link.h"
#include "shell/clock.h"
#include "shell/rehearsal_parts.h"
#include "shell/scenes.h"
#include "shell/show.h"
#include "shell/song_link.h"
#include "shell/sync.h"
#include "synth/synth.h"

// A song position in beats as a frame of a song of another tempo; 0 without a song.
static int same_beat_frame(long long frame, int from_beat_frames, int to_beat_frames)
{
    if (from_beat_frames <= 0 || to_beat_frames <= 0)
        return 0;
    long long at = frame * to_beat_frames / from_beat_frames;
    return at < INT_MAX ? (int)at : INT_MAX;
}

void show_follow_seek(int frame)
{
    // The sequencer publishes the beat of a row boundary when it renders the row's
    // first frame; the show needs it now, so that its first frame is of that beat.
    const int beat_frames = song_beat_frames();
    unsigned now = show_ticks();
    if (beat_frames > 0) {
        beat.store(frame / beat_frames, std::memory_order_relaxed);
        seek_scenes(frame, beat_frames, SHOW_RATE, now);
    }
    song_moved(now);
}

// A seek runs in slices: the main thread holds the synthesizer and renders the song
// silently towards the target for at most SEEK_SLICE_MS per frame, and the frame loop
// reads its events in between, so that the show can always be ended. The picture
// waits meanwhile; a seek shorter than a slice is done before show_seek returns.
// Where the seek ends, one line on stderr says where the show is: after a key's jump or a
// reload always, after the start-up's or a loop's seek only when it took long enough to
// have said that it runs.
enum { SEEK_SLICE_MS = 30, SEEK_PROGRESS_MS = 2000 };
static struct {
    int on;           // 1 while a seek runs
    int target;       // the frame it goes to
    int moves_scenes; // 1: a jump (the scenes go there too); 0: a new song at the same beat
    int arrival;      // ARRIVE_*: what the line at its end says
    std::chrono::steady_clock::time_point began, told;  // its start; its last line on stderr
    int telling;      // 1 once it said on stderr that it takes long
    int stepped;      // 1 once the frame loop renders it (the start-up's share is not told)
} seek;

long long ms_since(seek_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(seek_clock::now() - t).count();
}

static const song_mover *mover;  // NULL: seeks render the synthesizer in line

void show_move_song_with(const song_mover *m)
{
    mover = m;
}

void seek_begin(int frame, int moves_scenes, int arrival)
{
    if (mover) {
        mover->move(frame);
    } else {
        synth_hold();
        // The synthesizer always holds what a straight run from the start has at its frame
        // count (the callback, the stand-in of a stuck device and every seek, also one half
        // done, keep it so), so a seek forward plays on silently from there: the cost is the
        // distance from there or from a state kept at an earlier jump, not the whole way
        // from the start.
        syna_jump_from(frame);
    }
    if (!seek.on) {
        seek.began = seek_clock::now();
        seek.telling = 0;
        seek.stepped = 0;
        seek.arrival = ARRIVE_QUIETLY;
    }
    if (arrival > seek.arrival)  // a jump during a reload's seek still ends in the reload's line
        seek.arrival = arrival;
    seek.on = 1;
    seek.target = frame;
    seek.moves_scenes = moves_scenes;
}

void show_seek_start(int frame)
{
    seek_begin(frame, 1, ARRIVE_QUIETLY);
}

int show_seek_render(int budget_ms)
{
    if (mover)
        return mover->arrived();
    const seek_clock::time_point start = seek_clock::now();
    while (counter < seek.target) {
        // About a second of song at a time: a few milliseconds, whatever the tempo.
        long long next = (long long)counter + SHOW_RATE;
        syna_play_silently(next < seek.target ? (int)next : seek.target);
        if (ms_since(start) >= budget_ms)
            break;
    }
    return counter >= seek.target;
}

static void tell_seek_progress(void)
{
    const long long ms = ms_since(seek.began);
    const int percent = (int)(100.0 * counter / (seek.target > 0 ? seek.target : 1));
    if (!seek.telling && ms >= SEEK_TELL_MS) {
        fprintf(stderr, "tavio: going to %s: the song is rendered silently up to it "
                        "(%.0f s of song); the picture waits, Escape ends the show\n",
                show_position_text(seek.target), seek.target / (double)SHOW_RATE);
        seek.telling = 1;
        seek.told = seek_clock::now();
    } else if (seek.telling && ms_since(seek.told) >= SEEK_PROGRESS_MS) {
        fprintf(stderr, "tavio: going to %s: %d%% rendered\n", show_position_text(seek.target),
                percent);
        seek.told = seek_clock::now();
    }
}

static void tell_arrival(void);

static void seek_finish(void)
{
    seek.on = 0;
    if (seek.moves_scenes) {
        if (!mover)  // (a mover keeps its own)
            syna_keep_state();  // the jump keys come back to scene starts: the next time it is a copy
        show_follow_seek(seek.target);
    } else {  // a new song: the scenes play on as they were, at the song's beat
        const int beat_frames = song_beat_frames();
        beat.store(beat_frames > 0 ? seek.target / beat_frames : 0, std::memory_order_relaxed);
        musasynk_settle();
        song_moved(show_ticks());
    }
    tell_arrival();
    synth_release();
}

int seek_abandon(void)
{
    const int at = seek.on ? seek.target : counter;
    seek.on = 0;
    return at;
}

void show_seek(int frame)
{
    seek_begin(frame, 1, ARRIVE_QUIETLY);
    if (show_seek_render(SEEK_SLICE_MS))
        seek_finish();
}

void show_jump(int frame)
{
    seek_begin(frame, 1, ARRIVE_FROM_JUMP);
    if (show_seek_render(SEEK_SLICE_MS))
        seek_finish();
}

// A song file read again. The text is read on the main thread (a regular file only, so
// nothing blocks); its parse renders every instrument, which for long notes takes
// seconds, so it runs on a thread of its own while the frame loop reads its events.
// The main thread holds the synthesizer meanwhile and touches nothing of it.
enum { NEW_SONG, SONG_BEFORE, EMBEDDED_SONG, NO_SONG };
static std::string good_song;   // the text of the song file that plays, as read (uncut)
static std::string embedded;    // the built-in song's text, taken before anything cut it
static std::string new_text;    // the text read by R
static std::string parsed;      // the copy the parser cuts in place
static struct {
    std::thread worker;
    std::atomic<int> done{0};   // set by the worker when the tables are whole again
    int outcome;                // NEW_SONG.. NO_SONG, written by the worker before done
    const char *path;           // the --song argument: a file or a link
    const char *name;           // what messages call it (song_name)
    long long frame;            // the song position when R was pressed
    int beat_frames;            // frames per beat of the song then
    std::chrono::steady_clock::time_point began;  // when the parse began
    int telling;                // 1 once it said on stderr that the parse takes long
    int again;                  // 1: R was pressed during the parse
} reload;

// Parses a copy of `text` into the synthesizer (the parser cuts its text in place,
// and the text must stay whole for the next time).
static int parse_copy(const std::string &text)
{
    syna_clear_song();
    parsed = text;
    return syna_get(&parsed[0]);
}

// The worker: the new text, else the song before, else the built-in one. The show is
// never left without a song while one of them can be parsed.
static void parse_new_song(void)
{
    reload.outcome = NEW_SONG;
    if (parse_copy(new_text) < 0) {
        syna_report_error(reload.name);
        reload.outcome = SONG_BEFORE;
    }
    // The text before parsed once already; only memory running out makes it fail again.
    if (reload.outcome == SONG_BEFORE && parse_copy(good_song) < 0) {
        fprintf(stderr, "%s: the song before cannot be parsed again (%s)\n", reload.name,
                syna_error());
        reload.outcome = EMBEDDED_SONG;
    }
    if (reload.outcome == EMBEDDED_SONG && parse_copy(embedded) < 0) {
        fprintf(stderr, "tavio: the built-in song cannot be parsed either (%s); no song plays\n",
                syna_error());
        reload.outcome = NO_SONG;
    }
    reload.done.store(1, std::memory_order_release);
}

// The reload's line at the end of its seek: which song plays, and where.
void tell_reload_arrival(const char *where, const char *took)
{
    if (reload.outcome == NEW_SONG)
        fprintf(stderr, "%s: reloaded, %d bpm; %s%s\n", reload.name, syna_tempo(), where, took);
    else if (reload.outcome == SONG_BEFORE)
        fprintf(stderr, "%s: the song before plays on; %s%s\n", reload.name, where, took);
    else if (reload.outcome == EMBEDDED_SONG)
        fprintf(stderr, "tavio: the built-in song plays in its place; %s%s\n", where, took);
}

// The line at a seek's end: where the show is, after what.
static void tell_arrival(void)
{
    const char *where = show_position_text(seek.target);
    char took[40] = "";
    if (seek.telling)
        snprintf(took, sizeof took, ", after %.1f s", ms_since(seek.began) / 1000.0);
    if (seek.arrival == ARRIVE_FROM_RELOAD) {
        tell_reload_arrival(where, took);
    } else if (seek.arrival == ARRIVE_FROM_JUMP) {
        fprintf(stderr, "tavio: %s%s\n", where, took);
    } else if (seek.telling) {
        fprintf(stderr, "tavio: at %s%s\n", where, took);
    }
}

int show_load_song(const char *path)
{
    extern const unsigned piisi_size;
    if (embedded.empty())
        embedded.assign((const char *)piisi, piisi_size);
    if (!song_read(path, &good_song)) {
        syna_report_error(song_name(path));
        return -1;
    }
    if (parse_copy(good_song) < 0) {
        syna_report_error(song_name(path));
        return -1;
    }
    return 0;
}

int show_reload_song(const char *path)
{
    if (reload.worker.joinable()) {  // the last R is still being parsed: read again after it
        reload.again = 1;
        return 0;
    }
    // A link's song never changes: R reads the same text again and plays it anew from
    // the same position, as for a file saved unchanged.
    if (!song_read(path, &new_text)) {  // nothing was parsed: the song plays on untouched
        syna_report_error(song_name(path));
        fprintf(stderr, "%s: the song before plays on\n", song_name(path));
        return -1;
    }
    if (song_is_link(path))
        fprintf(stderr, "link: a link's song does not change; R parses it again and plays on "
                        "at the same position\n");
    synth_hold();
    reload.path = path;
    reload.name = song_name(path);
    reload.frame = seek_abandon();  // a running seek is where the show goes
    reload.beat_frames = song_beat_frames();
    reload.done.store(0, std::memory_order_relaxed);
    reload.began = seek_clock::now();
    reload.telling = 0;
    reload.worker = std::thread(parse_new_song);
    return 0;
}

// The parse has ended: the same song position, in beats, whatever the new tempo.
static void reload_finish(void)
{
    reload.worker.join();
    if (reload.outcome == NEW_SONG)
        good_song.swap(new_text);
    seek_begin(same_beat_frame(reload.frame, reload.beat_frames, song_beat_frames()), 0,
               ARRIVE_FROM_RELOAD);
    if (reload.again) {
        reload.again = 0;
        show_reload_song(reload.path);
    }
}

int show_busy(void)
{
    return seek.on || show_reloading();
}

int show_reloading(void)
{
    return reload.worker.joinable();
}

int show_leave_reload(void)
{
    if (!reload.worker.joinable())
        return 0;
    if (reload.done.load(std::memory_order_acquire)) {
        reload.worker.join();
        return 0;
    }
    reload.worker.detach();
    return 1;
}

int show_target_frame(void)
{
    return seek.on ? seek.target : song_frame();
}

int reload_step(void)
{
    if (!reload.worker.joinable())
        return 0;
    if (!reload.done.load(std::memory_order_acquire)) {
        if (!reload.telling && ms_since(reload.began) >= SEEK_TELL_MS) {
            fprintf(stderr, "tavio: %s: rendering the instruments of the new song; the "
                            "picture waits, Escape ends the show\n", reload.name);
            reload.telling = 1;
        }
        return 1;
    }
    reload_finish();
    return reload.worker.joinable();
}

void show_step(void)
{
    if (reload_step())
        return;
    if (!seek.on)
        return;
    if (!seek.stepped) {
        seek.stepped = 1;
        seek.began = seek_clock::now();
    }
    if (show_seek_render(SEEK_SLICE_MS))
        seek_finish();
    else
        tell_seek_progress();
}
