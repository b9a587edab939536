// The ES 2.0 layer's shader variants that the show draws with, by their keys (es2.h,
// es2_variants), for es2_warm_up before the show starts: then no frame of the show waits
// for a compile. The list is what the show compiles in a whole run through the layer
// (tavio-capture --gles at 5, 24, 30 and 60 frames a second; which frames are drawn
// decides some of the variants). After the warm-up the layer says on stderr each variant
// it still had to compile while drawing; e2e.capture_gles_calls fails on one, and the
// key it names belongs here.
#pragma once

static const unsigned show_variants[] = {
    0x140000b, 0x120000b, 0x1400017, 0x160000b, 0x130000b, 0x1400007, 0x1600007, 0x60000b,
};
enum { SHOW_VARIANTS = sizeof show_variants / sizeof show_variants[0] };
