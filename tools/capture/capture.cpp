// tavio-capture: plays the show against a virtual clock offscreen and writes frames, video and sound.
#include <GL/gl.h>
#include <errno.h>
#include <getopt.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media.h"
#include "replay_gl.h"
#include "es2/es2.h"
#include "offline/offscreen.h"
#include "offline/output.h"
#include "offline/png.h"
#include "shell/clock.h"
#include "shell/entry.h"
#include "shell/frame.h"
#include "shell/show.h"
#include "shell/show_variants.h"
#include "shell/song_link.h"
#include "synth/synth.h"
#include "tavio_version.h"

// The text up to its first newline doubles as the one-line reminder that bad_usage prints, so that
// first line must stay a complete usage line.
static const char usage[] =
    "usage: tavio-capture [options]\n"
    "Plays the show offscreen against a virtual clock, with the sound rendered in lockstep,\n"
    "and writes what it drew. Without outputs it only measures (see the summary).\n"
    "  --fps N            picture frames per second of virtual time (default 60, 1..240)\n"
    "  --size WxH         picture size (default 1024x768, each side 16..8192); the show's\n"
    "                     4:3 picture is centred between black bars in any other shape\n"
    "  --stretch          fill the whole --size with the picture instead, as a window does\n"
    "  --from BEAT        first beat written, decimal (default 0); earlier frames are\n"
    "                     still played for their state, but not drawn, so every frame\n"
    "                     comes out the same as in a capture from the start\n"
    "  --to BEAT          stop before this beat, decimal (default: the show's end, the\n"
    "                     first picture frame in which the song reaches beat 73)\n"
    "  --png DIR          one PNG per picture frame, DIR/NNNNNN.png, numbered from the\n"
    "                     show's start\n"
    "  --video FILE       an MP4: H.264 video (even width and height), AAC sound at\n"
    "                     192 kbit/s stereo 44100 Hz, starting at the first written frame\n"
    "                     (needs ffmpeg)\n"
    "  --crf N            the video's quality, 0 (best, largest) to 51 (worst); default 20\n"
    "  --wav FILE         the sound of the range, 16-bit stereo 44100 Hz\n"
    "  --sheet FILE       a PNG contact sheet: the first frame of every beat, labelled,\n"
    "                     shrunk to cells 192 pixels wide (narrower for a narrower\n"
    "                     --size, which sets the detail drawn); alone, or with --wav,\n"
    "                     only those frames are drawn, the others played for their state\n"
    "  --supersample N    render N times larger and average down (1..8)\n"
    "  --stats FILE       CSV: picture frame, seconds, beat, scene, draw milliseconds; with\n"
    "                     --gles also the frame's ES 2.0 calls: all, draws, uniform\n"
    "                     uploads, buffer uploads, state changes, and the bytes of\n"
    "                     uniform values and of buffer data they carried\n"
    "  --song FILE        play the song text FILE in place of the built-in song (one that\n"
    "                     cannot be played: FILE:LINE: reason, status 1); or a link that\n"
    "                     carries a song (http://, https:// or #song=, holding #song=;\n"
    "                     read from the link itself, its errors named 'link')\n"
    "  --gles             draw through the OpenGL ES 2.0 layer (the show's OpenGL 1.x on\n"
    "                     ES 2.0 as a browser's WebGL has it) in an ES 2.0 context\n"
    "  --help             print this help\n"
    "  --version          print the version\n"
    "A file is written under a temporary name and renamed when complete; a symbolic link\n"
    "is written through to its target, a device or FIFO directly. --wav, --sheet and\n"
    "--stats take - for standard output (one of them; the summary then goes to stderr);\n"
    "--png needs a directory and --video a name other than -.\n";

// The limit --from must stay below, and the end used to estimate progress when there is no --to.
// Without --to, the loop itself stops on the frame whose beat passes SHOW_LAST_BEAT.
static const double SHOW_END_BEAT = SHOW_LAST_BEAT + 1;  // the show ends as the song reaches this beat

// The defaults match the ones the usage text states. A `to` of -1 means no --to was given, and
// every use tests `o.to >= 0`.
struct options {
    int fps = 60, width = 1024, height = 768, supersample = 1, crf = 20;
    bool stretch = false;
    bool gles = false;  // draw through the OpenGL ES 2.0 layer
    double from = 0, to = -1;
    // A null path means that output was not asked for. Paths point into argv and are not copied.
    const char *png_dir = nullptr, *video = nullptr, *wav = nullptr, *sheet = nullptr,
               *stats = nullptr, *song = nullptr;
};

