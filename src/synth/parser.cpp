// The song text parser: tempo, instrument, pattern and track lines into the synthesizer's tables.
//
// Songs are checked as they are read: whatever the tables cannot hold or the
// sequencer cannot play is refused with a reason and its line number, and the
// song is left silent.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "synth/tables.h"

enum {
    MAX_SONG_FILE = SYNA_MAX_SONG_FILE,  // bytes in a song file
    MAX_FILTER = 100,          // percent; a coefficient beyond -1..1 makes the filter grow without bound
};

static char *module;          // the text being parsed
static char *loaded;          // syna_load's buffer for the file's text
static char error_text[200];  // why the last syna_get or syna_load failed
static int error_line;        // its line (1 = first), 0 when no line is to blame

const char *syna_error(void)
{
    return error_text;
}

int syna_error_line(void)
{
    return error_line;
}

void syna_report_error(const char *name)
{
    if (error_line > 0)
        fprintf(stderr, "%s:%d: %s\n", name, error_line, error_text);
    else
        fprintf(stderr, "%s: %s\n", name, error_text);
}

static void set_error_v(int line, const char *fmt, va_list ap)
{
    vsnprintf(error_text, sizeof error_text, fmt, ap);
    error_line = line;
}

// Records why a file cannot be read; the song in the tables is left as it is.
static void set_error(int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    set_error_v(line, fmt, ap);
    va_end(ap);
}

void syna_set_read_error(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    set_error_v(0, fmt, ap);
    va_end(ap);
}

// Records why a song is refused; nothing of it is played.
static int fail(int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    set_error_v(line, fmt, ap);
    va_end(ap);
    song.tracks = 0;
    return -1;
}

// Preparation: carriage returns and spaces go, wherever they are.
static void cleanshit(char *text)
{
    char *to = text;
    for (const char *from = text; *from; from++)
        if (*from != '\r' && *from != ' ')
            *to++ = *from;
    *to = 0;
}

// Like strtok with one delimiter: skips leading delimiters, cuts the next token
// off in place and leaves *rest after it; NULL when nothing is left.
static char *cut(char **rest, char delim)
{
    char *s = *rest;
    while (*s == delim)
        s++;
    if (!*s) {
        *rest = s;
        return NULL;
    }
    char *end = strchr(s, delim);
    if (end) {
        *end = 0;
        *rest = end + 1;
    } else {
        *rest = s + strlen(s);
    }
    return s;
}

// Reads an integer the way atoi does (white space, sign, digits up to the first
// other character, 0 without digits), but refuses values outside int.
static bool read_int(const char *s, int *out)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        s++;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > (long long)INT_MAX + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return false;
    *out = (int)v;
    return true;
}

struct parse_state {
    int line;             // line number of the line being parsed
    int have_tempo;       // a tempo line was read
    int instruments;      // instrument lines read so far
    int wave;             // wave of the previous instrument line, -1 before the first
    int pattern_line[SYNA_PATTERNS];  // line that defined pattern n, 0 if none
    int track_line[SYNA_TRACKS];      // line of track n's list, 0 if none
};
static parse_state ps;

static int number(const char *text, int *out)
{
    if (!read_int(text, out))
        return fail(ps.line, "number '%s' is too large", text);
    return 0;
}

static int parse_tempo(char **rest)
{
    const char *text = cut(rest, ':');
    if (!text)
        return fail(ps.line, "tempo line without a tempo");
    if (ps.instruments)
        return fail(ps.line, "tempo line after an instrument line (echo rings are sized by the tempo)");
    int tempo;
    if (number(text, &tempo) < 0)
        return -1;
    // A row lasts global * 6 / (tempo * 10 / 25) frames, in integers. Below 3 the divisor
    // is 0 or negative; a tempo so fast that a row is shorter than one frame cannot be
    // played. The arithmetic is wide so that no tempo overflows it.
    long long divisor = (long long)tempo * 10 / 25;
    if (divisor < 1)
        return fail(ps.line, "tempo %d is too slow: a row has no length below tempo 3", tempo);
    long long update = (long long)waves.global * 6 / divisor;
    if (update < 1) {
        long long fastest = (25LL * (waves.global * 6LL + 1) - 1) / 10;
        return fail(ps.line, "tempo %d is too fast: a row would be shorter than one frame "
                             "(at most %lld at %d frames per second)", tempo, fastest, waves.global);
    }
    song.bpm = tempo;
    song.update = (int)update;
    song.ekolen = 3 * song.update;
    ps.have_tempo = 1;
    return 0;
}

