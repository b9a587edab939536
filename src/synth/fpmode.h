// The processor's flush-to-zero and denormals-are-zero modes around the mixer's work.
#pragma once

// The decaying echoes and filters produce numbers far below the 16-bit output's
// resolution; as denormals they cost some processors many times the normal work.
// The modes are per thread and also change other code's arithmetic (the software
// renderer shares threads with the synthesizer), so they are switched on only for
// the span of the mixer's own rendering and the caller's mode is put back after it.
#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>

static inline unsigned fast_denormals_begin(void)
{
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
    return saved;
}

static inline void fast_denormals_end(unsigned saved)
{
    _mm_setcsr(saved);
}
#else
static inline unsigned fast_denormals_begin(void)
{
    return 0;
}

static inline void fast_denormals_end(unsigned)
{
}
#endif
