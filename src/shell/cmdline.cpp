// The show's command line: options -w, -a and -h, a trailing size, a program name ending
// in w, the rehearsal options, and warnings for words it does not use.
#include "shell/cmdline.h"

#include <ctype.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char tavio_usage[] =
    "usage: tavio [-w] [-a] [--from BEAT] [--to BEAT] [--loop] [--song FILE] [WIDTH HEIGHT]\n"
    "Plays the Tavio show: full screen at 1024x768 unless told otherwise.\n"
    "  -w             toggle full screen (each -w toggles again; a program\n"
    "                 name ending in 'w' toggles once more)\n"
    "  -a             do not ask the OpenGL driver for antialiasing\n"
    "  --from BEAT    start at this song position, decimal, 0 to 72 (a beat is 16 rows,\n"
    "                 1.92 s of the built-in song); the music and the scene are what a\n"
    "                 run from the start has there\n"
    "  --to BEAT      end (status 0) when the song reaches this position, up to 73\n"
    "  --loop         at --to, or at the show's end, go back to --from and play on\n"
    "  --song FILE    play the song text FILE in place of the built-in song; one that\n"
    "                 cannot be played is reported as FILE:LINE: reason (status 1).\n"
    "                 FILE may be a link that carries a song: it starts with http://,\n"
    "                 https:// or #song= and holds #song=, and is read from the link\n"
    "                 itself, no network (errors then name 'link'); a file of such a\n"
    "                 name is ./NAME\n"
    "  WIDTH HEIGHT   window size, 0 to 16384 each (0: the desktop's): whenever two\n"
    "                 or more arguments are neither options nor their values, the\n"
    "                 last two arguments, whatever they are; so put options first\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "--from, --to and --song take their value as the next argument or joined: --from=20.\n"
    "A word that is not an option, or a size that is not a number, is named in a warning.\n"
    "Keys: Right jumps to the next scene, Left to the start of this scene (of the one\n"
    "before within its first second), Home to the start; Space pauses and resumes;\n"
    "R reads the --song file again and plays on with it at the same position (a\n"
    "link's song does not change: R parses it again);\n"
    "F toggles full screen; M mutes and unmutes (the music keeps its time).\n"
    "Each key says on stderr what it did (tavio: beat 20, the tunnel).\n"
    "Escape, a mouse button or closing the window ends the show.\n";