static int wave_number(const char *word)
{
    static const char *const names[4] = {"kantti", "sini", "saha", "kohina"};
    for (int w = 0; w < 4; w++)
        if (strcmp(word, names[w]) == 0)
            return w;
    return -1;
}

// i<n>:wave,attack,decay,sustain,release,modulation[,sweep[,pan[,filter]]]
static int parse_instrument(int n, char **rest)
{
    if (n < 0 || n >= SYNA_TRACKS)
        return fail(ps.line, "instrument number %d is outside 0..%d", n, SYNA_TRACKS - 1);
    if (!ps.have_tempo)
        return fail(ps.line, "instrument line before the tempo line");
    char *entry[9];
    int count = 0;
    for (char *e; count < 9 && (e = cut(rest, ',')) != NULL;)
        entry[count++] = e;
    if (count < 6)
        return fail(ps.line, "instrument line has %d entries; it needs wave, attack, decay, "
                             "sustain, release and modulation, and may add sweep, pan and "
                             "filter (see song-format.md)", count);

    int wave = wave_number(entry[0]);
    if (wave < 0 && ps.wave < 0)
        return fail(ps.line, "unknown wave '%s' (kantti, sini, saha or kohina)", entry[0]);
    if (wave < 0)
        wave = ps.wave;  // any other word keeps the previous line's wave

    int v[8] = {0, 0, 0, 0, 0, 0, -1, -1};  // attack decay sustain release modulation sweep pan filter
    for (int i = 1; i < count; i++)
        if (number(entry[i], &v[i - 1]) < 0)
            return -1;
    const int attack = v[0], decay = v[1], sustain = v[2], release = v[3];
    if (attack < 0 || decay < 0 || sustain < 0 || release < 0)
        return fail(ps.line, "a stage length is negative");
    long long frames = (long long)attack + decay + sustain + release + 1;
    if (frames > SYNA_MAX_SAMPLE)
        return fail(ps.line, "instrument %d is %lld frames long; an instrument is rendered whole "
                             "into memory, so at most %d frames (%d MiB) are kept",
                    n, frames, SYNA_MAX_SAMPLE, (int)(SYNA_MAX_SAMPLE * sizeof(float) >> 20));
    // Any pan only scales the two channels' shares; a filter beyond -1..1 grows without bound.
    if (count > 8 && (v[7] < -MAX_FILTER || v[7] > MAX_FILTER))
        return fail(ps.line, "filter %d is outside -%d..%d: the filter would grow without bound",
                    v[7], MAX_FILTER, MAX_FILTER);

    // An attack and a release of 0 are each rendered as 1 frame: with both, the rendering
    // is one frame longer than the note it plays.
    const long long rendered = frames + (attack == 0 && release == 0);
    free(song.echo[n]);
    free(song.instr[n]);
    song.echo[n] = (float *)calloc(song.ekolen, sizeof(float));
    song.echo_frames[n] = song.ekolen;
    song.instr[n] = (float *)calloc(rendered, sizeof(float));
    if (!song.echo[n] || !song.instr[n])
        return fail(ps.line, "out of memory for instrument %d", n);
    song.len[n] = (int)frames;
    if (count > 7)
        song.pan[n] = (float)(v[6] * 0.01);
    if (count > 8)
        song.pola[n] = (float)(v[7] * 0.01);
    adsr(attack, decay, sustain, release, v[4], v[5], n, wave);
    ps.wave = wave;
    ps.instruments++;
    return 0;
}

// A note name or command gives its slot value; any other word is an empty row.
static int slot_value(const char *entry)
{
    for (int i = 0; i < SYNA_NOTES - 1; i++)
        if (strcmp(entry, notes[i]) == 0)
            return notei[i];
    return EV_EMPTY;
}

