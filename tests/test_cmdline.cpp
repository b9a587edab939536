// The show's command line, as tables of argument vectors: what they give, the sizes
// refused, and the rehearsal options.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "shell/cmdline.h"

namespace {

struct cmdline_case {
    std::vector<std::string> argv;  // argv[0] is the program's name
    int width, height, fullscreen, fsaa;
};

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
};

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

std::string label_of(const std::vector<std::string> &args)
{
    std::string label;
    for (auto &a : args)
        label += "'" + a + "' ";
    return label;
}

cmdline parse(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return parse_cmdline((int)args.size(), argv.data());
}

}  // namespace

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
}

TEST(Cmdline, AntialiasingRequestLeavesAUserValueAlone)
{
    unsetenv("__GL_FSAA_MODE");
    request_fsaa(parse({"tavio", "-a"}));
    EXPECT_EQ(getenv("__GL_FSAA_MODE"), nullptr);

    request_fsaa(parse({"tavio"}));
    ASSERT_NE(getenv("__GL_FSAA_MODE"), nullptr);
    EXPECT_STREQ(getenv("__GL_FSAA_MODE"), "4");

    setenv("__GL_FSAA_MODE", "0", 1);
    request_fsaa(parse({"tavio"}));
    EXPECT_STREQ(getenv("__GL_FSAA_MODE"), "0");
    unsetenv("__GL_FSAA_MODE");
}

TEST(Cmdline, SizesOutsideZeroTo16384AreRefusedWithTheSizeNamed)
{
    for (const auto &c : size_cases) {
        std::string label = label_of(c.argv);
        cmdline cl = parse(c.argv);
        const char *why = cmdline_size_problem(cl);
        EXPECT_EQ(why != nullptr, c.refused) << label << (why ? why : "");
        if (why) {
            std::string size = std::to_string(cl.width) + "x" + std::to_string(cl.height);
            EXPECT_NE(std::string(why).find(size), std::string::npos) << why;
            EXPECT_EQ(std::string(why).find('\n'), std::string::npos) << why;
        }
    }
}

TEST(Cmdline, NumbersBeyondIntSaturate)
{
    EXPECT_EQ(parse({"tavio", "99999999999999999999", "480"}).width, 2147483647);
    EXPECT_EQ(parse({"tavio", "640", "-99999999999999999999"}).height, -2147483647 - 1);
}

namespace {

struct rehearsal_case {
    std::vector<std::string> argv;
    double from, to;
    int loop;
    const char *song;   // expected --song, or null
    const char *error;  // a part of the expected message, or null when accepted
    int width, height;  // the size: options with values never count as one
};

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
};

}  // namespace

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