// A usage error: what is wrong, the usage line and where the rest is; the whole help
// would push the message off the screen.
static int bad_usage(const char *fmt, const char *arg)
{
    // fmt takes exactly one string. Callers with nothing to insert pass a "%s" format with "".
    fprintf(stderr, "tavio-capture: ");
    fprintf(stderr, fmt, arg);
    // %.*s with the strcspn length prints the usage only up to its first newline.
    fprintf(stderr, "\n%.*s\nsee tavio-capture --help\n", (int)strcspn(usage, "\n"), usage);
    // 2 is also the process exit status, because main returns it unchanged.
    return 2;
}

// Accepts a whole decimal number within lo..hi. For example, "60x" fails on the trailing
// character, "" fails because end == s, and "99999999999" fails through errno or the range check.
static bool parse_int(const char *s, int lo, int hi, int *out)
{
    char *end;
    // strtol sets errno only on overflow, so it is cleared first to keep an older value from
    // failing the parse.
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi)
        return false;
    *out = (int)v;
    return true;
}

// `!(v >= 0)` rejects NaN as well as negative values. The 1e6 cap also rejects "inf".
static bool parse_beat(const char *s, double *out)
{
    char *end;
    double v = strtod(s, &end);
    if (end == s || *end || !(v >= 0) || v > 1e6)
        return false;
    *out = v;
    return true;
}

// parse_int needs a terminated string, so the width is copied out first. For "1024x768", wbuf
// becomes "1024" and the height is parsed from "768".
static bool parse_size(const char *s, int *w, int *h)
{
    char wbuf[32];
    const char *x = strchr(s, 'x');
    // A width text of 32 characters or more is rejected before the copy can overrun wbuf.
    if (!x || (size_t)(x - s) >= sizeof wbuf)
        return false;
    memcpy(wbuf, s, (size_t)(x - s));
    wbuf[x - s] = 0;
    // strchr finds the first 'x', so "1024x768x2" leaves "768x2" as the height, which parse_int
    // rejects.
    return parse_int(wbuf, 16, 8192, w) && parse_int(x + 1, 16, 8192, h);
}

// Values start at 256 so that none can equal a short option letter or getopt's '?' and ':'.
// parse_options relies on this when it tests optopt >= OPT_CRF.
enum { OPT_CRF = 256, OPT_FPS, OPT_FROM, OPT_GLES, OPT_HELP, OPT_PNG, OPT_SHEET, OPT_SIZE, OPT_SONG,
       OPT_STATS, OPT_STRETCH, OPT_SUPERSAMPLE, OPT_TO, OPT_VERSION, OPT_VIDEO, OPT_WAV };

// The all-null entry ends the table, for getopt_long and for long_option_name's loop alike.
static const option long_options[] = {
    {"crf", required_argument, nullptr, OPT_CRF},
    {"fps", required_argument, nullptr, OPT_FPS},
    {"from", required_argument, nullptr, OPT_FROM},
    {"gles", no_argument, nullptr, OPT_GLES},
    {"help", no_argument, nullptr, OPT_HELP},
    {"png", required_argument, nullptr, OPT_PNG},
    {"sheet", required_argument, nullptr, OPT_SHEET},
    {"size", required_argument, nullptr, OPT_SIZE},
    {"song", required_argument, nullptr, OPT_SONG},
    {"stats", required_argument, nullptr, OPT_STATS},
    {"stretch", no_argument, nullptr, OPT_STRETCH},
    {"supersample", required_argument, nullptr, OPT_SUPERSAMPLE},
    {"to", required_argument, nullptr, OPT_TO},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"video", required_argument, nullptr, OPT_VIDEO},
    {"wav", required_argument, nullptr, OPT_WAV},
    {nullptr, 0, nullptr, 0},
};

// "--NAME" for a long option getopt_long reports by its value.
static const char *long_option_name(int value)
{
    // Static so that the returned pointer outlives the call. Each call overwrites the previous
    // name, which is fine because every caller uses it once.
    static char name[32];
    for (const option *l = long_options; l->name; l++)
        if (l->val == value) {
            snprintf(name, sizeof name, "--%s", l->name);
            return name;
        }
    return "?";
}

