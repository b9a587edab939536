/* Reads a window's pixels and prints a fingerprint of the picture: a hash of the pixels,
 * the share of pixels that are not black, and the mean red, green and blue. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: window_shot WINDOW-ID\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "window_shot: cannot open the display\n");
        return 1;
    }
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) {
        fprintf(stderr, "window_shot: no such window\n");
        return 1;
    }
    XImage *img = XGetImage(dpy, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img) {
        fprintf(stderr, "window_shot: cannot read the window\n");
        return 1;
    }
    unsigned long long hash = 1469598103934665603ull, lit = 0, sum[3] = {0, 0, 0};
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            unsigned long p = XGetPixel(img, x, y);
            unsigned rgb[3] = {(unsigned)(p >> 16 & 255), (unsigned)(p >> 8 & 255), (unsigned)(p & 255)};
            for (int c = 0; c < 3; c++) {
                hash = (hash ^ rgb[c]) * 1099511628211ull;
                sum[c] += rgb[c];
            }
            lit += (rgb[0] | rgb[1] | rgb[2]) != 0;
        }
    unsigned long long n = (unsigned long long)a.width * a.height;
    printf("%016llx %llu %llu %llu %llu\n", hash, lit * 100 / n, sum[0] / n, sum[1] / n, sum[2] / n);
    XDestroyImage(img);
    XCloseDisplay(dpy);
    return 0;
}
