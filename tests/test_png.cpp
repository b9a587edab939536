// PNG files: a picture survives a write and a read, a failed write leaves nothing,
// other kinds of PNG read as RGB, and files that are no whole PNG are refused.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "offline/png.h"

// Makes an empty, closed file with a unique name from the pattern, so each test writes to its own
// path and must remove it afterwards. A failed mkstemp is only recorded as a failure and the
// unchanged pattern is returned.
static std::string temp_path(void)
{
    // An array rather than a string literal, because mkstemp writes the unique suffix over the
    // XXXXXX in place.
    char path[] = "/tmp/tavio-png-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    return path;
}

// Reads the whole file in 4096-byte chunks. A file that cannot be opened yields an empty string,
// the same result as an empty file.
static std::string file_bytes(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    return bytes;
}

// ASSERT_TRUE may only stop a void function, so a failed open ends this helper and marks the test
// failed without writing anything.
static void put_bytes(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

TEST(Png, RoundTripAndFailedWrite)
{
    // Rows are 37 * 3 = 111 bytes, not a multiple of four, so the round trip covers rows of an
    // uneven length.
    const int w = 37, h = 11;
    std::vector<unsigned char> rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (unsigned char)(i * 7 + i / 5);
    std::string path = temp_path();
    ASSERT_EQ(png_write(path.c_str(), w, h, rgb.data()), 0);
    int rw = 0, rh = 0;
    std::vector<unsigned char> back;
    ASSERT_EQ(png_read(path.c_str(), &rw, &rh, back), 0);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgb);
    remove(path.c_str());

    // Writing into a directory that does not exist must return -1. The stat check then confirms
    // that no partial file under the .part name is left behind.
    EXPECT_EQ(png_write("/nonexistent-dir/x.png", w, h, rgb.data()), -1);
    EXPECT_EQ(png_read("/nonexistent-dir/x.png", &rw, &rh, back), -1);
    struct stat st;
    EXPECT_NE(stat("/nonexistent-dir/x.png.part", &st), 0);
}

// Grey and RGBA files (as other programs write them) come back as RGB; transparent
// pixels over black.
TEST(Png, OtherKindsReadAsRgb)
{
    struct {
        const char *name;
        png_uint_32 format;
        std::vector<unsigned char> pixels, want_rgb;
    } cases[] = {
        {"grey", PNG_FORMAT_GRAY, {0, 128, 255}, {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        {"rgba", PNG_FORMAT_RGBA, {10, 20, 30, 255, 200, 100, 50, 255, 255, 255, 255, 0},
         {10, 20, 30, 200, 100, 50, 0, 0, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path();
        png_image image;
        // The simplified libpng API needs the struct zeroed, with only version and the image
        // fields set, before a write.
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = 3;
        image.height = 1;
        image.format = c.format;
        image.flags = PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB;  // no gamma: values stay as written
        // A stride of 0 means rows are packed tightly. No colormap is used, and a nonzero return
        // means success.
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, c.pixels.data(), 0, NULL));
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        ASSERT_EQ(png_read(path.c_str(), &w, &h, rgb), 0);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(rgb, c.want_rgb);
        remove(path.c_str());
    }
}

TEST(Png, RefusesWhatIsNoWholePng)
{
    const int w = 64, h = 64;
    std::vector<unsigned char> noise(w * h * 3);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (unsigned char)(i * 2654435761u >> 13);
    std::string good = temp_path();
    ASSERT_EQ(png_write(good.c_str(), w, h, noise.data()), 0);
    std::string whole = file_bytes(good);
    remove(good.c_str());
    std::string bad_crc = whole;
    bad_crc[whole.size() / 2] ^= 0x55;  // inside the picture data

    struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture\n"},
        {"signature only", whole.substr(0, 8)},
        {"cut in the picture data", whole.substr(0, whole.size() / 2)},
        {"damaged picture data", bad_crc},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path();
        put_bytes(path, c.bytes);
        // Sentinel values show whether png_read wrote any output before refusing the file.
        int rw = -7, rh = -7;
        std::vector<unsigned char> rgb = {1, 2, 3};
        EXPECT_EQ(png_read(path.c_str(), &rw, &rh, rgb), -1);
        EXPECT_EQ(rw, -7);  // nothing is handed back from a refused file
        EXPECT_EQ(rgb.size(), 3u);
        remove(path.c_str());
    }
    int rw, rh;
    std::vector<unsigned char> rgb;
    // A directory path must be refused as well.
    EXPECT_EQ(png_read("/tmp", &rw, &rh, rgb), -1);
}
