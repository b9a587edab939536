// An offscreen OpenGL context for tests and tools: EGL on Mesa's surfaceless platform.
#include "offline/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Defined here only when the EGL headers in use lack it, so the surfaceless platform can still be
// requested by name.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// One context at a time: open_context, fail and offscreen_close share these handles, and
// offscreen_close resets them to the EGL_NO_ values so a second close does nothing.
static EGLDisplay display = EGL_NO_DISPLAY;
static EGLContext context = EGL_NO_CONTEXT;
static EGLSurface surface = EGL_NO_SURFACE;
// Set only after a whole open succeeds; offscreen_read_rgb uses it to choose how to read pixels.
static bool es_context;  // the context is OpenGL ES 2.0
// snprintf cuts longer messages to fit; the text stays after a close until the next failure
// overwrites it.
static char error_text[256];

const char *offscreen_error(void)
{
    return error_text;
}

// eglGetError is read while building the message, before offscreen_close runs, so the code
// reported is the failing call's and not the teardown's. Always returns -1 so callers can return
// it directly.
static int fail(const char *what)
{
    snprintf(error_text, sizeof error_text, "%s (EGL error 0x%04x)", what, eglGetError());
    offscreen_close();
    return -1;
}

static EGLDisplay surfaceless_display(void)
{
    // The platform-display entry point is an extension reached by name; without it the open fails
    // with the caller's message.
    auto get_platform_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!get_platform_display)
        return EGL_NO_DISPLAY;
    return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
}

// Desktop OpenGL (compatibility profile) or OpenGL ES 2.0, in a pbuffer of that size.
static int open_context(int width, int height, bool es2)
{
    // Checked before offscreen_close, so a bad size leaves any earlier context current and
    // untouched.
    if (width <= 0 || height <= 0) {
        snprintf(error_text, sizeof error_text, "bad size %dx%d", width, height);
        return -1;
    }
    // Opening again replaces the earlier context.
    offscreen_close();
    display = surfaceless_display();
    if (display == EGL_NO_DISPLAY)
        return fail("no EGL surfaceless display (is libegl-mesa0 installed?)");
    if (!eglInitialize(display, NULL, NULL))
        return fail("cannot initialise EGL");
    if (!eglBindAPI(es2 ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
        return fail(es2 ? "EGL has no OpenGL ES" : "EGL has no desktop OpenGL");

    const EGLint config_attribs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, es2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24,
        EGL_NONE,
    };
    EGLConfig config;
    EGLint configs = 0;
    // One matching config is enough; a successful call can still report zero matches, hence the
    // count test.
    if (!eglChooseConfig(display, config_attribs, &config, 1, &configs) || configs < 1)
        return fail("no EGL config with RGBA8, depth 24 and pbuffers");

    // A compatibility profile keeps the fixed-function calls such as glBegin and glLightfv
    // available.
    const EGLint context_attribs[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
        EGL_NONE,
    };
    const EGLint es2_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT,
                               es2 ? es2_attribs : context_attribs);
    if (context == EGL_NO_CONTEXT)
        return fail(es2 ? "cannot create an OpenGL ES 2.0 context"
                        : "cannot create an OpenGL compatibility context");

    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (surface == EGL_NO_SURFACE)
        return fail("cannot create the pbuffer");
    if (!eglMakeCurrent(display, surface, surface, context))
        return fail("cannot make the context current");
    es_context = es2;
    // The viewport covers the whole pbuffer.
    glViewport(0, 0, width, height);
    return 0;
}

int offscreen_open(int width, int height)
{
    return open_context(width, height, false);
}

int offscreen_open_es2(int width, int height)
{
    return open_context(width, height, true);
}

void *offscreen_proc(const char *name)
{
    return (void *)eglGetProcAddress(name);
}

void offscreen_close(void)
{
    if (display == EGL_NO_DISPLAY)
        return;
    // The context is released from the current thread before its surface and context are
    // destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
}

// OpenGL ES 2.0 reads RGBA for certain; the alpha is dropped row by row.
static void read_es2_rgb(int width, int height, unsigned char *rgb)
{
    // Only one RGBA row is held at a time, so the extra memory is width * 4 bytes.
    std::vector<unsigned char> row((size_t)width * 4);
    for (int y = 0; y < height; y++) {
        glReadPixels(0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        unsigned char *out = rgb + (size_t)y * width * 3;
        for (int x = 0; x < width; x++)
            memcpy(out + 3 * x, &row[4 * (size_t)x], 3);
    }
}

void offscreen_read_rgb(int width, int height, unsigned char *rgb)
{
    if (es_context) {
        read_es2_rgb(width, height, rgb);
    } else {
        // RGB rows are width * 3 bytes, and the default pack alignment of 4 would pad them: width
        // 5 gives 15 bytes padded to 16, overrunning the caller's width * height * 3 buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    }
    // OpenGL's rows run bottom-up; swap them in place.
    size_t row = (size_t)width * 3;
    // Swapping height / 2 pairs leaves the middle row of an odd height in place: with height 5,
    // rows 0 and 4 and rows 1 and 3 swap, and row 2 stays.
    for (int y = 0; y < height / 2; y++) {
        unsigned char *a = rgb + (size_t)y * row;
        unsigned char *b = rgb + (size_t)(height - 1 - y) * row;
        for (size_t i = 0; i < row; i++) {
            unsigned char c = a[i];
            a[i] = b[i];
            b[i] = c;
        }
    }
}