// Reads a number as atoi does (leading blanks, a sign, the digits up to anything
// else, 0 without digits), but a value beyond int saturates instead of being undefined.
static int read_size(const char *text)
{
    long v = strtol(text, NULL, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

// A song position: a decimal number from lo to hi, nothing after it.
static bool read_beat(const char *text, double lo, double hi, double *out)
{
    char *end;
    double v = strtod(text, &end);
    if (end == text || *end || !(v >= lo && v <= hi))
        return false;
    *out = v;
    return true;
}

static void check_rehearsal_options(cmdline &cl, const char *from_text, const char *to_text)
{
    static char why[200];
    cl.error = NULL;
    if (from_text && !read_beat(from_text, 0, LAST_FROM_BEAT, &cl.from))
        snprintf(why, sizeof why, "--from needs a song position from 0 to %d beats, not '%s'",
                 LAST_FROM_BEAT, from_text);
    else if (to_text && !read_beat(to_text, 0, LAST_TO_BEAT, &cl.to))
        snprintf(why, sizeof why, "--to needs a song position up to %d beats, not '%s'",
                 LAST_TO_BEAT, to_text);
    else if (cl.to >= 0 && cl.to <= cl.from)
        snprintf(why, sizeof why, "--to %g must lie after --from %g", cl.to, cl.from);
    else if (cl.song && !cl.song[0])
        snprintf(why, sizeof why, "--song needs a file name");
    else
        return;
    cl.error = why;
}

// The options the show knows. One that takes a value takes it as the next word or,
// for a long option, joined after '=' (--from=20).
enum option_id { OPT_WINDOW, OPT_NO_FSAA, OPT_HELP, OPT_VERSION, OPT_LOOP, OPT_FROM, OPT_TO,
                 OPT_SONG };
struct option_def {
    const char *name;
    option_id id;
    int takes_value;  // 1: the option needs a value
};
static const option_def show_options[] = {
    {"-w", OPT_WINDOW, 0},       {"-a", OPT_NO_FSAA, 0}, {"-h", OPT_HELP, 0},
    {"--help", OPT_HELP, 0},     {"--version", OPT_VERSION, 0},
    {"--loop", OPT_LOOP, 0},     {"--from", OPT_FROM, 1}, {"--to", OPT_TO, 1},
    {"--song", OPT_SONG, 1},
};

// The option that the word is (the whole word, or a long option's name before '='),
// or null. `joined` gets the text after '=', or null.
static const option_def *find_option(const char *word, const char **joined)
{
    *joined = NULL;
    for (const option_def &o : show_options) {
        size_t n = strlen(o.name);
        if (strncmp(word, o.name, n) != 0)
            continue;
        if (word[n] == 0)
            return &o;
        if (word[n] == '=' && o.name[1] == '-') {
            *joined = word + n + 1;
            return &o;
        }
    }
    return NULL;
}

// How many words the option at argv[i] takes (1 or 2), or 0 when argv[i] is no option.
static int option_words(int argc, char **argv, int i)
{
    const char *joined;
    const option_def *o = find_option(argv[i], &joined);
    if (!o)
        return 0;
    return o->takes_value && !joined && i + 1 < argc ? 2 : 1;
}

enum { MAX_NAME_COMPARED = 24 };  // longer words are never taken for a mistyped option

// Edits between two names, letter case ignored: insertions, deletions, substitutions and
// swaps of neighbours (so "form" is one edit from "from").
static int name_distance(const char *a, int na, const char *b, int nb)
{
    int d[MAX_NAME_COMPARED + 1][MAX_NAME_COMPARED + 1];
    for (int i = 0; i <= na; i++)
        d[i][0] = i;
    for (int j = 0; j <= nb; j++)
        d[0][j] = j;
    for (int i = 1; i <= na; i++) {
        for (int j = 1; j <= nb; j++) {
            const int ai = tolower((unsigned char)a[i - 1]), bj = tolower((unsigned char)b[j - 1]);
            int best = d[i - 1][j - 1] + (ai != bj);
            if (d[i - 1][j] + 1 < best)
                best = d[i - 1][j] + 1;
            if (d[i][j - 1] + 1 < best)
                best = d[i][j - 1] + 1;
            if (i > 1 && j > 1 && ai == tolower((unsigned char)b[j - 2]) &&
                tolower((unsigned char)a[i - 2]) == bj && d[i - 2][j - 2] + 1 < best)
                best = d[i - 2][j - 2] + 1;
            d[i][j] = best;
        }
    }
    return d[na][nb];
}

// Names are compared without their leading dashes and without a joined value, so
// "from", "-from" and "--form=20" all come near --from. A short name must match but
// for case and dashes; one of 3 or 4 letters may be one edit off, a longer one two.
const char *nearest_option(const char *word)
{
    const char *core = word;
    while (*core == '-')
        core++;
    const int n = (int)strcspn(core, "=");
    if (n == 0 || n > MAX_NAME_COMPARED)
        return NULL;
    const char *best = NULL;
    int best_distance = MAX_NAME_COMPARED;
    for (const option_def &o : show_options) {
        const char *name = o.name + strspn(o.name, "-");
        const int len = (int)strlen(name);
        const int allowed = len <= 2 ? 0 : len <= 4 ? 1 : 2;
        const int distance = name_distance(core, n, name, len);
        if (distance <= allowed && distance < best_distance) {
            best = o.name;
            best_distance = distance;
        }
    }
    return best;
}

static void add_warning(cmdline &cl, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void add_warning(cmdline &cl, const char *format, ...)
{
    if (cl.warning_count == MAX_CMDLINE_WARNINGS) {
        cl.warnings_left_out++;
        return;
    }
    va_list args;
    va_start(args, format);
    vsnprintf(cl.warnings[cl.warning_count++], CMDLINE_WARNING_BYTES, format, args);
    va_end(args);
}

// A whole number, as a size should be: a sign and digits, nothing after them.
static bool is_number(const char *text)
{
    char *end;
    strtol(text, &end, 10);
    return end != text && *end == 0;
}

enum { MAX_WORD_SHOWN = 80 };  // bytes of a word quoted in a warning

// A word that is neither an option, nor an option's value, nor one of the size's.
static void warn_ignored(cmdline &cl, const char *word)
{
    const char *near = nearest_option(word);
    int w, h;
    char rest;
    if (near)
        add_warning(cl, "'%.*s' is not an option (did you mean %s?); ignored", MAX_WORD_SHOWN,
                    word, near);
    else if (sscanf(word, "%d%*[xX]%d%c", &w, &h, &rest) == 2)
        add_warning(cl, "'%.*s' is not an option; ignored (a window size is two arguments at "
                    "the end: %d %d)", MAX_WORD_SHOWN, word, w, h);
    else if (is_number(word))
        add_warning(cl, "'%.*s' is not an option; ignored (a window size is two arguments at "
                    "the end: WIDTH HEIGHT)", MAX_WORD_SHOWN, word);
    else
        add_warning(cl, "'%.*s' is not an option; ignored", MAX_WORD_SHOWN, word);
}

// One of the last two words, read as a side of the window although it is no number.
static void warn_size_word(cmdline &cl, const char *word, const char *side, int value)
{
    if (is_number(word))
        return;
    const char *joined;
    const char *near = nearest_option(word);
    if (find_option(word, &joined))
        add_warning(cl, "'%.*s' is an option, but as one of the last two arguments it is "
                    "also the window's %s, 0 (the desktop's); put options before the size",
                    MAX_WORD_SHOWN, word, side);
    else if (near)
        add_warning(cl, "the %s '%.*s' is not a number (did you mean %s?); it reads as %d%s",
                    side, MAX_WORD_SHOWN, word, near, value, value == 0 ? " (the desktop's)" : "");
    else
        add_warning(cl, "the %s '%.*s' is not a number; it reads as %d%s", side, MAX_WORD_SHOWN,
                    word, value, value == 0 ? " (the desktop's)" : "");
}

cmdline parse_cmdline(int argc, char **argv)
{
    cmdline cl;
    unsigned fullscreen_toggles = 0;
    int opts = 0;  // words that are options or their values
    const char *from_text = NULL, *to_text = NULL;
    static char misuse[160];
    const char *misused = NULL;  // an option without its value, or a flag given one

    cl.fsaa = 1;
    cl.help = 0;
    cl.version = 0;
    cl.from = 0;
    cl.to = -1;
    cl.loop = 0;
    cl.song = NULL;
    cl.warning_count = 0;
    cl.warnings_left_out = 0;
    for (int i = 1; i < argc; i++) {
        const char *value;
        const option_def *o = find_option(argv[i], &value);
        if (!o)
            continue;
        if (o->takes_value && !value) {
            opts += 2;  // the option and its value
            if (i + 1 >= argc) {
                snprintf(misuse, sizeof misuse, "%s needs a value", o->name);
                misused = misuse;
                continue;
            }
            value = argv[++i];
        } else {
            opts++;
        }
        if (value && !o->takes_value) {
            snprintf(misuse, sizeof misuse, "%s takes no value, not '%.*s'", o->name,
                     MAX_WORD_SHOWN, value);
            misused = misuse;
            continue;
        }
        switch (o->id) {
        case OPT_WINDOW: fullscreen_toggles++; break;
        case OPT_NO_FSAA: cl.fsaa = 0; break;
        case OPT_HELP: cl.help = 1; break;
        case OPT_VERSION: cl.version = 1; break;
        case OPT_LOOP: cl.loop = 1; break;
        case OPT_FROM: from_text = value; break;
        case OPT_TO: to_text = value; break;
        case OPT_SONG: cl.song = value; break;
        }
    }

    // The last two arguments are the size whatever they are: an option among them reads as 0.
    const int has_size = argc >= opts + 3;
    if (has_size) {
        cl.width = read_size(argv[argc - 2]);
        cl.height = read_size(argv[argc - 1]);
    } else {
        cl.width = 1024;
        cl.height = 768;
    }

    // Every word the show does not use, and every size word that is no number, is told.
    const int size_word = has_size ? argc - 2 : argc;
    for (int i = 1; i < size_word; i++) {
        const int words = option_words(argc, argv, i);
        if (words == 0)
            warn_ignored(cl, argv[i]);
        else
            i += words - 1;
    }
    if (has_size) {
        warn_size_word(cl, argv[argc - 2], "width", cl.width);
        warn_size_word(cl, argv[argc - 1], "height", cl.height);
    }

    // Full screen is the default; each -w toggles, and so does a name ending in 'w'.
    fullscreen_toggles++;
    const char *name = argc > 0 && argv[0] ? argv[0] : "";
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == 'w')
        fullscreen_toggles++;
    cl.fullscreen = (int)(fullscreen_toggles & 1);

    check_rehearsal_options(cl, from_text, to_text);
    if (misused)
        cl.error = misused;
    return cl;
}

void request_fsaa(const cmdline &cl)
{
    static char fsaa_request[] = "__GL_FSAA_MODE=4";
    if (cl.fsaa && getenv("__GL_FSAA_MODE") == NULL)
        putenv(fsaa_request);
}

const char *cmdline_size_problem(const cmdline &cl)
{
    static char why[160];
    if (cl.width >= 0 && cl.width <= MAX_WINDOW_SIDE && cl.height >= 0 &&
        cl.height <= MAX_WINDOW_SIDE)
        return NULL;
    snprintf(why, sizeof why,
             "window size %dx%d is not possible: width and height must be 0 to %d pixels "
             "(the last two arguments are the size; 0 is the desktop's)",
             cl.width, cl.height, MAX_WINDOW_SIDE);
    return why;
}

int gl_scaling_needed(const cmdline &cl, int desktop_w, int desktop_h)
{
    if (!cl.fullscreen)
        return 0;
    int w_fits = cl.width == 0 || (desktop_w > 0 && cl.width == desktop_w);
    int h_fits = cl.height == 0 || (desktop_h > 0 && cl.height == desktop_h);
    return !(w_fits && h_fits);
}
