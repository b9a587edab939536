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

// Blender's exporter gives a material its full colour as ambient (Ka 1 1 1) and an
// exponent beyond OpenGL's 128; the picture must still tell the faces apart, and the
// camera, 15 degrees above, must see the top of a box.
TEST(ModelPicture, BlenderStyleCubeShowsItsTopAndThreeShadesOfFace)
{
    need_gl_context(W, H);
    const char *obj =
        "mtllib cube.mtl\no Cube\n"
        "v 1 1 -1\nv 1 -1 -1\nv 1 1 1\nv 1 -1 1\nv -1 1 -1\nv -1 -1 -1\nv -1 1 1\nv -1 -1 1\n"
        "vn 0 1 0\nvn 0 0 1\nvn -1 0 0\nvn 0 -1 0\nvn 1 0 0\nvn 0 0 -1\n"
        "usemtl Material\n"
        "f 1//1 5//1 7//1 3//1\nf 4//2 3//2 7//2 8//2\nf 8//3 7//3 5//3 6//3\n"
        "f 6//4 2//4 4//4 8//4\nf 2//5 1//5 3//5 4//5\nf 6//6 5//6 1//6 2//6\n";
    const char *mtl = "newmtl Material\nNs 250.000000\nKa 1.000000 1.000000 1.000000\n"
                      "Kd 0.800000 0.800000 0.800000\nKs 0.500000 0.500000 0.500000\n"
                      "Ke 0.000000 0.000000 0.000000\nNi 1.450000\nd 1.000000\nillum 2\n";
    scene s = {};
    ASSERT_EQ(import_text(&s, obj, mtl), 0);
    // Turned by 30 degrees: the top, the front (+z, turned to the right) and the left
    // side (-x) face the camera. Points well inside each face, as fractions of the
    // picture from its top left corner.
    ASSERT_EQ(draw_model_picture(&s, W, H, 30), 0);
    const struct {
        const char *face;
        float x, y;
    } faces[] = {{"top", 0.55f, 0.20f}, {"front", 0.65f, 0.62f}, {"left side", 0.31f, 0.52f}};
    int grey[3];
    for (int i = 0; i < 3; i++) {
        unsigned char pixel[3];
        glReadPixels((int)(faces[i].x * W), (int)((1 - faces[i].y) * H), 1, 1, GL_RGB,
                     GL_UNSIGNED_BYTE, pixel);
        grey[i] = pixel[0];
        EXPECT_GT(grey[i], 20) << "the " << faces[i].face << " is not drawn there";
        EXPECT_LT(grey[i], 250) << "the " << faces[i].face << " is washed out white";
    }
    for (int i = 0; i < 3; i++)
        EXPECT_GE(abs(grey[i] - grey[(i + 1) % 3]), 8)
            << "the " << faces[i].face << " and the " << faces[(i + 1) % 3].face
            << " have the same shade, " << grey[i] << " and " << grey[(i + 1) % 3];
    delete_scene(&s);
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