// Checks one option's value and stores it; returns 0, or 2 after printing the usage error.
static int take_option(int c, const char *v, options &o)
{
    // Ranges are checked here. Output paths are only stored, and outputs_writable examines them
    // later. A repeated option keeps its last value.
    switch (c) {
    case OPT_FPS:
        if (!parse_int(v, 1, 240, &o.fps))
            return bad_usage("--fps needs a whole number from 1 to 240, not '%s'", v);
        break;
    case OPT_SIZE:
        if (!parse_size(v, &o.width, &o.height))
            return bad_usage("--size needs WxH with each side from 16 to 8192, not '%s'", v);
        break;
    case OPT_FROM:
        // How --to relates to --from is checked only after all options are read, because either
        // may come first.
        if (!parse_beat(v, &o.from) || o.from >= SHOW_END_BEAT)
            return bad_usage("--from needs a beat from 0 to below 73, where the show ends, "
                             "not '%s'", v);
        break;
    case OPT_TO:
        if (!parse_beat(v, &o.to))
            return bad_usage("--to needs a beat of 0 or more, not '%s'", v);
        break;
    case OPT_SUPERSAMPLE:
        if (!parse_int(v, 1, 8, &o.supersample))
            return bad_usage("--supersample needs a whole number from 1 to 8, not '%s'", v);
        break;
    case OPT_CRF:
        if (!parse_int(v, 0, 51, &o.crf))
            return bad_usage("--crf needs a whole number from 0 to 51, not '%s'", v);
        break;
    case OPT_STRETCH: o.stretch = true; break;
    case OPT_GLES: o.gles = true; break;
    case OPT_PNG: o.png_dir = v; break;
    case OPT_VIDEO: o.video = v; break;
    case OPT_WAV: o.wav = v; break;
    case OPT_SHEET: o.sheet = v; break;
    case OPT_STATS: o.stats = v; break;
    case OPT_SONG: o.song = v; break;
    }
    return 0;
}

