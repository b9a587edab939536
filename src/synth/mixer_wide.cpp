// The mixer compiled a second time, with AVX, for the x86-64 processors that have it
// (syna_init chooses). The build compiles this file alone with -mavx and defines
// TAVIO_WIDE_MIXER; elsewhere it is empty. Only the passes over a block are here: the
// rest of the program runs on any x86-64. Everything here but the entry has internal
// linkage (no inline function of the library is used): a shared copy compiled with AVX
// could be taken by the linker for every caller.
#ifdef TAVIO_WIDE_MIXER
#define MIXER_BLOCK mix_block_wide
#include "synth/mixer.h"
#endif
