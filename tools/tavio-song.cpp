// tavio-song: checks a song, prints what it holds and renders it offline to a WAV file.
#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "offline/output.h"
#include "offline/wav.h"
#include "shell/show.h"
#include "shell/song_link.h"
#include "synth/tables.h"
#include "tavio_version.h"

static const int RATE = SHOW_RATE;
static const int CHUNK = 1024;            // frames per syna_play call, as the audio device asks
static const double MAX_SECONDS = 600.0;  // a looping song is cut here

// Only the first line of this text is repeated after a usage error (bad_arguments cuts it at the
// first newline), so that line must stay the usage summary.
static const char usage[] =
    "usage: tavio-song [SONG] [-o OUT.wav] [--info] [--link] [--min-frames N]\n"
    "  SONG            a song text file, or a link that carries a song (it starts with\n"
    "                  http://, https:// or #song= and holds #song=; read from the link\n"
    "                  itself, no network; a file of such a name is ./NAME); without\n"
    "                  SONG, the song built into tavio\n"
    "  -o OUT.wav      render the song to a 16-bit stereo 44100 Hz WAV file, until every\n"
    "                  track has finished and the sound has stayed silent for an echo length\n"
    "                  (the built-in song: at least to the show's end, the start of beat 73;\n"
    "                  a song that loops: 600 seconds); - writes it to standard output\n"
    "                  (--info then to stderr), a symlink is written through to its\n"
    "                  target, a device or FIFO directly\n"
    "  --min-frames N  render at least N sound frames (44100 a second, one sample per\n"
    "                  channel each)\n"
    "  --link          print the link fragment that carries the song byte for byte:\n"
    "                  #song= and the text compressed with raw DEFLATE, in base64url\n"
    "                  (put it after a page's address; --info then goes to stderr)\n"
    "  --info          print the tempo (the song's bpm number and the sound frames a row\n"
    "                  lasts), every track's length in rows and its notes, and the song's\n"
    "                  length; the show's beats are 16 rows each, whatever the tempo\n"
    "  --help          print this help\n"
    "  --version       print the version\n"
    "Without -o or --link, --info is implied. A song that cannot be played is reported\n"
    "as FILE:LINE: what is wrong (a link's name is 'link'), with exit status 1; bad\n"
    "arguments give exit status 2.\n";

// Filled by parse_arguments; info is forced on there when neither out nor link is set, so main
// always has at least one thing to do.
struct options {
    const char *song = nullptr;
    const char *out = nullptr;
    bool info = false;
    bool link = false;
    long min_frames = 0;
};

// A usage error: what is wrong, the usage line and where the rest is.
static int bad_arguments(const char *what, const char *arg)
{
    // With arg "-x" and what "unknown option" this prints "tavio-song: unknown option: -x", then
    // the usage line, then the pointer to --help; with a null arg the colon is left out.
    fprintf(stderr, "tavio-song: %s%s%s\n%.*s\nsee tavio-song --help\n", what, arg ? ": " : "",
            arg ? arg : "", (int)strcspn(usage, "\n"), usage);
    return 2;
}

static bool read_min_frames(const char *text, long *frames)
{
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    // Rejects overflow (errno), trailing text such as "12k" (end stops at 'k'), an empty string
    // (end == text), negatives, and anything above the 600-second cap that render stops at anyway.
    if (errno || *end || end == text || v < 0 || v > (long)(MAX_SECONDS * RATE))
        return false;
    *frames = v;
    return true;
}

