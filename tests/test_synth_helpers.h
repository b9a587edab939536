// Shared helpers of the synthesizer tests: parse a song text, render frames, decode samples.
#pragma once

#include <string>
#include <vector>

#include "synth/tables.h"

// A song that loops, slides both ways, switches its echo and stops notes.
inline const char every_command[] =
    "bpm:143\n"
    "i1:saha,20,40,900,3000,0,0,30\n"
    "i2:kantti,1,3,200,9000,250,-40,80,60\n"
    "i3:kohina,1,2,50,700,0,500,50,100\n"
    "p1:echo1,c4,sld,30,0,e4,0,sld,-45,g4,0,0,sld,0,echo0,c5,stop,0\n"
    "p2:vol,150,a2,0,a3,vol,-80,e3,0,0,echo1,a1\n"
    "p3:c6,0,0,c6,c6,0,echo1,c6\n"
    "t1:p1,p1,loop\nt2:p2,p1,p2\nt3:p3,loop\n";

// Starts the synthesizer afresh at 44100 frames per second and parses `text`.
// The text is kept alive for the rest of the test.
inline int parse_song(const std::string &text)
{
    static std::vector<std::vector<char>> kept;
    kept.emplace_back(text.begin(), text.end());
    kept.back().push_back(0);
    syna_init(44100);
    return syna_get(kept.back().data());
}

// The mixer writes big-endian samples; this reads one back as a number.
inline int sample_value(short big_endian)
{
    unsigned short u = (unsigned short)big_endian;
    const unsigned char *b = (const unsigned char *)&u;
    return (short)(b[0] << 8 | b[1]);
}

// Renders `frames` frames and returns their samples (left, right, ...) as numbers.
inline std::vector<int> render_frames(int frames)
{
    std::vector<short> buf(2 * (size_t)frames);
    syna_play(buf.data(), frames);
    std::vector<int> out(buf.size());
    for (size_t i = 0; i < buf.size(); i++)
        out[i] = sample_value(buf[i]);
    return out;
}

// A copy of the embedded song, parsed.
inline int parse_embedded_song(void)
{
    return parse_song((const char *)piisi);
}
