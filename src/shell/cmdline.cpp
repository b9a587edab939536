// The show's command line: options -w and -a, a trailing size, a program name ending in w,
// and the rehearsal options.
#include "shell/cmdline.h"

#include <limits.h>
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
    "                 cannot be played is reported as FILE:LINE: reason (status 1)\n"
    "  WIDTH HEIGHT   window size: the last two arguments, 0 to 16384 each (0: the\n"
    "                 desktop's size)\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "Keys: Right jumps to the next scene, Left to the start of this scene (of the one\n"
    "before within its first second), Home to the start; Space pauses and resumes;\n"
    "R reads the --song file again and plays on with it at the same position.\n"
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

cmdline parse_cmdline(int argc, char **argv)
{
    cmdline cl;
    unsigned fullscreen_toggles = 0;
    int opts = 0;
    const char *from_text = NULL, *to_text = NULL;
    static char missing[80];
    const char *missing_value = NULL;

    cl.fsaa = 1;
    cl.help = 0;
    cl.version = 0;
    cl.from = 0;
    cl.to = -1;
    cl.loop = 0;
    cl.song = NULL;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "--from") || !strcmp(a, "--to") || !strcmp(a, "--song")) {
            opts += 2;  // the option and its value
            if (i + 1 >= argc) {
                missing_value = a;
                continue;
            }
            const char *v = argv[++i];
            if (!strcmp(a, "--from"))
                from_text = v;
            else if (!strcmp(a, "--to"))
                to_text = v;
            else
                cl.song = v;
            continue;
        }
        if (!strcmp(a, "--loop")) {
            cl.loop = 1;
            opts++;
            continue;
        }
        if (strcmp(argv[i], "-w") == 0) {
            fullscreen_toggles++;
            opts++;
        }
        if (strcmp(argv[i], "-a") == 0) {
            cl.fsaa = 0;
            opts++;
        }
        if (strcmp(argv[i], "--help") == 0)
            cl.help = 1;
        if (strcmp(argv[i], "--version") == 0)
            cl.version = 1;
    }

    // The last two arguments are the size whatever they are: an option among them reads as 0.
    if (argc >= opts + 3) {
        cl.width = read_size(argv[argc - 2]);
        cl.height = read_size(argv[argc - 1]);
    } else {
        cl.width = 1024;
        cl.height = 768;
    }

    // Full screen is the default; each -w toggles, and so does a name ending in 'w'.
    fullscreen_toggles++;
    const char *name = argc > 0 && argv[0] ? argv[0] : "";
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == 'w')
        fullscreen_toggles++;
    cl.fullscreen = (int)(fullscreen_toggles & 1);

    check_rehearsal_options(cl, from_text, to_text);
    if (missing_value) {
        snprintf(missing, sizeof missing, "%s needs a value", missing_value);
        cl.error = missing;
    }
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
