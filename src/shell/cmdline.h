// The show's command line: options -w and -a, a trailing size, a program name ending in w,
// and the rehearsal options --from, --to, --loop and --song.
#pragma once

#include "shell/show.h"

enum { MAX_CMDLINE_WARNINGS = 8, CMDLINE_WARNING_BYTES = 240 };  // warnings kept, bytes each

struct cmdline {
    int width, height;  // window size in pixels; 1024 x 768 unless the last two arguments give one
    int fullscreen;     // 1 = full screen (the default), 0 = windowed
    int fsaa;           // 1 = ask the driver for antialiasing through __GL_FSAA_MODE
    int help;           // 1 = --help was given: print the usage and exit
    int version;        // 1 = --version was given: print "tavio VERSION" and exit
    double from;        // song position (beats) the show starts at: 0 unless --from
    double to;          // song position at which the show ends or loops; -1 = the show's end
    int loop;           // 1 = at `to` (or the show's end) go back to `from` and play on
    const char *song;   // song text file played in place of the built-in song, or null
    const char *error;  // one line saying what is wrong with a rehearsal option, or null
    int warning_count;  // lines in `warnings`, 0 to MAX_CMDLINE_WARNINGS
    int warnings_left_out;  // further warnings beyond MAX_CMDLINE_WARNINGS, not kept
    // One line each, without the program's name: a word that is neither an option nor
    // the size, or a size word that is not a number (what it reads as, and the option
    // it may have been meant as).
    char warnings[MAX_CMDLINE_WARNINGS][CMDLINE_WARNING_BYTES];
};

enum { MAX_WINDOW_SIDE = 16384 };  // largest width or height in pixels that the show asks for
// --from 0..72; --to up to the show's end
enum { LAST_FROM_BEAT = SHOW_LAST_BEAT, LAST_TO_BEAT = SHOW_LAST_BEAT + 1 };

// Reads the arguments as the show always has; never fails. Options: -w, -a, -h, --help,
// --version, --loop, and --from, --to, --song with their value as the next word or
// joined (--from=20). When at least two words are neither options nor their values, the
// last two words are the size, whatever they are: each reads as atoi reads it. A size
// that is no size (negative, too large) is left for cmdline_size_problem, a bad
// rehearsal option for `error`; words that are ignored or misread go to `warnings`.
cmdline parse_cmdline(int argc, char **argv);

// The option a mistyped word was probably meant as (`--form` -> `--from`), or null.
const char *nearest_option(const char *word);

// Null when the window size can be asked for, else one line saying what is wrong.
// 0 is a size: SDL then takes the desktop's.
const char *cmdline_size_problem(const cmdline &cl);

// Puts "__GL_FSAA_MODE=4" into the environment when asked for and not already set.
void request_fsaa(const cmdline &cl);

// Whether sdl12-compat's scaling buffer is needed: only for full screen at a size other
// than the desktop's (desktop_w, desktop_h; 0 when unknown). A side of 0 is the desktop's.
int gl_scaling_needed(const cmdline &cl, int desktop_w, int desktop_h);

extern const char tavio_usage[];
