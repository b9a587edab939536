// Songs named on a command line: a song text file, or a link that carries the song itself.
//
// A link is an argument that starts with http://, https:// or #song= and holds "#song=".
// Its song is read from the fragment, with no network: "#song=" then the song's exact
// bytes compressed with raw DEFLATE and written in base64url without padding, up to the
// first "&" (base64url has none, so other parameters may follow) or the end. A file whose
// name looks like a link is reached as ./NAME. In messages a link is called "link".
#pragma once

#include <string>

bool song_is_link(const char *arg);
// What messages call the song: "link" for a link, the argument itself for a file.
const char *song_name(const char *arg);
// The song's text from the file or the link: true, or false with syna_error set. A link
// whose song is more than SYNA_MAX_SONG_FILE bytes is refused without inflating it all.
bool song_read(const char *arg, std::string *text);
// Reads and parses the song, as syna_load does for a file: 0, or -1 with syna_error set.
int song_load(const char *arg);
// The fragment "#song=DATA" that carries `text` byte for byte: true, or false with why
// (the web build has no DEFLATE of its own: the page makes its links in the browser).
bool song_link_make(const std::string &text, std::string *fragment, std::string *why);
