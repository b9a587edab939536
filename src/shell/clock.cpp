// The show's tick source: SDL's millisecond clock live, a virtual clock offline.
#include "shell/clock.h"

#include <SDL.h>

static int virtual_on;
static unsigned virtual_ms;
static int held;
static unsigned held_at, left_out;  // the reading while held; milliseconds held so far

unsigned show_ticks(void)
{
    if (virtual_on)
        return virtual_ms;
    if (held)
        return held_at;
    return SDL_GetTicks() - left_out;
}

void show_ticks_hold(int hold)
{
    if (hold && !held) {
        held_at = show_ticks();
        held = 1;
    } else if (!hold && held) {
        held = 0;
        left_out = SDL_GetTicks() - held_at;
    }
}

void show_ticks_set_virtual(unsigned ms)
{
    virtual_on = 1;
    virtual_ms = ms;
}