// p<n>:entries: one row per entry, "vol" and "sld" take the next entry as argument.
static int parse_pattern(int n, char **rest)
{
    if (n < 0 || n >= SYNA_PATTERNS)
        return fail(ps.line, "pattern number %d is outside 0..%d", n, SYNA_PATTERNS - 1);
    int *slot = song.ptn[n];
    int at = 0;
    for (char *e; (e = cut(rest, ',')) != NULL;) {
        if (at >= SYNA_SLOTS - 1)
            return fail(ps.line, "pattern %d has more than %d slots", n, SYNA_SLOTS - 1);
        int v = slot_value(e);
        slot[at++] = v;
        if (v == EV_VOL || v == EV_SLD) {
            const char *arg = cut(rest, ',');
            if (!arg)
                return fail(ps.line, "'%s' without an argument", e);
            if (at >= SYNA_SLOTS - 1)
                return fail(ps.line, "pattern %d has more than %d slots", n, SYNA_SLOTS - 1);
            if (number(arg, &slot[at++]) < 0)
                return -1;
        }
    }
    slot[at] = EV_END;
    ps.pattern_line[n] = ps.line;
    return 0;
}

// t<n>:entries: pattern references ("p12", any first character) or "loop".
static int parse_track(int n, char **rest)
{
    if (n < 0 || n >= SYNA_TRACKS)
        return fail(ps.line, "track number %d is outside 0..%d", n, SYNA_TRACKS - 1);
    int *list = song.trak[n];
    int at = 0;
    for (char *e; (e = cut(rest, ',')) != NULL;) {
        if (at >= SYNA_SLOTS - 1)
            return fail(ps.line, "track %d has more than %d entries", n, SYNA_SLOTS - 1);
        if (strcmp(e, "loop") == 0) {
            if (at == 0)
                return fail(ps.line, "track %d starts with 'loop'", n);
            list[at++] = EV_LOOP;
            continue;
        }
        int p;
        if (number(e + 1, &p) < 0)
            return -1;
        if (p < 0 || p >= SYNA_PATTERNS)
            return fail(ps.line, "track %d names pattern %d, outside 0..%d", n, p, SYNA_PATTERNS - 1);
        list[at++] = p;
    }
    list[at] = EV_END;
    ps.track_line[n] = at ? ps.line : 0;
    return 0;
}

static int parse_line(char *line)
{
    if (line[0] == '#')
        return 0;
    char *rest = line;
    char *head = cut(&rest, ':');
    if (!head)
        return 0;
    if (strcmp(head, "bpm") == 0)
        return parse_tempo(&rest);
    int n = 0;
    if (head[0] == 'i' || head[0] == 'p' || head[0] == 't') {
        if (number(head + 1, &n) < 0)
            return -1;
    }
    switch (head[0]) {
    case 'i': return parse_instrument(n, &rest);
    case 'p': return parse_pattern(n, &rest);
    case 't': return parse_track(n, &rest);
    default: return 0;  // any other line is ignored
    }
}

// An instrument kept from an earlier song (syna_get again without syna_init) keeps the
// echo ring of that song's tempo and whatever echo it last held: the track gets an empty
// ring of the tempo in force, which is what the sequencer indexes it with.
static int fresh_echo_ring(int j)
{
    if (song.echo_frames[j] != song.ekolen) {
        free(song.echo[j]);
        song.echo[j] = (float *)calloc(song.ekolen, sizeof(float));
        song.echo_frames[j] = song.echo[j] ? song.ekolen : 0;
        return song.echo[j] ? 0 : -1;
    }
    memset(song.echo[j], 0, sizeof(float) * song.ekolen);
    return 0;
}

// What the sequencer needs of the whole song, checked once every line is read.
static int check_song(void)
{
    if (!ps.have_tempo)
        return fail(0, "no tempo line (bpm:TEMPO)");
    // The sequencer plays tracks 1, 2, 3, ... up to the first without a list; a list after
    // that gap is never played, so it is not checked.
    int tracks = 0;
    while (tracks + 1 < SYNA_TRACKS && song.trak[tracks + 1][0] != EV_END)
        tracks++;
    for (int j = 1; j <= tracks; j++) {
        for (int e = 0; song.trak[j][e] != EV_END; e++) {
            int p = song.trak[j][e];
            if (p == EV_LOOP)
                continue;
            if (!ps.pattern_line[p])
                return fail(ps.track_line[j], "track %d names pattern %d, which no line defines", j, p);
            if (song.ptn[p][0] == EV_END)
                return fail(ps.track_line[j], "track %d names pattern %d, which is empty", j, p);
        }
        if (!song.instr[j])
            return fail(ps.track_line[j], "track %d plays, but there is no instrument line i%d", j, j);
        if (fresh_echo_ring(j) < 0)
            return fail(ps.track_line[j], "out of memory for the echo ring of track %d", j);
    }
    song.tracks = tracks;
    return 0;
}

