// The tools' WAV files: 16-bit stereo at the show's rate, written as the sound is rendered.
#include "offline/wav.h"

#include <errno.h>
#include <string.h>

#include "shell/show.h"

static void put_le(unsigned char *p, unsigned v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

static void wav_header(unsigned char h[44], unsigned frames)
{
    unsigned data = frames * 4;
    memcpy(h, "RIFF", 4);
    put_le(h + 4, 36 + data, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);         // format chunk size
    put_le(h + 20, 1, 2);          // PCM
    put_le(h + 22, 2, 2);          // channels
    put_le(h + 24, SHOW_RATE, 4);      // frames per second
    put_le(h + 28, SHOW_RATE * 4, 4);  // bytes per second
    put_le(h + 32, 4, 2);          // bytes per frame
    put_le(h + 34, 16, 2);         // bits per sample
    memcpy(h + 36, "data", 4);
    put_le(h + 40, data, 4);
}

int wav_open(wav_out &w, const char *path)
{
    w.frames = 0;
    w.held.clear();
    if (output_open(w.out, path, OUTPUT_STDOUT_OK, true) != 0)
        return -1;
    // A file is sought back to for its header's lengths at the end; what cannot seek
    // (a pipe, a device) gets the whole WAV at the end, nothing of a failed capture.
    w.hold = w.out.temp.empty();
    if (w.hold)
        return 0;
    unsigned char h[44];
    wav_header(h, 0);
    return fwrite(h, 1, 44, w.out.f) == 44 ? 0 : -1;
}

int wav_write(wav_out &w, const unsigned char *big_endian, int frames)
{
    unsigned char buf[4096];
    for (int done = 0; done < frames;) {
        int n = frames - done < 1024 ? frames - done : 1024;
        const unsigned char *src = big_endian + (size_t)done * 4;
        for (int i = 0; i < n * 2; i++) {
            buf[2 * i] = src[2 * i + 1];
            buf[2 * i + 1] = src[2 * i];
        }
        if (w.hold)
            w.held.insert(w.held.end(), buf, buf + (size_t)n * 4);
        else if (fwrite(buf, 4, (size_t)n, w.out.f) != (size_t)n)
            return -1;
        done += n;
    }
    w.frames += (unsigned)frames;
    return 0;
}

int wav_finish(wav_out &w)
{
    unsigned char h[44];
    wav_header(h, w.frames);
    bool ok = (w.hold || fseek(w.out.f, 0, SEEK_SET) == 0) && fwrite(h, 1, 44, w.out.f) == 44;
    if (ok && w.hold)
        ok = fwrite(w.held.data(), 1, w.held.size(), w.out.f) == w.held.size();
    std::vector<unsigned char>().swap(w.held);
    if (!ok) {
        w.out.error = strerror(errno);
        output_abort(w.out);
        return -1;
    }
    return output_close(w.out);
}

void wav_abort(wav_out &w)
{
    output_abort(w.out);
    std::vector<unsigned char>().swap(w.held);
}
