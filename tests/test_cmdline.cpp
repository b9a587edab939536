// The show's command line, as tables of argument vectors: what they give, the warnings
// for words it does not use, the sizes refused, and the rehearsal options.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "shell/cmdline.h"

namespace {

// One row of the table: the argument vector and the width, height, fullscreen and fsaa that
// parse_cmdline must give for it; every row is also checked not to ask for help.
struct cmdline_case {
    std::vector<std::string> argv;  // argv[0] is the program's name
    int width, height, fullscreen, fsaa;
};

// Without arguments the show is 1024 x 768, full screen, with antialiasing. Each -w flips the
// screen mode, so two of them cancel out. A program name ending in 'w' starts windowed, and -w
// then flips it back. When there are at least two arguments after the name, the last two are
// always read as width and height, as atoi reads them, even when they are options or words, so
// "800 600 -a" gives 600 x 0 and still turns antialiasing off. A single trailing number is
// ignored.
const cmdline_case cases[] = {
    {{"tavio"}, 1024, 768, 1, 1},
    {{"tavio", "-w"}, 1024, 768, 0, 1},
    {{"tavio", "-w", "-w"}, 1024, 768, 1, 1},
    {{"taviow"}, 1024, 768, 0, 1},
    {{"/usr/bin/taviow", "-w"}, 1024, 768, 1, 1},
    {{"tavio", "-w", "800", "600"}, 800, 600, 0, 1},
    {{"tavio", "800", "600"}, 800, 600, 1, 1},
    {{"tavio", "800"}, 1024, 768, 1, 1},
    {{"tavio", "800", "600", "-a"}, 600, 0, 1, 0},  // the last two arguments, whatever they are
    {{"tavio", "-a"}, 1024, 768, 1, 0},
    {{"tavio", "-wx"}, 1024, 768, 1, 1},            // not options, and not counted:
    {{"tavio", "-W", "-aa"}, 0, 0, 1, 1},           // so the last two read as a size
    {{"tavio", "-a", "-w", "640", "480"}, 640, 480, 0, 0},
    {{"tavio", "wide", "tall"}, 0, 0, 1, 1},
    {{""}, 1024, 768, 1, 1},
    {{"tavio", "--form", "20"}, 0, 20, 1, 1},       // the rule holds for mistyped words too,
    {{"tavio", "-w", "--form", "20"}, 0, 20, 0, 1},  // with a warning (below)
    {{"tavio", "-w", "640x480"}, 1024, 768, 0, 1},
    {{"tavio", "800", "600", "-w"}, 600, 0, 0, 1},
};

// The argument vector, and whether cmdline_size_problem must refuse the size that parsing it
// gives.
struct size_case {
    std::vector<std::string> argv;
    bool refused;
};

// Window sizes the show refuses before it opens anything, and those it asks for.
const size_case size_cases[] = {
    {{"tavio"}, false},
    {{"tavio", "1", "1"}, false},
    {{"tavio", "16384", "16384"}, false},
    {{"tavio", "-w", "640x", "480abc"}, false},  // digits up to anything else, as atoi reads them
    {{"tavio", "0", "480"}, false},  // 0 goes to SDL, which takes the desktop's size
    {{"tavio", "640", "0"}, false},
    {{"tavio", "-640", "480"}, true},
    {{"tavio", "640", "-480"}, true},
    {{"tavio", "16385", "480"}, true},
    {{"tavio", "640", "16385"}, true},
    {{"tavio", "99999999999999999999", "480"}, true},   // beyond int: no overflow, refused
    {{"tavio", "640", "-99999999999999999999"}, true},
    {{"tavio", "800", "600", "-a"}, false},  // the last two arguments: 600 x 0
    {{"tavio", "-W", "-aa"}, false},
    {{"tavio", "wide", "tall"}, false},
};

// Quotes each argument and adds a space after it, so a failing expectation names its row
// unambiguously, empty words included.
std::string label_of(const std::vector<std::string> &args)
{
    std::string label;
    for (auto &a : args)
        label += "'" + a + "' ";
    return label;
}

// Builds a char * vector over the strings, ending in a null entry the way main's argv does, and
// passes the count without that null entry.
cmdline parse(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return parse_cmdline((int)args.size(), argv.data());
}

}  // namespace

// Each table row must match in all four fields and must not ask for help; the help options are
// checked separately below.
TEST(Cmdline, TableOfArgumentVectors)
{
    for (const auto &c : cases) {
        std::string label = label_of(c.argv);
        cmdline cl = parse(c.argv);
        EXPECT_EQ(cl.width, c.width) << label;
        EXPECT_EQ(cl.height, c.height) << label;
        EXPECT_EQ(cl.fullscreen, c.fullscreen) << label;
        EXPECT_EQ(cl.fsaa, c.fsaa) << label;
        EXPECT_EQ(cl.help, 0) << label;
    }
    EXPECT_EQ(parse({"tavio", "--help"}).help, 1);
    EXPECT_EQ(parse({"tavio", "-h"}).help, 1);
    // Help is found anywhere among the arguments, even after another option and ahead of a window
    // size.
    EXPECT_EQ(parse({"tavio", "-w", "-h", "640", "480"}).help, 1);
}