static int parse_song(char *text)
{
    error_text[0] = 0;
    error_line = 0;
    song.tracks = 0;
    memset(&ps, 0, sizeof ps);
    ps.wave = -1;
    if (waves.global <= 0 || waves.slen <= 0)
        return fail(0, "the synthesizer has no tables: syna_init must run first");
    // A new song plays from its start: no track keeps a place in a list it no longer has.
    song_changed();
    module = text;
    cleanshit(module);

    // Lines are cut at line feeds; empty ones do not count, and only the first
    // SYNA_LINES are read. Removing spaces and CRs kept every line feed, so the
    // count of line feeds passed gives each line's number in the original text.
    int lines = 0, number_of_line = 1;
    char *s = module;
    while (*s && lines < SYNA_LINES) {
        if (*s == '\n') {
            number_of_line++;
            s++;
            continue;
        }
        char *line = s;
        char *end = strchr(s, '\n');
        if (end) {
            *end = 0;
            s = end + 1;
        } else {
            s += strlen(s);
        }
        lines++;
        ps.line = number_of_line;
        if (parse_line(line) < 0)
            return -1;
        if (end)
            number_of_line++;
    }
    return check_song();
}

int syna_get(char *text)
{
    int result = parse_song(text);
    publish_tables();
    return result;
}

// Why a song file cannot be read, for a file that is not a regular one.
static const char *not_a_song_file(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a directory, not a file";
    if (S_ISFIFO(mode))
        return "is a FIFO (named pipe), not a regular file; a song is read from a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file; a song is read from a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file; a song is read from a regular file";
    return "cannot read: not a regular file";
}

// Reads the whole file into a new buffer; NULL with the reason set. The file is opened
// without blocking, so a FIFO without a writer or a device is refused at once and does
// not hang the show; only a regular file is read.
char *syna_read(const char *path)
{
    error_text[0] = 0;
    error_line = 0;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_error(0, "cannot open: %s", strerror(errno));
        return NULL;
    }
    // The size comes from the open file itself.
    struct stat st;
    const char *problem = NULL;
    if (fstat(fd, &st) != 0)
        problem = "cannot read the file";
    else if (!S_ISREG(st.st_mode))
        problem = not_a_song_file(st.st_mode);
    else if (st.st_size == 0)
        problem = "the file is empty";
    if (problem) {
        close(fd);
        set_error(0, "%s", problem);
        return NULL;
    }
    if (st.st_size > MAX_SONG_FILE) {
        close(fd);
        set_error(0, "the file is %lld bytes; a song is at most %d", (long long)st.st_size,
                  MAX_SONG_FILE);
        return NULL;
    }
    const size_t size = (size_t)st.st_size;
    char *text = (char *)malloc(size + 1);
    if (!text) {
        close(fd);
        set_error(0, "out of memory");
        return NULL;
    }
    size_t got = 0;
    int read_errno = 0;
    while (got < size) {
        ssize_t n = read(fd, text + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            read_errno = n < 0 ? errno : 0;
            break;
        }
        got += (size_t)n;
    }
    close(fd);
    if (got != size) {
        free(text);
        set_error(0, "cannot read: %s", read_errno ? strerror(read_errno) : "file shrank while reading");
        return NULL;
    }
    text[size] = 0;
    return text;
}

int syna_load(const char *path)
{
    char *text = syna_read(path);
    if (!text) {
        song.tracks = 0;  // nothing of a refused song is played
        return -1;
    }
    free(loaded);
    loaded = text;
    return syna_get(loaded);
}

int track_rows(int j, int *note_count)
{
    int rows = 0, notes_seen = 0;
    for (int e = 0; song.trak[j][e] != EV_END; e++) {
        int p = song.trak[j][e];
        if (p == EV_LOOP) {
            rows = -1;
            break;
        }
        // A list that is never played may name a pattern no line wrote: its slots hold no
        // terminator, so the count stops at the end of the pattern's row of the table.
        for (int s = 0; s < SYNA_SLOTS && song.ptn[p][s] != EV_END; s++) {
            int v = song.ptn[p][s];
            if (v == EV_VOL || v == EV_SLD)
                s++;
            else if (v > 0)
                notes_seen++;
            rows++;
        }
    }
    if (note_count)
        *note_count = notes_seen;
    return rows;
}
