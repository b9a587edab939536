// The capture's outputs: WAV files, an H.264/AAC video through ffmpeg, and the contact sheet.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "offline/output.h"
#include "offline/wav.h"

// A video made by ffmpeg: raw RGB frames are piped into an H.264 stream, and at the
// end the sound (a WAV at sound_path, which the caller writes) is muxed in as AAC. The
// MP4 is a tools' output (offline/output.h) but never "-": a file appears only when
// complete, a device or FIFO gets the finished MP4.
struct video_out {
    FILE *pipe = nullptr;
    output_file out;
    std::string scratch;              // the working files' common start
    bool scratch_is_own = false;      // scratch is a file of its own in the temporary folder
    std::string stream_path, sound_path;  // the H.264 stream and the sound, muxed at the end
};
bool ffmpeg_available(void);
// crf: x264's constant rate factor, 0 (lossless) to 51. 0, or -1 with v.out.error set
// (as "cannot write: why", "cannot start ffmpeg", ...).
int video_open(video_out &v, const char *path, int width, int height, int fps, int crf);
int video_write(video_out &v, const unsigned char *rgb, int width, int height);
int video_finish(video_out &v);  // muxes in sound_path; 0, or -1 with v.out.error set
void video_abort(video_out &v);  // removes the working files and a partial file

// A contact sheet: one thumbnail per beat with the beat's number in its corner.
struct contact_sheet {
    int thumb_w = 0, thumb_h = 0, columns = 8;
    std::vector<int> beats;
    std::vector<std::vector<unsigned char>> thumbs;  // RGB, thumb_w x thumb_h
};
void sheet_add(contact_sheet &s, int beat, const unsigned char *rgb, int width, int height);
int sheet_write(const contact_sheet &s, const char *path);  // 0 or -1

// Averages factor x factor blocks of an RGB picture (supersampling and thumbnails).
void shrink_rgb(const unsigned char *src, int width, int height, int factor, unsigned char *dst);
