// Every test starts from the show's state at program start, so that the whole test program
// passes as one process and in any order (--gtest_shuffle), as it does with a process per test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/rand.h"
#include "gl_context.h"
#include "shell/clock.h"
#include "shell/scenes.h"
#include "shell/sync.h"
#include "synth/tables.h"

extern const unsigned piisi_size;

namespace {

// The embedded song's text as compiled in: the parser cuts a text in place, so a test
// that parses `piisi` itself leaves it unreadable for the next.
const std::vector<unsigned char> piisi_as_built(piisi, piisi + piisi_size + 1);

// The synthesizer as before its first syna_init: no tables, no song, no position.
void synthesizer_to_program_start(void)
{
    for (int j = 0; j < SYNA_TRACKS; j++) {
        free(song.instr[j]);
        free(song.echo[j]);
    }
    memset(&song, 0, sizeof song);
    memset(voice, 0, sizeof voice);
    for (auto &rows : lastrig)
        rows.store(0);
    beat.store(0);
    counter = 0;
    for (float *table : waves.aalto)
        free(table);
    memset(&waves, 0, sizeof waves);
    memset(notei, 0, sizeof notei);
    memcpy(piisi, piisi_as_built.data(), piisi_as_built.size());
}

// The timeline as run_fx first finds it: no clock stamped, no text lists, no title shown.
void timeline_to_program_start(void)
{
    tl = timeline{};
    show_ticks_hold(0);
}

class fresh_show : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        drop_gl_context();  // its display lists and state go with it
        synthesizer_to_program_start();
        musasynk_settle();  // the note counts are back at 0: as at program start
        timeline_to_program_start();
        tavio_srand(1);  // the random sequence as the program finds it
    }
};

// Registered before main runs, so it also holds for a single test picked with a filter.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new fresh_show);
    return true;
}();

}  // namespace