namespace {

// An argument vector and the warnings it must give; an empty list means it must give none at all.
struct warning_case {
    std::vector<std::string> argv;
    std::vector<std::string> warnings;  // a part of each expected warning, in order
};

// Words the show does not use, and size words that are not numbers, are named; the
// arguments still read as the table above has them.
const warning_case warning_cases[] = {
    {{"tavio"}, {}},
    {{"tavio", "-w", "-a", "--from", "8", "--to=9", "--loop", "--song=s.txt", "640", "480"}, {}},
    {{"tavio", "--form", "20"}, {"the width '--form' is not a number (did you mean --from?)"}},
    {{"tavio", "-w", "--form", "20"}, {"the width '--form' is not a number (did you mean --from?)"}},
    {{"tavio", "--form", "20", "640", "480"},
     {"'--form' is not an option (did you mean --from?); ignored", "'20' is not an option"}},
    {{"tavio", "-w", "640x480"}, {"'640x480' is not an option; ignored (a window size is two "
                                  "arguments at the end: 640 480)"}},
    {{"tavio", "800"}, {"'800' is not an option; ignored (a window size is two arguments"}},
    {{"tavio", "800", "600", "-a"},
     {"'800' is not an option", "'-a' is an option, but as one of the last two arguments it "
                                "is also the window's height, 0 (the desktop's)"}},
    {{"tavio", "-w", "640x", "480abc"},
     {"the width '640x' is not a number; it reads as 640",
      "the height '480abc' is not a number; it reads as 480"}},
    {{"tavio", "wide", "tall"},
     {"the width 'wide' is not a number; it reads as 0 (the desktop's)", "the height 'tall'"}},
    {{"tavio", "-W", "--lop", "-x"},
     {"'-W' is not an option (did you mean -w?)", "the width '--lop' is not a number (did you "
                                                  "mean --loop?)", "the height '-x' is not"}},
    {{"tavio", "--From=20", "--vesion", "640", "480"},
     {"'--From=20' is not an option (did you mean --from?)", "(did you mean --version?)"}},
    {{"tavio", "-w", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "1", "2"},
     {"'a'", "'b'", "'c'", "'d'", "'e'", "'f'", "'g'", "'h'"}},  // 8 kept, 2 left out
};

}  // namespace

// For every row there must be no error, exactly the expected number of warnings, each containing
// its fragment in the same order, and no warning may span two lines.
TEST(Cmdline, WordsNotUsedAndSizesNotNumbersAreNamed)
{
    for (const auto &c : warning_cases) {
        std::string label = label_of(c.argv);
        cmdline cl = parse(c.argv);
        EXPECT_EQ(cl.error, nullptr) << label << cl.error;
        // ASSERT, not EXPECT: when the count differs, the loop below would compare against the
        // wrong fragments, so the row stops here and prints the first warning for context.
        ASSERT_EQ(cl.warning_count, (int)c.warnings.size()) << label
            << (cl.warning_count ? cl.warnings[0] : "");
        for (int i = 0; i < cl.warning_count; i++) {
            EXPECT_NE(std::string(cl.warnings[i]).find(c.warnings[i]), std::string::npos)
                << label << "warning " << i << ": " << cl.warnings[i];
            EXPECT_EQ(std::string(cl.warnings[i]).find('\n'), std::string::npos) << cl.warnings[i];
        }
    }
    // Ten unused words, a to j, come before the size 1 2; eight warnings are kept and the other 10
    // - 8 = 2 are only counted.
    EXPECT_EQ(parse({"tavio", "-w", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "1", "2"})
                  .warnings_left_out, 2);
    // A word too long for a line is cut short, and the line still ends.
    cmdline cl = parse({"tavio", "-w", std::string(5000, 'x')});
    // The 5000-letter word is the only argument after -w, so it gives exactly one warning.
    ASSERT_EQ(cl.warning_count, 1);
    // Less than CMDLINE_WARNING_BYTES, so the warning ends inside its buffer; "; ignored" still
    // has to appear, so the word is cut short and the end of the sentence stays.
    EXPECT_LT(strlen(cl.warnings[0]), (size_t)CMDLINE_WARNING_BYTES);
    EXPECT_NE(std::string(cl.warnings[0]).find("; ignored"), std::string::npos) << cl.warnings[0];
}

