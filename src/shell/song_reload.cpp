// The song file of a rehearsal: loading it for the show and reading it again (R), with
// its parse on a thread of its own and a seek to the same beat once it has ended.
#include "shell/rehearsal.h"

#include <limits.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>

#include "shell/audio_link.h"
#include "shell/rehearsal_parts.h"
#include "shell/song_link.h"
#include "synth/synth.h"

// A song position in beats as a frame of a song of another tempo; 0 without a song.
static int same_beat_frame(long long frame, int from_beat_frames, int to_beat_frames)
{
    if (from_beat_frames <= 0 || to_beat_frames <= 0)
        return 0;
    long long at = frame * to_beat_frames / from_beat_frames;
    return at < INT_MAX ? (int)at : INT_MAX;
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
