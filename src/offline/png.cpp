// PNG files of 8-bit RGB pictures through libpng: written by the tools, read back by tests.
#include "offline/png.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "offline/output.h"

enum { MAX_PNG_SIDE = 16384 };  // larger pictures are refused when read

static std::string png_write_error;  // why the last png_write failed

// libpng reports errors by longjmp to here, so nothing with a destructor lives in
// this function. Filter "sub" on every row and zlib level 6: files about as small as
// with libpng's own choice of filters per row, in under half the time.
static int write_rgb(FILE *f, int width, int height, const unsigned char *rgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, rgb + (size_t)y * width * 3);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return 0;
}

int png_write(const char *path, int width, int height, const unsigned char *rgb)
{
    if (width <= 0 || height <= 0)
        return -1;
    output_file out;
    if (output_open(out, path, OUTPUT_STDOUT_OK, true) != 0) {
        png_write_error = out.error;
        return -1;
    }
    if (write_rgb(out.f, width, height, rgb) != 0) {
        png_write_error = ferror(out.f) ? strerror(errno) : "the picture cannot be encoded";
        output_abort(out);
        return -1;
    }
    if (output_close(out) != 0) {
        png_write_error = out.error;
        return -1;
    }
    return 0;
}

const char *png_error(void)
{
    return png_write_error.c_str();
}

int png_read(const char *path, int *width, int *height, std::vector<unsigned char> &rgb)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return -1;
    if (image.width > MAX_PNG_SIDE || image.height > MAX_PNG_SIDE) {
        png_image_free(&image);
        return -1;
    }
    // Any PNG becomes 8-bit RGB; transparent pixels are laid over black.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image), 0);
    int ok = png_image_finish_read(&image, NULL, pixels.data(), 0, NULL);
    png_image_free(&image);
    if (!ok)
        return -1;
    rgb.swap(pixels);
    *width = (int)image.width;
    *height = (int)image.height;
    return 0;
}
