// A shared offscreen OpenGL context for the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include "offline/offscreen.h"
#include "shell/entry.h"

namespace gl_context_detail {
struct opened {
    int width, height;  // 0 while no context is open
    int serial;         // changes whenever a context is opened or closed
};
inline opened &current()
{
    static opened o;
    return o;
}
}  // namespace gl_context_detail

// Opens an offscreen context at the given size, unless one of that size is open.
inline void need_gl_context(int width = 256, int height = 192)
{
    gl_context_detail::opened &o = gl_context_detail::current();
    if (o.width == width && o.height == height)
        return;
    o.width = o.height = 0;
    keep_heap();  // as the capture draws, at its speed
    ASSERT_EQ(offscreen_open(width, height), 0) << offscreen_error();
    o.width = width;
    o.height = height;
    o.serial++;
}

// Closes the context with its display lists and state; the next need_gl_context opens a
// fresh one. Every test starts this way (fresh_show.cpp).
inline void drop_gl_context(void)
{
    offscreen_close();
    gl_context_detail::opened &o = gl_context_detail::current();
    o.width = o.height = 0;
    o.serial++;
}

// Which context is open: set-up that records display lists runs once per context.
inline int gl_context_serial(void)
{
    return gl_context_detail::current().serial;
}