// Near enough means the same letters give or take case and dashes, or one letter swapped, missing
// or extra, with any "=value" left out. A two-letter option may differ only in case and dashes,
// and a word of only dashes, an empty word or a long run of extra letters has no nearest option.
TEST(Cmdline, NearestOptionOfAMistypedWord)
{
    const struct {
        const char *word, *nearest;  // null: none is near enough
    } cases[] = {
        {"--form", "--from"}, {"--fro", "--from"}, {"from", "--from"}, {"-from", "--from"},
        {"--form=20", "--from"}, {"--FROM", "--from"}, {"--sogn", "--song"},
        {"--tp", nullptr}, {"--ot", nullptr},  // two letters: only case and dashes may differ
        {"--TO", "--to"}, {"-W", "-w"}, {"w", "-w"}, {"--a", "-a"}, {"-H", "-h"},
        {"--hlep", "--help"}, {"help", "--help"}, {"--verison", "--version"},
        {"--versn", "--version"}, {"--vrsn", nullptr}, {"-x", nullptr}, {"-wx", nullptr},
        {"--lopp", "--loop"}, {"--", nullptr}, {"", nullptr}, {"640x480", nullptr},
        {"--frommmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(nearest_option(c.word), c.nearest) << c.word;
}

// request_fsaa sets __GL_FSAA_MODE to "4" only when antialiasing is on and the variable is unset.
// The variable is cleared at the start and at the end, so the test does not depend on the
// environment it runs in and leaves nothing behind for later tests.
TEST(Cmdline, AntialiasingRequestLeavesAUserValueAlone)
{
    unsetenv("__GL_FSAA_MODE");
    request_fsaa(parse({"tavio", "-a"}));
    EXPECT_EQ(getenv("__GL_FSAA_MODE"), nullptr);

    request_fsaa(parse({"tavio"}));
    ASSERT_NE(getenv("__GL_FSAA_MODE"), nullptr);
    EXPECT_STREQ(getenv("__GL_FSAA_MODE"), "4");

    // A value that is already set, here "0", is left as it is, even though antialiasing is on.
    setenv("__GL_FSAA_MODE", "0", 1);
    request_fsaa(parse({"tavio"}));
    EXPECT_STREQ(getenv("__GL_FSAA_MODE"), "0");
    unsetenv("__GL_FSAA_MODE");
}

// A size is refused exactly when a side is below 0 or above 16384. The message must name the size
// as parsing gave it, as "WxH", and must fit on one line.
TEST(Cmdline, SizesOutsideZeroTo16384AreRefusedWithTheSizeNamed)
{
    for (const auto &c : size_cases) {
        std::string label = label_of(c.argv);
        cmdline cl = parse(c.argv);
        const char *why = cmdline_size_problem(cl);
        EXPECT_EQ(why != nullptr, c.refused) << label << (why ? why : "");
        if (why) {
            // Built from the parsed values, so for a number beyond int the message must name the
            // saturated value, for example 2147483647x480.
            std::string size = std::to_string(cl.width) + "x" + std::to_string(cl.height);
            EXPECT_NE(std::string(why).find(size), std::string::npos) << why;
            EXPECT_EQ(std::string(why).find('\n'), std::string::npos) << why;
        }
    }
}

// Too large a number reads as INT_MAX and too small a one as INT_MIN. INT_MIN is written as
// -2147483647 - 1 because the literal 2147483648 does not fit an int.
TEST(Cmdline, NumbersBeyondIntSaturate)
{
    EXPECT_EQ(parse({"tavio", "99999999999999999999", "480"}).width, 2147483647);
    EXPECT_EQ(parse({"tavio", "640", "-99999999999999999999"}).height, -2147483647 - 1);
}

namespace {

// from 0, to -1 and loop 0 are what a vector without those options gives; to -1 means no end was
// given.
struct rehearsal_case {
    std::vector<std::string> argv;
    double from, to;
    int loop;
    const char *song;   // expected --song, or null
    const char *error;  // a part of the expected message, or null when accepted
    int width, height;  // the size: options with values never count as one
};

// --from accepts 0 to 72 and --to accepts up to 73. The end must lie strictly after the start,
// whatever order the options come in. An option that takes a value uses the next word even when it
// looks like an option, and that word never counts toward the window size.
const rehearsal_case rehearsal_cases[] = {
    {{"tavio", "--from", "8"}, 8, -1, 0, nullptr, nullptr, 1024, 768},
    {{"tavio", "--from", "40.5", "--to", "44", "--loop"}, 40.5, 44, 1, nullptr, nullptr, 1024, 768},
    {{"tavio", "--to", "73"}, 0, 73, 0, nullptr, nullptr, 1024, 768},
    {{"tavio", "--song", "my.txt", "-w"}, 0, -1, 0, "my.txt", nullptr, 1024, 768},
    {{"tavio", "--from", "8", "640", "480"}, 8, -1, 0, nullptr, nullptr, 640, 480},
    {{"tavio", "-w", "--loop", "640", "480"}, 0, -1, 1, nullptr, nullptr, 640, 480},
    {{"tavio", "--song", "-w"}, 0, -1, 0, "-w", nullptr, 1024, 768},  // a value, not an option
    {{"tavio", "--from", "72"}, 72, -1, 0, nullptr, nullptr, 1024, 768},
    {{"tavio", "--from", "72.5"}, 0, -1, 0, nullptr, "--from needs", 1024, 768},
    {{"tavio", "--from", "-1"}, 0, -1, 0, nullptr, "--from needs", 1024, 768},
    {{"tavio", "--from", "8x"}, 0, -1, 0, nullptr, "'8x'", 1024, 768},
    {{"tavio", "--from", "nan"}, 0, -1, 0, nullptr, "--from needs", 1024, 768},
    {{"tavio", "--to", "74"}, 0, -1, 0, nullptr, "--to needs", 1024, 768},
    {{"tavio", "--from", "20", "--to", "20"}, 20, 20, 0, nullptr, "must lie after", 1024, 768},
    {{"tavio", "--from"}, 0, -1, 0, nullptr, "--from needs a value", 1024, 768},
    {{"tavio", "--song", ""}, 0, -1, 0, "", "--song needs a file name", 1024, 768},
    // Long options also take their value joined; such an option is one word.
    {{"tavio", "--from=20"}, 20, -1, 0, nullptr, nullptr, 1024, 768},
    {{"tavio", "--from=20", "--to=24.5", "--song=my.txt", "640", "480"}, 20, 24.5, 0, "my.txt",
     nullptr, 640, 480},
    {{"tavio", "--song=a=b.txt"}, 0, -1, 0, "a=b.txt", nullptr, 1024, 768},
    {{"tavio", "--from=80"}, 0, -1, 0, nullptr, "not '80'", 1024, 768},
    {{"tavio", "--from="}, 0, -1, 0, nullptr, "--from needs a song position", 1024, 768},
    {{"tavio", "--song="}, 0, -1, 0, "", "--song needs a file name", 1024, 768},
    {{"tavio", "--loop=yes"}, 0, -1, 0, nullptr, "--loop takes no value, not 'yes'", 1024, 768},
    {{"tavio", "--to=30", "--from", "40"}, 40, 30, 0, nullptr, "must lie after", 1024, 768},
};

}  // namespace

// A row that expects an error checks only that its fragment is in the message; the other fields in
// such a row are placeholders and are not compared.
TEST(Cmdline, RehearsalOptions)
{
    for (const auto &c : rehearsal_cases) {
        std::string label = label_of(c.argv);
        cmdline cl = parse(c.argv);
        if (c.error) {
            ASSERT_NE(cl.error, nullptr) << label;
            EXPECT_NE(std::string(cl.error).find(c.error), std::string::npos) << label << cl.error;
            continue;
        }
        EXPECT_EQ(cl.error, nullptr) << label << cl.error;
        EXPECT_EQ(cl.from, c.from) << label;
        EXPECT_EQ(cl.to, c.to) << label;
        EXPECT_EQ(cl.loop, c.loop) << label;
        EXPECT_STREQ(cl.song, c.song) << label;
        EXPECT_EQ(cl.width, c.width) << label;
        EXPECT_EQ(cl.height, c.height) << label;
    }
}

// Scaling is needed only in full screen when the requested size differs from the desktop's. A side
// of 0 means the desktop's side and so always matches it. When the desktop's size is unknown (0 x
// 0), the default 1024 x 768 keeps the scaling, while 0 x 0 does not need it.
TEST(Cmdline, ScalingBufferOnlyForFullScreenAtAnotherSize)
{
    const struct {
        std::vector<std::string> argv;
        int desktop_w, desktop_h;  // 0: unknown
        int needed;
    } cases[] = {
        {{"tavio", "-w"}, 1024, 768, 0},
        {{"tavio", "-w", "640", "480"}, 1024, 768, 0},
        {{"tavio"}, 1024, 768, 0},
        {{"tavio"}, 1920, 1080, 1},
        {{"tavio", "1920", "1080"}, 1920, 1080, 0},
        {{"tavio", "1920", "1000"}, 1920, 1080, 1},
        {{"tavio", "0", "0"}, 0, 0, 0},  // the desktop's size, whatever it is
        {{"tavio", "1920", "0"}, 1920, 1080, 0},
        {{"tavio"}, 0, 0, 1},  // unknown desktop: keep the scaling
    };
    for (const auto &c : cases)
        EXPECT_EQ(gl_scaling_needed(parse(c.argv), c.desktop_w, c.desktop_h), c.needed)
            << label_of(c.argv) << "on " << c.desktop_w << "x" << c.desktop_h;
}
