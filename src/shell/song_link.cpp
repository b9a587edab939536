// Songs named on a command line: song files through the parser's reader, links decoded
// here (base64url, then raw DEFLATE through zlib, with a cap on what it may inflate to).
#include "shell/song_link.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "synth/tables.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

static const char link_key[] = "#song=";
static const char link_name[] = "link";

bool song_is_link(const char *arg)
{
    bool url = !strncmp(arg, "http://", 7) || !strncmp(arg, "https://", 8) ||
               !strncmp(arg, link_key, sizeof link_key - 1);
    return url && strstr(arg, link_key);
}

const char *song_name(const char *arg)
{
    return song_is_link(arg) ? link_name : arg;
}

#ifndef __EMSCRIPTEN__
// The codec below needs zlib, which the web build does not have: the page reads and
// makes links with the browser's own DEFLATE.

// The value of one base64url character, or -1.
static int base64url_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// Decodes `n` characters of base64url (trailing "=" padding is taken too); false with
// the reason set.
static bool base64url_decode(const char *s, size_t n, std::string *bytes)
{
    while (n > 0 && s[n - 1] == '=')
        n--;
    if (n % 4 == 1) {
        syna_set_read_error("the song data is damaged: base64url cannot end after %zu "
                            "characters (cut short?)", n);
        return false;
    }
    bytes->clear();
    bytes->reserve(n / 4 * 3 + 2);
    unsigned bits = 0;
    int have = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        int v = base64url_value(c);
        if (v < 0) {
            char shown[8];
            snprintf(shown, sizeof shown, c > ' ' && c < 127 ? "'%c'" : "byte %d", c);
            syna_set_read_error("the song data is damaged: %s at character %zu after #song= is "
                                "not base64url (A-Z, a-z, 0-9, - and _)", shown, i + 1);
            return false;
        }
        bits = bits << 6 | (unsigned)v;
        have += 6;
        if (have >= 8) {
            have -= 8;
            *bytes += (char)(bits >> have & 255);
        }
    }
    return true;
}

// Inflates raw DEFLATE data in slices, so that a small link that would inflate to more
// than a song may hold never takes more memory than a song does.
static bool inflate_song(const std::string &packed, std::string *text)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK) {
        syna_set_read_error("out of memory");
        return false;
    }
    z.next_in = (Bytef *)packed.data();
    z.avail_in = (uInt)packed.size();
    text->clear();
    static unsigned char slice[1 << 16];
    bool ok = false;
    for (;;) {
        z.next_out = slice;
        z.avail_out = sizeof slice;
        int r = inflate(&z, Z_NO_FLUSH);
        size_t got = sizeof slice - z.avail_out;
        if (text->size() + got > (size_t)SYNA_MAX_SONG_FILE) {
            syna_set_read_error("the song in the link is more than %d bytes; a song is at most %d",
                                SYNA_MAX_SONG_FILE, SYNA_MAX_SONG_FILE);
            break;
        }
        text->append((const char *)slice, got);
        if (r == Z_OK)
            continue;
        if (r == Z_STREAM_END && z.avail_in == 0)
            ok = true;
        else if (r == Z_STREAM_END)
            syna_set_read_error("the song data is damaged: bytes follow the end of its DEFLATE "
                                "data");
        else if (r == Z_BUF_ERROR)
            syna_set_read_error("the song data is cut short: its DEFLATE data ends before the song");
        else if (r == Z_MEM_ERROR)
            syna_set_read_error("out of memory");
        else
            syna_set_read_error("the song data is damaged: not raw DEFLATE data (%s)",
                                z.msg ? z.msg : "unreadable");
        break;
    }
    inflateEnd(&z);
    if (!ok)
        text->clear();
    return ok;
}
#endif

// The song of a link: the characters after "#song=" up to the first "&".
static bool read_link(const char *arg, std::string *text)
{
    const char *data = strstr(arg, link_key) + sizeof link_key - 1;
    size_t n = strcspn(data, "&");
    if (n == 0) {
        syna_set_read_error("the link holds no song: nothing follows #song=");
        return false;
    }
#ifdef __EMSCRIPTEN__
    (void)text;
    syna_set_read_error("this build reads no links (it has no DEFLATE); the page and the "
                        "desktop's programs do");
    return false;
#else
    std::string packed;
    if (!base64url_decode(data, n, &packed) || !inflate_song(packed, text))
        return false;
    if (text->empty()) {
        syna_set_read_error("the song in the link is empty");
        return false;
    }
    return true;
#endif
}

bool song_read(const char *arg, std::string *text)
{
    if (song_is_link(arg))
        return read_link(arg, text);
    char *file = syna_read(arg);
    if (!file)
        return false;
    text->assign(file);
    free(file);
    return true;
}

int song_load(const char *arg)
{
    if (!song_is_link(arg))
        return syna_load(arg);
    static std::string parsed;  // the parser cuts its text in place and keeps it for the run
    if (!read_link(arg, &parsed)) {
        song.tracks = 0;  // nothing of a refused song is played, as with a file
        return -1;
    }
    return syna_get(&parsed[0]);
}

#ifndef __EMSCRIPTEN__
static const char base64url_digits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
#endif

bool song_link_make(const std::string &text, std::string *fragment, std::string *why)
{
#ifdef __EMSCRIPTEN__
    (void)text;
    (void)fragment;
    *why = "this build makes no links (it has no DEFLATE); the page and the desktop's "
           "tavio-song do";
    return false;
#else
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        *why = "out of memory";
        return false;
    }
    std::string packed(deflateBound(&z, (uLong)text.size()), 0);
    z.next_in = (Bytef *)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef *)&packed[0];
    z.avail_out = (uInt)packed.size();
    int r = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) {
        *why = "cannot compress the song";
        return false;
    }
    *fragment = link_key;
    unsigned bits = 0;
    int have = 0;
    for (unsigned char c : packed) {
        bits = bits << 8 | c;
        have += 8;
        while (have >= 6) {
            have -= 6;
            *fragment += base64url_digits[bits >> have & 63];
        }
    }
    if (have > 0)
        *fragment += base64url_digits[bits << (6 - have) & 63];
    return true;
#endif
}
