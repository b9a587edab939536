// Model pictures: the walker and an exported house drawn as the model tool draws them, against stored references.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl_context.h"
#include "model_fixture.h"
#include "models/dump.h"
#include "models/picture.h"
#include "offline/png.h"

namespace {

const int W = 256, H = 192;

// Compares the frame with tests/reference/NAME.png: a pixel differs when a channel
// differs by more than 40, and up to 20 such pixels (edge rounding) pass. After an
// intended change of a picture, re-record with
//   TAVIO_RECORD=1 build/tests/tavio_tests --gtest_filter='ModelPicture.*'
void expect_reference(const char *name)
{
    std::string reference = std::string(TAVIO_SOURCE_DIR) + "/tests/reference/" + name + ".png";
    std::vector<unsigned char> actual(W * H * 3);
    offscreen_read_rgb(W, H, actual.data());
    const char *record = getenv("TAVIO_RECORD");
    if (record && strcmp(record, "1") == 0) {
        ASSERT_EQ(png_write(reference.c_str(), W, H, actual.data()), 0) << reference;
        return;
    }
    int rw = 0, rh = 0;
    std::vector<unsigned char> want;
    ASSERT_EQ(png_read(reference.c_str(), &rw, &rh, want), 0) << "cannot read " << reference;
    ASSERT_EQ(rw, W);
    ASSERT_EQ(rh, H);
    int over = 0;
    for (int i = 0; i < W * H; i++) {
        int d = 0;
        for (int c = 0; c < 3; c++)
            d = std::max(d, abs(actual[i * 3 + c] - want[i * 3 + c]));
        over += d > 40;
    }
    if (over > 20) {
        std::string dir = std::string(TAVIO_BINARY_DIR) + "/test-output";
        mkdir(dir.c_str(), 0755);
        std::string out = dir + "/" + name + ".png";
        png_write(out.c_str(), W, H, actual.data());
        ADD_FAILURE() << over << " pixels differ from " << reference << "; this frame: " << out;
    }
}

}  // namespace

TEST(ModelPicture, WalkerUnderItsOwnLightsAndHouseUnderTheSerfsLight)
{
    need_gl_context(W, H);
    const struct {
        const char *reference;
        std::string model;
        float turn;
    } cases[] = {
        {"model_walker", std::string(TAVIO_BINARY_DIR) + "/models/walker.dump", 0},
        {"model_house", std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures/house.obj", 30},
    };
    for (const auto &c : cases) {
        scene s = {};
        load_error err = {};
        bool dump = c.model.size() > 5 && c.model.compare(c.model.size() - 5, 5, ".dump") == 0;
        ASSERT_EQ(dump ? load_dump(&s, c.model.c_str(), &err) : load_scene(&s, c.model.c_str(), &err), 0)
            << c.model << ": " << err.what;
        ASSERT_EQ(draw_model_picture(&s, W, H, c.turn), 0) << c.model;
        expect_reference(c.reference);
        delete_scene(&s);
    }
}

TEST(ModelPicture, NothingToDrawIsRefusedAndLeavesTheFrameAlone)
{
    need_gl_context(W, H);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene s = {};
    // A light and a pivot only: no part has a face.
    ASSERT_EQ(import_text(&s, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                              "o point1\nf 1 2 3\no pivot_x\nf 1 2 3\nf 1 2 3 4\n", ""), 0);
    EXPECT_EQ(draw_model_picture(&s, W, H, 0), -1);
    unsigned char pixel[3];
    glReadPixels(W / 2, H / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
    delete_scene(&s);
    glClearColor(0, 0, 0, 0);
}
