// The show's random sequence: the GNU C library's rand() sequence on every platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/rand.h"
#include "nm_symbols.h"

namespace {

// Known values of the sequence, true on any platform.
TEST(Rand, KnownValues)
{
    const struct {
        unsigned seed;
        int skip;       // draws before the ones listed
        int value[4];
    } cases[] = {
        {1, 0, {1804289383, 846930886, 1681692777, 1714636915}},
        {0, 0, {1804289383, 846930886, 1681692777, 1714636915}},  // 0 counts as 1
        {1, 996, {1446648412, 695466127, 745598382, 1143565421}},
    };
    for (const auto &c : cases) {
        tavio_srand(c.seed);
        for (int i = 0; i < c.skip; i++)
            tavio_rand();
        for (int v : c.value)
            EXPECT_EQ(tavio_rand(), v) << "seed " << c.seed << " after " << c.skip;
    }
}

#ifdef __GLIBC__
// The same numbers as glibc's rand() for small, large, "negative" and zero seeds, far
// into the sequence (past the state's length many times) and across a reseed.
TEST(Rand, EqualsGlibc)
{
    const unsigned seeds[] = {0, 1, 2, 5, 77, 12345, 2147483646u, 2147483647u, 2147483648u,
                              3000000000u, 4294967295u};
    for (unsigned seed : seeds) {
        srand(seed);
        tavio_srand(seed);
        for (int i = 0; i < 5000; i++)
            ASSERT_EQ(tavio_rand(), rand()) << "seed " << seed << " draw " << i;
    }
    srand(9);
    tavio_srand(9);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(tavio_rand(), rand());
    srand(3);  // a reseed in the middle starts afresh
    tavio_srand(3);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(tavio_rand(), rand());
}
#endif

// No object of the show's library calls the C library's generator: it would give
// other layouts and another noise on another C library.
TEST(Rand, TheShowDrawsOnlyFromItsOwnSequence)
{
    const std::string objects = TAVIO_BINARY_DIR "/CMakeFiles/tavio_core.dir";
    int status;
    const auto symbols = nm_symbols("find '" + objects + "' -name '*.o' -exec nm -u -A {} +", &status);
    ASSERT_EQ(status, 0);
    std::string callers;
    for (const nm_symbol &s : symbols)
        if (s.name == "rand" || s.name == "srand" || s.name == "random" || s.name == "srandom" ||
            s.name == "rand_r")
            callers += s.line;
    EXPECT_GT(symbols.size(), 100u);
    EXPECT_EQ(callers, "");
}

}  // namespace