// Returns -1 when the arguments are fine, else the exit status.
static int parse_arguments(int argc, char **argv, options &o)
{
    // The values start at 256 so they cannot clash with a short option's letter; the default
    // branch relies on this to tell a long option apart.
    enum { OPT_HELP = 256, OPT_INFO, OPT_LINK, OPT_MIN_FRAMES, OPT_VERSION };
    static const option long_options[] = {
        {"help", no_argument, nullptr, OPT_HELP},
        {"info", no_argument, nullptr, OPT_INFO},
        {"link", no_argument, nullptr, OPT_LINK},
        {"min-frames", required_argument, nullptr, OPT_MIN_FRAMES},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the messages below name the problem and add the usage
    int c;
    // The leading ':' in the option string makes a missing argument come back as ':' instead of
    // '?', so it gets its own message.
    while ((c = getopt_long(argc, argv, ":ho:", long_options, nullptr)) != -1) {
        switch (c) {
        case 'h':
        case OPT_HELP:
            fputs(usage, stdout);
            return 0;
        case OPT_VERSION:
            printf("tavio-song %s\n", TAVIO_VERSION);
            return 0;
        case OPT_INFO:
            o.info = true;
            break;
        case OPT_LINK:
            o.link = true;
            break;
        case 'o':
            // An empty name, as in -o "", is refused here rather than failing later at the output
            // check.
            if (!optarg[0])
                return bad_arguments("-o needs a file name", nullptr);
            o.out = optarg;
            break;
        case OPT_MIN_FRAMES:
            if (!read_min_frames(optarg, &o.min_frames))
                return bad_arguments("--min-frames needs a number of sound frames up to 600 seconds",
                                     optarg);
            break;
        // Only -o and --min-frames take a value, so anything other than 'o' here is --min-frames.
        case ':':
            return bad_arguments(optopt == 'o' ? "-o needs a file name"
                                               : "--min-frames needs a number", nullptr);
        default: {  // optopt: a short option's letter, a long option's value or 0
            // A long option given "=value" though it takes none reports its own value in optopt,
            // and every such value is at least OPT_HELP.
            if (optopt >= OPT_HELP)
                return bad_arguments("option takes no value", argv[optind - 1]);
            // For an unknown short letter this builds "-x"; for an unknown long option optopt is
            // 0, so the argument itself is named instead.
            char short_option[3] = {'-', (char)optopt, 0};
            return bad_arguments("unknown option", optopt ? short_option : argv[optind - 1]);
        }
        }
    }
    // Every argument left after the options is taken as the song, so a second one is an error.
    for (int i = optind; i < argc; i++) {
        if (o.song)
            return bad_arguments("more than one song", argv[i]);
        o.song = argv[i];
    }
    // Both would write to standard output, and the WAV bytes and the link text would mix.
    if (o.link && o.out && output_is_stdout(o.out))
        return bad_arguments("--link and -o - both write to standard output", nullptr);
    if (!o.out && !o.link)
        o.info = true;
    return -1;
}

// Reads the global song, so it must run after syna_get has parsed it.
static void print_info(FILE *to)
{
    fprintf(to, "tempo: %d bpm, %d frames per row\n", song.bpm, song.update);
    int longest = 0;
    bool loops = false;
    for (int j = 0; j < SYNA_TRACKS; j++) {
        // A track whose list starts with EV_END is empty and is not listed at all.
        if (song.trak[j][0] == EV_END)
            continue;
        int notes_in = 0, rows = track_rows(j, &notes_in);
        // Tracks outside 1..song.tracks are listed but left out of the song's length and loop
        // check, since they never sound.
        const char *silent = j < 1 || j > song.tracks ? " (never played: tracks are played "
                                                       "from 1 up to the first without a list)"
                                                     : "";
        // A negative row count from track_rows means the track loops.
        if (rows < 0)
            fprintf(to, "track %d: loops, %d notes per pass%s\n", j, notes_in, silent);
        else
            fprintf(to, "track %d: %d rows, %d notes%s\n", j, rows, notes_in, silent);
        if (*silent)
            continue;
        loops |= rows < 0;
        if (rows > longest)
            longest = rows;
    }
    if (loops)
        fprintf(to, "song: loops\n");
    else
        fprintf(to, "song: %d rows, %.2f seconds\n", longest, (double)longest * song.update / RATE);
}

static bool all_tracks_finished(void)
{
    // Only the played tracks 1..song.tracks are checked, matching print_info; a voice whose ti is
    // -2 counts as finished.
    for (int j = 1; j <= song.tracks; j++)
        if (voice[j].ti != -2)
            return false;
    return true;
}

// Writes the WAV as one of the tools' outputs (offline/wav.h): a file is complete or
// untouched, a device or FIFO is written through, "-" is standard output.
static bool write_wav(const char *path, const std::vector<short> &be)
{
    wav_out w;
    if (wav_open(w, path) != 0) {
        fprintf(stderr, "tavio-song: %s: cannot write: %s\n", path, w.out.error.c_str());
        return false;
    }
    // Two shorts make one stereo frame, so the count passed is the number of frames.
    if (wav_write(w, (const unsigned char *)be.data(), (int)(be.size() / 2)) != 0) {
        // errno's message is taken before wav_abort runs, so the abort cannot change what is
        // reported.
        w.out.error = strerror(errno);
        wav_abort(w);
        fprintf(stderr, "tavio-song: %s: cannot write: %s\n", path, w.out.error.c_str());
        return false;
    }
    if (wav_finish(w) != 0) {
        fprintf(stderr, "tavio-song: %s: cannot write: %s\n", path, w.out.error.c_str());
        return false;
    }
    return true;
}

static double now_seconds(void)
{
    timespec ts;
    // A monotonic clock keeps changes to the wall clock out of the speed figure.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Renders through syna_play in device-sized calls until the song is over.
static std::vector<short> render(long min_frames, double *seconds_spent)
{
    const long max_frames = (long)(MAX_SECONDS * RATE);
    std::vector<short> out;
    // Room for 150 seconds of stereo up front, to spare most regrowth.
    out.reserve((size_t)2 * 150 * RATE);
    short buf[2 * CHUNK];
    long frames = 0, silent_run = 0;
    double t0 = now_seconds();
    for (;;) {
        // The stop test runs before each chunk, so the output is always a whole number of CHUNK
        // frames: min_frames 1000 still renders one full chunk of 1024.
        bool over = frames >= min_frames && all_tracks_finished() && silent_run >= song.ekolen;
        if (over || frames >= max_frames)
            break;
        syna_play(buf, CHUNK);
        for (int i = 0; i < CHUNK; i++)
            silent_run = buf[2 * i] || buf[2 * i + 1] ? 0 : silent_run + 1;
        out.insert(out.end(), buf, buf + 2 * CHUNK);
        frames += CHUNK;
    }
    *seconds_spent = now_seconds() - t0;
    // The loop warning is printed only when the cap was reached with tracks still playing.
    if (frames >= max_frames && !all_tracks_finished())
        fprintf(stderr, "tavio-song: the song loops; stopped after %.0f seconds\n", MAX_SECONDS);
    return out;
}

int main(int argc, char **argv)
{
    options o;
    int status = parse_arguments(argc, argv, o);
    if (status >= 0)
        return status;

    // The tables must exist before the song is parsed.
    syna_init(RATE);
    extern const unsigned piisi_size;
    const char *name = o.song ? song_name(o.song) : "embedded song";
    std::string text;  // the song's bytes as read, for its link
    if (!o.song)
        text.assign((const char *)piisi, piisi_size);
    else if (!song_read(o.song, &text)) {
        syna_report_error(name);
        return 1;
    }
    // syna_get cuts its text in place, so it gets a copy and text stays byte for byte for the
    // link.
    std::string parsed = text;  // the parser cuts its text in place
    if (syna_get(&parsed[0]) < 0) {
        syna_report_error(name);
        return 1;
    }
    if (o.info)  // beside a WAV or a link on standard output, the listing goes to stderr
        print_info((o.out && output_is_stdout(o.out)) || o.link ? stderr : stdout);
    if (o.link) {
        std::string fragment, why;
        if (!song_link_make(text, &fragment, &why)) {
            fprintf(stderr, "tavio-song: cannot make a link: %s\n", why.c_str());
            return 1;
        }
        printf("%s\n", fragment.c_str());
        fflush(stdout);
    }
    if (!o.out)
        return 0;

    output_file check;  // before seconds of rendering, as the write itself checks again
    if (output_check(check, o.out, OUTPUT_STDOUT_OK, true) != 0) {
        // A folder is reported as "cannot write" and any other failure as "cannot create".
        bool is_folder = check.error == strerror(EISDIR);
        fprintf(stderr, "tavio-song: %s: cannot %s: %s\n", o.out, is_folder ? "write" : "create",
                check.error.c_str());
        return 1;
    }
    long min_frames = o.min_frames;
    if (!o.song) {  // the show ends in the first frame of beat 73
        // Beat 73 begins after 73 × 16 = 1168 rows; at 5000 frames a row that is 5840000 frames,
        // and the +1 renders that first frame too.
        long show_end = 73L * 16 * song.update + 1;
        if (min_frames < show_end)
            min_frames = show_end;
    }
    double spent;
    std::vector<short> samples = render(min_frames, &spent);
    if (!write_wav(o.out, samples))
        return 1;
    // A stereo frame is two shorts.
    double seconds = samples.size() / 2.0 / RATE;
    fprintf(stderr, "tavio-song: wrote %s: %.2f seconds, rendered at %.0f times real time\n",
            output_is_stdout(o.out) ? "standard output" : o.out, seconds, spent > 0 ? seconds / spent : 0.0);
    return 0;
}
