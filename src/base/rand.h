// The show's own random numbers: one program-wide sequence, the same on every platform.
#pragma once

// The largest value tavio_rand returns.
enum { TAVIO_RAND_MAX = 2147483647 };

// Restarts the sequence from `seed` (0 counts as 1). Before the first call the
// sequence is the one that seed 1 gives.
void tavio_srand(unsigned seed);

// The next number of the sequence, 0 to TAVIO_RAND_MAX.
//
// The numbers are those of the GNU C library's rand() after srand() with the same
// seed: the noise instrument's table, the tunnel's stray bricks, the faces' fall and
// the finale wall were laid out with that sequence, and every build of the show, on
// any C library, keeps them. Not thread-safe; the show draws only on its main thread.
int tavio_rand(void);