// Returns 0 with the options filled, 1 for --help, 2 after printing a usage error,
// 3 for --version.
static int parse_options(int argc, char **argv, options &o)
{
    // Stops getopt from printing messages of its own, so that every error goes through bad_usage.
    opterr = 0;  // the messages below name the problem and add the usage
    int c;
    // The leading ':' makes getopt_long report a missing value as ':' rather than '?'. -h is the
    // only short option.
    while ((c = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1) {
        switch (c) {
        case 'h':
        case OPT_HELP:
            return 1;
        case OPT_VERSION:
            return 3;
        case ':':
            // argv[optind - 1] is the option that was left without its value.
            return bad_usage("unknown or incomplete argument '%s'", argv[optind - 1]);
        case '?': {  // optopt: a short option's letter, a long option's value or 0
            // optopt at or above 256 is a long option given "=value" when it takes none.
            if (optopt >= OPT_CRF)
                return bad_usage("option %s takes no value", long_option_name(optopt));
            char short_option[3] = {'-', (char)optopt, 0};
            // optopt 0 means an unrecognised long option, shown as typed. Otherwise it is a short
            // letter, such as "-x".
            return bad_usage("unknown option '%s'", optopt ? short_option : argv[optind - 1]);
        }
        default:
            // Any other value is a long option's val, handed to take_option along with its
            // argument.
            if (int status = take_option(c, optarg, o))
                return status;
        }
    }
    // getopt_long moves operands to the end of argv. Any word left over is a stray operand, which
    // this program does not accept.
    if (optind < argc)
        return bad_usage("unknown or incomplete argument '%s'", argv[optind]);
    // An equal --to would leave an empty range, so it is rejected along with an earlier one.
    if (o.to >= 0 && o.to <= o.from)
        return bad_usage("--to must lie after --from%s", "");
    if (o.video && (o.width % 2 || o.height % 2)) {
        // The nearest even size: an odd side one pixel less (every side is at least 16).
        std::string sizes = std::to_string(o.width) + "x" + std::to_string(o.height) +
                            "; the nearest even size is " + std::to_string(o.width & ~1) + "x" +
                            std::to_string(o.height & ~1);
        return bad_usage("--video needs an even width and height (H.264), not %s", sizes.c_str());
    }
    // For example, 4096x3072 with --supersample 4 renders 16384x12288 and is accepted, while with
    // 5 it is refused.
    if ((long)o.width * o.supersample > 16384 || (long)o.height * o.supersample > 16384)
        return bad_usage("the supersampled picture may be at most 16384 pixels a side%s", "");
    return 0;
}

static bool is_dir(const char *path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as a directory here.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Fails early, before minutes of rendering, when an output cannot be written.
static bool outputs_writable(const options &o)
{
    // PNGs need a directory that exists and can be written. A missing directory is created, but
    // only one level deep, since mkdir does not create parents.
    if (o.png_dir) {
        if (output_is_stdout(o.png_dir)) {
            fprintf(stderr, "tavio-capture: --png needs a directory; standard output (-) "
                            "takes one picture, as --sheet -\n");
            return false;
        }
        if (!is_dir(o.png_dir) && mkdir(o.png_dir, 0777) != 0) {
            fprintf(stderr, "tavio-capture: %s: cannot create the directory: %s\n", o.png_dir,
                    strerror(errno));
            return false;
        }
        if (access(o.png_dir, W_OK) != 0) {
            fprintf(stderr, "tavio-capture: %s: directory not writable: %s\n", o.png_dir,
                    strerror(errno));
            return false;
        }
    }
    // Standard output takes one output, and an MP4 needs a file it can seek in.
    struct { const char *name; output_stdout allow; bool binary; } files[] = {
        {o.video, OUTPUT_FILE_ONLY, true}, {o.wav, OUTPUT_STDOUT_OK, true},
        {o.sheet, OUTPUT_STDOUT_OK, true}, {o.stats, OUTPUT_STDOUT_OK, false}};
    int on_stdout = 0;
    for (auto &f : files) {
        if (!f.name)
            continue;
        // This is tested before output_check, so that a directory is reported as such and not as a
        // failed write.
        if (is_dir(f.name)) {
            fprintf(stderr, "tavio-capture: %s: is a directory, not a file\n", f.name);
            return false;
        }
        output_file check;
        if (output_check(check, f.name, f.allow, f.binary) != 0) {
            fprintf(stderr, "tavio-capture: %s: cannot write: %s\n", f.name, check.error.c_str());
            return false;
        }
        // The counter advances only for outputs on standard output, so a second "-" is refused.
        if (check.to_stdout && ++on_stdout > 1) {
            fprintf(stderr, "tavio-capture: only one output can go to standard output (-)\n");
            return false;
        }
    }
    // Tested last, after the files, so that path errors are reported even when ffmpeg is missing.
    if (o.video && !ffmpeg_available()) {
        fprintf(stderr, "tavio-capture: --video needs ffmpeg, which is not installed "
                        "(apt-get install ffmpeg)\n");
        return false;
    }
    return true;
}

// Set only by the signal handler and read once per frame by the main loop. The frame in progress
// is finished before the loop stops.
static volatile sig_atomic_t interrupted;

static void on_signal(int)
{
    interrupted = 1;
}

// The monotonic clock is used, so a change to the wall clock cannot skew draw times or progress
// rates.
static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

// CPU time of the whole process, the renderer's threads included.
static double cpu_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

// Joins the names of the scenes that run_fx logged for the last frame with '+', giving "none" when
// there were none. The result keys the summary's rows and fills the stats CSV's scene column.
static std::string frame_scenes(void)
{
    const fx_log &log = run_fx_log();
    std::string s;
    for (int i = 0; i < log.count; i++)
        s += (i ? "+" : "") + std::string(scene_names[log.scene[i]]);
    return s.empty() ? "none" : s;
}

// What a phase cost, for the summary.
struct phase_cost {
    long long frames = 0;
    double seconds = 0, cpu_seconds = 0;
};

// Draw times in ms for each frame that showed this exact scene mix. An entry is created only
// together with its first time, so ms is never empty.
struct scene_times {
    std::string scene;
    std::vector<double> ms;
};

// What the range's frames became, for the summary's second line.
struct range_result {
    // Chooses between "wrote" and "drew" in the summary.
    bool written;          // the pictures went into PNGs or a video
    long long drawn;       // picture frames drawn in full
    long long state_only;  // picture frames played for their state only (a sheet's gaps)
};

// Takes the median as v[n/2], which is the upper of the two middle values for an even count. The
// p99 index is ceil(0.99·n) − 1: n = 250 gives 247, the 248th smallest, and n = 1 gives 0. fps is
// drawn frames per second of draw time only.
static void print_summary(FILE *to, std::vector<scene_times> &all, const phase_cost &replay,
                          double from, const phase_cost &range, const range_result &r)
{
    // Printed only when --from made frames replay.
    if (replay.frames)
        fprintf(to, "replayed %lld frames before beat %.2f in %.2f s (CPU %.2f s)\n",
                replay.frames, from, replay.seconds, replay.cpu_seconds);
    fprintf(to, "%s %lld frames", r.written ? "wrote" : "drew", r.drawn);
    if (r.state_only)
        fprintf(to, " and replayed %lld between them", r.state_only);
    fprintf(to, " in %.2f s (CPU %.2f s)\n", range.seconds, range.cpu_seconds);
    fprintf(to, "%-16s %8s %10s %10s %8s\n", "scene", "frames", "median ms", "p99 ms", "fps");
    for (auto &s : all) {
        std::vector<double> v = s.ms;
        std::sort(v.begin(), v.end());
        double total = 0;
        for (double x : v)
            total += x;
        size_t p99 = (size_t)ceil(0.99 * v.size()) - 1;
        fprintf(to, "%-16s %8zu %10.2f %10.2f %8.1f\n", s.scene.c_str(), v.size(),
                v[v.size() / 2], v[p99], total > 0 ? 1000.0 * v.size() / total : 0.0);
    }
}

// Copies the picture into its place in the frame; the bars around it stay as they are.
static void put_picture(const unsigned char *pic, const picture_place &p, int frame_w,
                        unsigned char *frame)
{
    // The rows are copied one by one because a picture row (p.w·3 bytes) is narrower than a frame
    // row (frame_w·3). For example, p.x 128, row 10 and frame_w 1280 start at byte (10·1280 +
    // 128)·3.
    for (int y = 0; y < p.h; y++)
        memcpy(frame + ((size_t)(p.y + y) * frame_w + p.x) * 3, pic + (size_t)y * p.w * 3,
               (size_t)p.w * 3);
}

// The frames before --from are played in full, so that the clocks, the sync pulses, the
// faces' marks and the OpenGL state that one frame leaves for the next (the light the
// text is lit by) come out exactly as in a capture from the start. Nobody sees them, so
// they set their state without drawing (replay_gl.h); rasterizer discard is a safety
// net that keeps anything drawn all the same from filling pixels.
static void set_replay(bool on, bool gles)
{
    // replay_gl_set decides whether calls draw. Rasterizer discard is the further guard, used only
    // on desktop GL.
    replay_gl_set(on);
    if (gles)
        return;  // ES 2.0 has no rasterizer discard; the layer draws nothing anyway
    if (on)
        glEnable(GL_RASTERIZER_DISCARD);
    else
        glDisable(GL_RASTERIZER_DISCARD);
}

// Progress on stderr, one phase at a time: the replay up to --from, then the writing.
struct progress {
    // On a terminal, one line is redrawn in place. Otherwise whole lines are printed more rarely.
    bool tty = isatty(2);
    const char *phase = "";
    // `end` comes from a beat-based guess, so the real count can differ from it.
    long long first = 0, end = 0;  // the phase's frames, end estimated
    double start = 0, cpu_start = 0, last = 0;
};

// Counts frames from the phase's first frame up to, not including, `frame`.
static phase_cost end_phase(const progress &p, long long frame)
{
    phase_cost c;
    c.frames = frame - p.first;
    c.seconds = (now_ms() - p.start) / 1000;
    c.cpu_seconds = (cpu_ms() - p.cpu_start) / 1000;
    return c;
}

static void begin_phase(progress &p, const char *phase, long long first, long long end)
{
    p.phase = phase;
    p.first = first;
    // Keeps the phase's total at least 1, so the bar's division in show_progress never divides by
    // zero.
    p.end = end > first ? end : first + 1;
    p.start = now_ms();
    p.cpu_start = cpu_ms();
    p.last = 0;
}

// Throttled to every 100 ms on a terminal and every 5 s otherwise. Final calls always print. A
// phase with no frame done yet prints nothing, because it has no rate.
static void show_progress(progress &p, long long frame, double pos, bool final)
{
    double t = now_ms();
    long long done = frame - p.first, total = p.end - p.first;
    if (!final && (done == 0 || t - p.last < (p.tty ? 100 : 5000)))
        return;
    p.last = t;
    // The 1e-9 keeps the first instant of a phase from dividing by zero.
    double rate = done / ((t - p.start) / 1000 + 1e-9);
    // For example, 600 frames done in 10 s gives 60 fps. With a total of 4000, that leaves 3400 /
    // 60 ≈ 56.7 s, shown as 0:56.
    double left = rate > 0 ? (total - done) / rate : 0;
    // When the guessed end is too low, the remaining count goes negative. It is shown as 0 rather
    // than as a negative time.
    if (left < 0 || final)
        left = 0;
    if (p.tty) {
        int filled = (int)(30.0 * done / total);
        // done can pass the guessed total, so the bar is clamped to its 30 cells.
        filled = std::min(30, std::max(0, filled));
        // The '\r' returns to the line's start, and the trailing spaces cover any longer text left
        // from the last draw.
        fprintf(stderr, "\r%-9s [%.*s%.*s] frame %lld beat %.2f %.1f fps %d:%02d left ",
                p.phase, filled, "##############################", 30 - filled,
                "------------------------------", frame, pos, rate, (int)left / 60,
                (int)left % 60);
        if (final)
            fputc('\n', stderr);
    } else {
        fprintf(stderr, "tavio-capture: %s: frame %lld, beat %.2f, %.1f fps, %d s left\n",
                p.phase, frame, pos, rate, (int)left);
    }
}

int main(int argc, char **argv)
{
    options o;
    int parsed = parse_options(argc, argv, o);
    // --help and --version exit with 0. A usage error exits with parse_options' status 2.
    if (parsed == 1) {
        fputs(usage, stdout);
        return 0;
    }
    if (parsed == 3) {
        printf("tavio-capture %s\n", TAVIO_VERSION);
        return 0;
    }
    if (parsed)
        return parsed;
    // Checked before any synth or GL set-up, so a bad path fails within moments.
    if (!outputs_writable(o))
        return 1;

    syna_init(SHOW_RATE);
    if (o.song && song_load(o.song) < 0) {
        // The error is reported under song_name's form of the argument. For a link, the usage says
        // that name is 'link'.
        syna_report_error(song_name(o.song));
        return 1;
    }
    if (!o.song && syna_get((char *)piisi) < 0) {
        fprintf(stderr, "tavio-capture: the embedded song cannot be parsed\n");
        return 1;
    }
    // rw and rh are the size actually rendered. For example, a 1024x768 picture with --supersample
    // 2 renders 2048x1536.
    const picture_place place = place_picture(o.width, o.height, o.stretch ? 1 : 0);
    int rw = place.w * o.supersample, rh = place.h * o.supersample;
    if ((o.gles ? offscreen_open_es2(rw, rh) : offscreen_open(rw, rh)) != 0) {
        fprintf(stderr, "tavio-capture: no offscreen OpenGL%s: %s\n", o.gles ? " ES 2.0" : "",
                offscreen_error());
        return 1;
    }
    if (o.gles) {
        // es2_init gets the context's procedure lookup. replay_gl is then pointed at the ES 2.0
        // layer so that its replay mode acts there.
        if (es2_init(offscreen_proc) != 0) {
            fprintf(stderr, "tavio-capture: %s\n", es2_error());
            return 1;
        }
        replay_gl_use_es2();
        es2_warm_up(show_variants, SHOW_VARIANTS);  // as the page does while it loads
    }

    // From here on, Ctrl-C or SIGTERM ends the loop after the current frame, and the outputs are
    // then aborted rather than finished.
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);

    // The video's sound goes into its own WAV, at the path video_open leaves in video.sound_path,
    // separate from any --wav file.
    wav_out wav;
    video_out video;
    wav_out sound_for_video;
    bool failed = false;
    // wav_abort removes whatever wav_open left behind.
    if (o.wav && wav_open(wav, o.wav) != 0) {
        fprintf(stderr, "tavio-capture: %s: cannot write: %s\n", o.wav, wav.out.error.c_str());
        wav_abort(wav);
        return 1;
    }
    // The video's sound file is opened only when video_open succeeded. The error shown is the
    // video's if it has one, otherwise the sound file's.
    if (o.video && (video_open(video, o.video, o.width, o.height, o.fps, o.crf) != 0 ||
                    wav_open(sound_for_video, video.sound_path.c_str()) != 0)) {
        std::string why = !video.out.error.empty() ? video.out.error
                                                   : "cannot write: " + sound_for_video.out.error;
        fprintf(stderr, "tavio-capture: %s: %s\n", o.video, why.c_str());
        wav_abort(sound_for_video);
        video_abort(video);
        wav_abort(wav);
        return 1;
    }
    output_file stats_out;
    FILE *stats = nullptr;
    if (o.stats) {
        if (output_open(stats_out, o.stats, OUTPUT_STDOUT_OK, false) != 0) {
            fprintf(stderr, "tavio-capture: %s: cannot write: %s\n", o.stats,
                    stats_out.error.c_str());
            wav_abort(wav);
            video_abort(video);
            return 1;
        }
        stats = stats_out.f;
        // The ES 2.0 columns appear only with --gles, matching the extra fields written for each
        // row.
        fprintf(stats, "frame,seconds,beat,scene,draw_ms%s\n",
                o.gles ? ",calls,draws,uniforms,buffers,states,uniform_bytes,buffer_bytes" : "");
    }

    // Audio frames in one beat, at 16 rows a beat. pos divides the audio time by this to get a
    // beat.
    const double frames_per_beat = 16.0 * syna_row_frames();
    const bool need_pixels = o.png_dir || o.video || o.sheet;
    // A contact sheet shows one frame a beat: unless something needs every frame drawn
    // (pictures written, or draw times measured), the frames between its cells are
    // played for their state only, as those before --from are.
    const bool draw_every_frame = o.png_dir || o.video || o.stats || !o.sheet;
    // Converts a beat to audio frames, then to seconds through SHOW_RATE, then to picture frames
    // through fps. These values are used only for the progress estimates.
    const long long first_guess = (long long)ceil(o.from * frames_per_beat * o.fps / SHOW_RATE);
    const long long end_guess =
        (long long)((o.to >= 0 ? o.to : SHOW_END_BEAT) * frames_per_beat * o.fps / SHOW_RATE);
    // Three buffers: big at the rendered size, pic at the picture's size and frame at the output
    // size. frame starts zeroed, and put_picture never writes outside the picture, so its bars
    // stay black in every frame.
    std::vector<unsigned char> big(need_pixels ? (size_t)rw * rh * 3 : 0);
    std::vector<unsigned char> pic(need_pixels ? (size_t)place.w * place.h * 3 : 0);
    std::vector<unsigned char> frame(need_pixels ? (size_t)o.width * o.height * 3 : 0, 0);
    // Holds one second of stereo samples and a little more. At 1 fps, the slowest allowed, a frame
    // carries one second of sound.
    std::vector<short> sound(SHOW_RATE * 2 + 2);
    std::vector<scene_times> times;
    contact_sheet sheet;
    // -1 matches no beat, so the first drawn frame always starts the sheet.
    int sheet_beat = -1;
    progress prog;
    phase_cost replay_cost, write_cost;
    // k is the picture frame number counted from the show's start, and it also numbers the PNGs
    // and stats rows.
    long long in_range = 0, state_only = 0, k = 0;  // frames from --from on
    bool replaying = o.from > 0;

    // Start-up as the live show does it: every effect's set-up, then one run_fx before the
    // music starts. The media library's clock has always run a little by then: 1 ms.
    set_replay(replaying, o.gles);
    keep_heap();
    start_virtual_show();

    if (replaying)
        begin_phase(prog, "replaying", 0, first_guess);
    else
        begin_phase(prog, "writing", 0, end_guess);

    for (;; k++) {
        // Audio frames rendered up to the end of frame k - 1, which is the song time at which
        // frame k starts.
        long long before = audio_frames_through(k - 1, o.fps);
        double pos = before / frames_per_beat;  // the song position at this frame's time
        // Tested before the frame is played, so no frame that starts at or after --to is played or
        // written.
        if (o.to >= 0 && pos >= o.to)
            break;
        if (interrupted)
            break;
        // This is the first frame that starts at or after --from. The replay phase is closed here
        // and the writing phase begins.
        if (replaying && pos >= o.from) {
            show_progress(prog, k, pos, true);
            replay_cost = end_phase(prog, k);
            replaying = false;
            set_replay(false, o.gles);
            begin_phase(prog, "writing", k, end_guess);
        }
        const int chunk = play_virtual_frame(sound.data(), k, o.fps);
        // The beat this frame shows is known once its sound is rendered.
        int show_beat = beat.load(std::memory_order_relaxed);
        // This is true only on the first frame of a new beat.
        bool sheet_cell = o.sheet && show_beat != sheet_beat;
        bool drawn = !replaying && (draw_every_frame || sheet_cell);
        // Within the range, a frame that is not drawn goes back into replay mode. A drawn frame
        // leaves replay mode.
        if (!replaying)
            set_replay(!drawn, o.gles);

        es2_stats calls = {};
        // The counters are emptied first, then flushed and read after the draw, so that only this
        // frame's calls are counted.
        if (o.gles)
            es2_take_stats(&calls);  // what came before this frame is not its own
        double t0 = now_ms();
        draw_show_frame();
        if (o.gles) {
            es2_flush();
            es2_take_stats(&calls);
        }
        // Waiting for the GPU makes draw_ms include its work. Frames that are not drawn are not
        // timed into any result.
        if (drawn)
            glFinish();
        double draw_ms = now_ms() - t0;
        // Without --to, the frame whose beat passes SHOW_LAST_BEAT is still written in full, and
        // the loop stops after it.
        bool last = o.to < 0 && show_beat > SHOW_LAST_BEAT;

        // Sound is written for every frame in the range, drawn or not, so the WAV and the video's
        // sound have no gaps.
        if (!replaying) {
            const unsigned char *bytes = (const unsigned char *)sound.data();
            if ((o.wav && wav_write(wav, bytes, chunk) != 0) ||
                (o.video && wav_write(sound_for_video, bytes, chunk) != 0)) {
                fprintf(stderr, "tavio-capture: cannot write the sound: %s\n", strerror(errno));
                failed = true;
            }
            in_range++;
        }
        if (!replaying && !drawn)
            state_only++;
        if (drawn) {
            std::string scene = frame_scenes();
            // A linear search, because there is one entry per distinct scene mix.
            auto it = std::find_if(times.begin(), times.end(),
                                   [&](const scene_times &s) { return s.scene == scene; });
            if (it == times.end())
                it = times.insert(times.end(), scene_times{scene, {}});
            it->ms.push_back(draw_ms);
            if (stats) {
                fprintf(stats, "%lld,%.6f,%.4f,%s,%.3f", k, (double)k / o.fps, pos,
                        scene.c_str(), draw_ms);
                if (o.gles)
                    fprintf(stats, ",%lu,%lu,%lu,%lu,%lu,%lu,%lu", calls.calls, calls.draws,
                            calls.uniform_uploads, calls.buffer_uploads, calls.state_changes,
                            calls.uniform_bytes, calls.buffer_bytes);
                fputc('\n', stats);
            }
            // With --supersample 1, big already has the picture's size. The swap lends its pixels
            // to pic without copying, and the second swap gives big back as the next frame's read
            // target.
            if (need_pixels) {
                offscreen_read_rgb(rw, rh, big.data());
                if (o.supersample > 1)
                    shrink_rgb(big.data(), rw, rh, o.supersample, pic.data());
                else
                    pic.swap(big);
                put_picture(pic.data(), place, o.width, frame.data());
                if (o.supersample == 1)
                    pic.swap(big);
            }
            if (o.png_dir) {
                char path[4096];
                // Named by k from the show's start, so frame 3600 becomes 003600.png even when
                // --from skipped the earlier ones.
                snprintf(path, sizeof path, "%s/%06lld.png", o.png_dir, k);
                if (png_write(path, o.width, o.height, frame.data()) != 0) {
                    fprintf(stderr, "tavio-capture: %s: cannot write: %s\n", path, png_error());
                    failed = true;
                }
            }
            if (sheet_cell) {
                // The beat is recorded only here, when its cell is added, so each beat yields one
                // cell.
                sheet_beat = show_beat;
                sheet_add(sheet, show_beat, frame.data(), o.width, o.height);
            }
            if (o.video && video_write(video, frame.data(), o.width, o.height) != 0) {
                fprintf(stderr, "tavio-capture: %s: ffmpeg stopped taking frames\n", o.video);
                failed = true;
            }
        }
        show_progress(prog, k, pos, false);
        // A failed write or the show's last frame ends the loop after this frame's progress line.
        if (failed || last)
            break;
    }
    // The beat printed here is at frame k's start, worked out from k rather than from the audio
    // count.
    show_progress(prog, k, k * (double)SHOW_RATE / o.fps / frames_per_beat, true);
    write_cost = end_phase(prog, k);
    // in_range is used because when the loop left through `failed` or `last`, frame k was
    // processed but k − p.first does not count it.
    write_cost.frames = in_range;

    if (interrupted) {
        fprintf(stderr, "tavio-capture: interrupted; nothing finished is kept but the PNGs\n");
        failed = true;
    }
    // For example, a --from and --to that both fall between two frame starts leave the range
    // empty.
    if (!failed && in_range == 0) {
        fprintf(stderr, "tavio-capture: no frame lies in the range\n");
        failed = true;
    }
    // The outputs are finished in order. Once one has failed, every later one is aborted, so that
    // no finished file stands beside a failure.
    if (stats) {
        if (failed) {
            output_abort(stats_out);
        } else if (output_close(stats_out) != 0) {
            fprintf(stderr, "tavio-capture: %s: cannot write: %s\n", o.stats,
                    stats_out.error.c_str());
            failed = true;
        }
    }
    if (o.wav) {
        if (failed)
            wav_abort(wav);
        else if (wav_finish(wav) != 0) {
            fprintf(stderr, "tavio-capture: %s: cannot finish the file: %s\n", o.wav,
                    wav.out.error.c_str());
            failed = true;
        }
    }
    if (o.video) {
        // The video's sound file is finished before video_finish. If either that or an earlier
        // step failed, both are aborted.
        if (failed || wav_finish(sound_for_video) != 0) {
            wav_abort(sound_for_video);
            video_abort(video);
        } else if (video_finish(video) != 0) {
            fprintf(stderr, "tavio-capture: %s: %s\n", o.video, video.out.error.c_str());
            failed = true;
        }
    }
    // The contact sheet is built in memory and written only once everything else has succeeded.
    if (o.sheet && !failed && sheet_write(sheet, o.sheet) != 0) {
        fprintf(stderr, "tavio-capture: %s: cannot write the contact sheet: %s\n", o.sheet,
                png_error());
        failed = true;
    }
    offscreen_close();
    if (failed)
        return 1;
    // Beside an output on standard output, the summary goes to stderr.
    const char *outs[] = {o.wav, o.sheet, o.stats};
    // Looks only at the outputs that may take "-". --png and --video were refused it in
    // outputs_writable.
    bool stdout_taken = std::any_of(outs, outs + 3, output_is_stdout);
    print_summary(stdout_taken ? stderr : stdout, times, replay_cost, o.from, write_cost,
                  {o.png_dir || o.video, in_range - state_only, state_only});
    return 0;
}
