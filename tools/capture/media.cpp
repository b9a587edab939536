// The capture's outputs: WAV files, an H.264/AAC video through ffmpeg, and the contact sheet.
#include "media.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "offline/png.h"

// Tries each PATH entry in turn for an executable ffmpeg, and only /usr/bin and /bin when PATH is
// unset; the answer only says whether one exists, not which one popen and system will run.
bool ffmpeg_available(void)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that a trailing colon still yields a last, empty entry: "/usr/bin:" tries
    // "/usr/bin/ffmpeg" and then "/ffmpeg".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Quotes a path for the shell.
static std::string quoted(const std::string &s)
{
    // Each embedded quote becomes '\'' (close, escaped quote, reopen), so a'b comes out as
    // 'a'\''b' and the shell passes it as one word.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Where the video's working files go: beside the temporary file of a file output,
// else (a device, a FIFO) in the temporary folder.
static int make_scratch(video_out &v)
{
    // A file output's temporary name is reused as the prefix, so it is not created here and is
    // left to output_abort; only a name made by mkstemp is marked as owned and removed by
    // video_abort.
    if (!v.out.temp.empty()) {
        v.scratch = v.out.temp;
        return 0;
    }
    const char *dir = getenv("TMPDIR");
    std::string name = std::string(dir && dir[0] ? dir : "/tmp") + "/tavio-capture.XXXXXX";
    // mkstemp overwrites the six X's in place and creates the file, which reserves the unique
    // name; the descriptor is not needed afterwards.
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return -1;
    close(fd);
    v.scratch = name;
    v.scratch_is_own = true;
    return 0;
}

int video_open(video_out &v, const char *path, int width, int height, int fps, int crf)
{
    // The output is opened before make_scratch because the scratch prefix may be the output's
    // temporary name.
    if (output_open(v.out, path, OUTPUT_FILE_ONLY, true) != 0) {
        v.out.error = "cannot write: " + v.out.error;
        return -1;
    }
    if (make_scratch(v) != 0) {
        v.out.error = std::string("cannot make a working file: ") + strerror(errno);
        output_abort(v.out);
        return -1;
    }
    v.stream_path = v.scratch + ".mkv";
    v.sound_path = v.scratch + ".wav";
    char cmd[4096];
    // ffmpeg reads headerless rgb24 frames from its stdin ("-i -"), so the size and rate given
    // here are the only description of the bytes that video_write sends.
    snprintf(cmd, sizeof cmd,
             "ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgb24 -s %dx%d -r %d -i - "
             "-c:v libx264 -pix_fmt yuv420p -crf %d -preset veryfast %s",
             width, height, fps, crf, quoted(v.stream_path).c_str());
    v.pipe = popen(cmd, "w");
    if (!v.pipe) {
        v.out.error = "cannot start ffmpeg";
        // video_abort is used here so that the scratch file and the partial output are removed
        // just as on any later failure.
        video_abort(v);
        return -1;
    }
    return 0;
}

int video_write(video_out &v, const unsigned char *rgb, int width, int height)
{
    // The size is computed in size_t so the product cannot overflow int: 1920x1080 gives 6220800
    // bytes. width and height must match video_open, or ffmpeg misreads every frame after this
    // one.
    size_t n = (size_t)width * height * 3;
    return fwrite(rgb, 1, n, v.pipe) == n ? 0 : -1;
}

// Copies a finished file into the output (a device or FIFO, which ffmpeg cannot seek in).
static bool copy_into(const std::string &from, FILE *to)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    char buf[65536];
    size_t n;
    bool ok = true;
    // Copying stops at the first short write; a read error is only detected after the loop,
    // through ferror.
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0)
        ok = fwrite(buf, 1, n, to) == n;
    ok = ok && !ferror(in);
    fclose(in);
    return ok;
}

int video_finish(video_out &v)
{
    // Closing the pipe ends ffmpeg's input and waits for it to exit, so the stream file is
    // complete once the status is 0.
    int status = pclose(v.pipe);
    v.pipe = nullptr;
    if (status != 0) {
        v.out.error = "ffmpeg could not encode the frames";
        video_abort(v);
        return -1;
    }
    // A file output's temporary file is muxed into in place; a device gets a copy.
    std::string muxed = v.scratch_is_own ? v.scratch + ".mp4" : v.out.temp;
    // The H.264 stream is copied unchanged, the WAV is encoded to AAC, and -shortest trims to the
    // shorter input. -f mp4 forces the format, which ffmpeg would otherwise guess from the output
    // name's extension.
    std::string cmd = "ffmpeg -loglevel error -y -i " + quoted(v.stream_path) + " -i " +
                      quoted(v.sound_path) + " -c:v copy -c:a aac -b:a 192k -shortest -f mp4 " +
                      quoted(muxed);
    bool ok = system(cmd.c_str()) == 0;
    if (ok && v.scratch_is_own)
        ok = copy_into(muxed, v.out.f);
    // The owned .mp4 is removed even after a failed copy, because video_abort only knows the .mkv,
    // .wav and scratch names.
    if (v.scratch_is_own)
        remove(muxed.c_str());
    if (!ok) {
        v.out.error = "ffmpeg could not make the video";
        video_abort(v);
        return -1;
    }
    int r = output_close(v.out);
    if (r != 0)
        v.out.error = "cannot write: " + v.out.error;
    video_abort(v);  // the working files
    return r;
}

