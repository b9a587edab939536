// The audio callback allocates nothing, takes no lock and calls no library function.
//
// This file interposes malloc, calloc, realloc, free and pthread_mutex_lock for the
// whole test program; they count while `watching` is set and otherwise only forward.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "nm_symbols.h"
#include "test_synth_helpers.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVIO_NO_INTERPOSE 1  // the sanitizer owns malloc
#endif

namespace {
volatile bool watching;
volatile long allocations, locks;
}  // namespace

#ifndef TAVIO_NO_INTERPOSE
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t n)
{
    if (watching)
        allocations = allocations + 1;
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    if (watching)
        allocations = allocations + 1;
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    if (watching)
        allocations = allocations + 1;
    return __libc_realloc(p, n);
}
void free(void *p)
{
    if (watching)
        allocations = allocations + 1;
    __libc_free(p);
}
int pthread_mutex_lock(pthread_mutex_t *m)
{
    static int (*real)(pthread_mutex_t *);
    if (!real)
        real = (int (*)(pthread_mutex_t *))dlsym(RTLD_NEXT, "pthread_mutex_lock");
    if (watching)
        locks = locks + 1;
    return real(m);
}
}
#endif

namespace {

TEST(SynthAudioThread, NoAllocationNoLock)
{
#ifdef TAVIO_NO_INTERPOSE
    GTEST_SKIP() << "allocation counting needs the plain allocator";
#endif
    ASSERT_EQ(parse_embedded_song(), 0);
    static unsigned char buf[4 * 5000];
    const int sizes[] = {4096, 4094, 1, 3, 17, 4 * 5000, 4 * 4999, 0, 4 * 1023 + 2};

    // The counters work: an allocation and a lock while watching are seen.
    watching = true;
    void *p = malloc(16);
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&m);
    watching = false;
    pthread_mutex_unlock(&m);
    free(p);
    ASSERT_EQ(allocations, 1);
    ASSERT_EQ(locks, 1);

    allocations = locks = 0;
    watching = true;
    for (int i = 0; i < 3000; i++)  // about a minute of the song, across many rows
        pakki(nullptr, buf, sizes[i % 9]);
    watching = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_GT(beat.load(), 10);
}

// The sanitizers' instrumentation of the mixer's functions adds unwinding clean-ups, and
// with them the C++ runtime's personality routine (run only while an exception unwinds).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
static bool sanitizer_unwinding(const std::string &name)
{
    return name == "__gxx_personality_v0" || name == "DW.ref.__gxx_personality_v0";
}
#else
static bool sanitizer_unwinding(const std::string &) { return false; }
#endif

// The names an object file leaves undefined are the synthesizer's own tables and its
// mixer's entries only: no library function can be called from it.
void expect_only_synth_names(const std::string &object, bool may_be_empty)
{
    SCOPED_TRACE(object);
    int status;
    const auto symbols = nm_symbols("nm -u '" + object + "'", &status);
    ASSERT_EQ(status, 0) << "nm failed on " << object;
    std::string undefined;
    for (const nm_symbol &symbol : symbols) {
        const std::string &name = symbol.name;
        if (name.rfind("__asan", 0) == 0 || name.rfind("__ubsan", 0) == 0 ||
            name.rfind("__sanitizer", 0) == 0 || name == "_GLOBAL_OFFSET_TABLE_" ||
            sanitizer_unwinding(name))
            continue;  // instrumentation of the sanitizer build
        if (name != "beat" && name != "counter" && name != "lastrig" && name != "song" &&
            name != "voice" && name != "mixer_wide" && name != "_Z14mix_block_wideiiiiPs")
            undefined += name + " ";
    }
    EXPECT_TRUE(!symbols.empty() || may_be_empty);
    EXPECT_EQ(undefined, "");
}

TEST(SynthAudioThread, SequencerCallsNoLibraryFunction)
{
    const std::string dir = TAVIO_BINARY_DIR "/CMakeFiles/tavio_core.dir/src/synth/";
    expect_only_synth_names(dir + "sequencer.cpp.o", false);
    expect_only_synth_names(dir + "mixer_wide.cpp.o", true);  // the mixer with AVX, empty but on x86-64
}

// The mixer compiled with AVX defines its entry and nothing else that other code could
// share: an inline function of the library kept from it would run AVX on any processor.
TEST(SynthAudioThread, TheWideMixerSharesNoCode)
{
    const std::string object = TAVIO_BINARY_DIR "/CMakeFiles/tavio_core.dir/src/synth/mixer_wide.cpp.o";
    int status;
    const auto symbols = nm_symbols("nm -g --defined-only '" + object + "'", &status);
    ASSERT_EQ(status, 0) << "nm failed on " << object;
    std::string defined;
    for (const nm_symbol &symbol : symbols) {
        const std::string &name = symbol.name;
        if (name != "_Z14mix_block_wideiiiiPs" && name.rfind("__asan", 0) != 0 &&
            name.rfind("__odr_asan", 0) != 0 && !sanitizer_unwinding(name))
            defined += name + " ";
    }
    EXPECT_EQ(defined, "");
}

}  // namespace