// The tools' WAV files: 16-bit stereo at the show's rate, written as the sound is rendered.
#pragma once

#include <vector>

#include "offline/output.h"

// A 16-bit stereo WAV at SHOW_RATE, one of the tools' outputs (offline/output.h): a file is
// written under a temporary name and renamed into place when finished; a device, a FIFO
// or "-" (standard output) gets the whole WAV when finished.
struct wav_out {
    output_file out;
    bool hold = false;                // the sound is held in memory until the end
    std::vector<unsigned char> held;  // little-endian samples while hold
    unsigned frames = 0;              // stereo frames written so far
};
int wav_open(wav_out &w, const char *path);  // 0, or -1 with w.out.error set
// Appends frames of interleaved big-endian samples, as the synthesizer renders them.
int wav_write(wav_out &w, const unsigned char *big_endian, int frames);
int wav_finish(wav_out &w);  // completes the header and renames; 0, or -1 with w.out.error set
void wav_abort(wav_out &w);  // removes the partial file; a device or FIFO gets nothing