void video_abort(video_out &v)
{
    // Every step is guarded, so this can run after a failure at any stage of video_open or
    // video_finish.
    if (v.pipe)
        pclose(v.pipe);
    v.pipe = nullptr;
    output_abort(v.out);
    if (!v.stream_path.empty())
        remove(v.stream_path.c_str());
    if (!v.sound_path.empty())
        remove(v.sound_path.c_str());
    if (v.scratch_is_own)
        remove(v.scratch.c_str());
    v.scratch_is_own = false;
}

void shrink_rgb(const unsigned char *src, int width, int height, int factor, unsigned char *dst)
{
    // Leftover columns and rows are dropped (width / factor), and each channel gets the rounded
    // mean. For factor 2: 10+11+12+12 = 45, and (45+2)/4 = 11. dst needs w*h*3 bytes.
    int w = width / factor, h = height / factor, area = factor * factor;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int dy = 0; dy < factor; dy++) {
                    const unsigned char *row = src + ((size_t)(y * factor + dy) * width + x * factor) * 3;
                    for (int dx = 0; dx < factor; dx++)
                        sum += row[dx * 3 + c];
                }
                dst[((size_t)y * w + x) * 3 + c] = (unsigned char)((sum + area / 2) / area);
            }
}

// Thumbnails are scaled to this width with a plain box average of the nearest pixels.
enum { THUMB_W = 192 };

// Digits 0-9 as 3x5 pictures, one row per 3 bits, top row first.
static const unsigned short digit_rows[10] = {
    075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717,
};

static void draw_label(std::vector<unsigned char> &img, int w, int h, int number)
{
    char text[16];
    int n = snprintf(text, sizeof text, "%d", number);
    const int px = 3;                      // pixels per font dot
    // Each digit takes 3 dots plus a 1-dot gap, and the box adds a 1-dot margin. For "12": 2*4*3+3
    // = 27 by 21 pixels, clipped to the thumbnail.
    int box_w = n * 4 * px + px, box_h = 7 * px;
    for (int y = 0; y < box_h && y < h; y++)
        for (int x = 0; x < box_w && x < w; x++)
            memset(&img[((size_t)y * w + x) * 3], 0, 3);
    for (int i = 0; i < n; i++) {
        unsigned bits = digit_rows[text[i] - '0'];
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 3; c++) {
                // Row r's bits are at (4-r)*3, so the top row is the highest three bits, and
                // column 0 is the highest bit of its row.
                if (!((bits >> ((4 - r) * 3 + (2 - c))) & 1))
                    continue;
                for (int dy = 0; dy < px; dy++)
                    for (int dx = 0; dx < px; dx++) {
                        int x = px + i * 4 * px + c * px + dx, y = px + r * px + dy;
                        if (x < w && y < h)
                            memset(&img[((size_t)y * w + x) * 3], 255, 3);
                    }
            }
    }
}

void sheet_add(contact_sheet &s, int beat, const unsigned char *rgb, int width, int height)
{
    // The first frame fixes the thumbnail size for the whole sheet: 1920x1080 gives 192x108, and a
    // frame narrower than 192 is kept at full size.
    if (s.thumb_w == 0) {
        s.thumb_w = width < THUMB_W ? width : THUMB_W;
        s.thumb_h = height * s.thumb_w / width;
    }
    std::vector<unsigned char> thumb((size_t)s.thumb_w * s.thumb_h * 3);
    for (int y = 0; y < s.thumb_h; y++)
        for (int x = 0; x < s.thumb_w; x++) {
            // Each thumbnail pixel averages its source span, 10x10 pixels for 1920→192. The span
            // is forced to at least one pixel, and the mean truncates instead of rounding.
            int x0 = x * width / s.thumb_w, x1 = (x + 1) * width / s.thumb_w;
            int y0 = y * height / s.thumb_h, y1 = (y + 1) * height / s.thumb_h;
            if (x1 <= x0) x1 = x0 + 1;
            if (y1 <= y0) y1 = y0 + 1;
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int yy = y0; yy < y1; yy++)
                    for (int xx = x0; xx < x1; xx++)
                        sum += rgb[((size_t)yy * width + xx) * 3 + c];
                thumb[((size_t)y * s.thumb_w + x) * 3 + c] =
                    (unsigned char)(sum / ((x1 - x0) * (y1 - y0)));
            }
        }
    draw_label(thumb, s.thumb_w, s.thumb_h, beat);
    s.beats.push_back(beat);
    s.thumbs.push_back(std::move(thumb));
}

int sheet_write(const contact_sheet &s, const char *path)
{
    if (s.thumbs.empty())
        return -1;
    const int gap = 4;
    int count = (int)s.thumbs.size();
    // For 20 thumbnails and 8 columns there are 3 rows, and the sheet is 8*(192+4)+4 = 1572 pixels
    // wide, on a grey 40 background.
    int cols = count < s.columns ? count : s.columns, rows = (count + cols - 1) / cols;
    int w = cols * (s.thumb_w + gap) + gap, h = rows * (s.thumb_h + gap) + gap;
    std::vector<unsigned char> sheet((size_t)w * h * 3, 40);
    for (int i = 0; i < count; i++) {
        // Thumbnail i is placed in column i % cols and row i / cols, filling each row left to
        // right.
        int ox = gap + (i % cols) * (s.thumb_w + gap), oy = gap + (i / cols) * (s.thumb_h + gap);
        for (int y = 0; y < s.thumb_h; y++)
            memcpy(&sheet[((size_t)(oy + y) * w + ox) * 3], &s.thumbs[i][(size_t)y * s.thumb_w * 3],
                   (size_t)s.thumb_w * 3);
    }
    return png_write(path, w, h, sheet.data());
}
