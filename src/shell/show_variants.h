// The ES 2.0 layer's shader variants that the show draws with, by their keys (es2.h,
// es2_variants), for es2_warm_up before the show starts: then no frame of the show waits
// for a compile. The list is what the show compiles in a whole run through the layer
// (tavio-capture --gles at 5, 24, 30 and 60 frames a second; which frames are drawn
// decides some of the variants). After the warm-up the layer says on stderr each variant
// it still had to compile while drawing; e2e.capture_gles_calls fails on one, and the
// key it names belongs here.
#pragma once

static const unsigned show_variants[] = {
    0xc940000b, 0xc920000b, 0xc9400017, 0xc960000b, 0xc930000b, 0xc9400007, 0xc9600007,
    0xc860000b, 0xc950000b, 0xc9600017,
};
enum { SHOW_VARIANTS = sizeof show_variants / sizeof show_variants[0] };
