// The additive feedback generator behind tavio_rand: r[i] = r[i-3] + r[i-31], modulo 2^32.
#include "base/rand.h"

#include <stdint.h>

enum {
    DEGREE = 31,     // words of state
    SEPARATION = 3,  // distance between the two words added
    WARM_UP = 310,   // outputs thrown away after seeding: ten per word
};

static uint32_t state[DEGREE];
static int front, rear;  // the word written next, the word added to it (0..DEGREE-1)
static bool seeded;      // false until the first draw or seed

// The seed spreads into the state by the minimal standard generator
// (16807 x mod 2^31 - 1), computed without overflow as Schrage did.
static void seed_state(unsigned seed)
{
    if (seed == 0)
        seed = 1;
    int32_t word = (int32_t)seed;  // a seed above 2^31 - 1 is taken as negative, as glibc does
    state[0] = (uint32_t)word;
    for (int i = 1; i < DEGREE; i++) {
        const int64_t hi = word / 127773, lo = word % 127773;
        int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0)
            next += 2147483647;
        word = (int32_t)next;
        state[i] = (uint32_t)word;
    }
    front = SEPARATION;
    rear = 0;
    seeded = true;
}

static uint32_t step(void)
{
    const uint32_t value = state[front] += state[rear];
    front = front + 1 == DEGREE ? 0 : front + 1;
    rear = rear + 1 == DEGREE ? 0 : rear + 1;
    return value >> 1;  // the lowest bit is the least random
}

void tavio_srand(unsigned seed)
{
    seed_state(seed);
    for (int i = 0; i < WARM_UP; i++)
        step();
}

int tavio_rand(void)
{
    if (!seeded)
        tavio_srand(1);
    return (int)step();
}
