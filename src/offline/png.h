// PNG files of 8-bit RGB pictures (libpng): written by the tools, read back by tests.
#pragma once

#include <vector>

// Writes width x height RGB pixels (rows top to bottom) to `path` as a tool's output
// (offline/output.h): a file through a temporary file renamed into place, so it is
// whole or absent; a device or FIFO directly; "-" to standard output. 0 or -1.
int png_write(const char *path, int width, int height, const unsigned char *rgb);
// Why the last png_write failed, for "PATH: cannot write: WHY".
const char *png_error(void);

// Reads a PNG of any kind, at most 16384 pixels a side, as 8-bit RGB pixels
// (rows top to bottom; transparency laid over black). 0 or -1.
int png_read(const char *path, int *width, int *height, std::vector<unsigned char> &rgb);
