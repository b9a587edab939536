// Model dumps: the bytes written, the fixed-point scale, list order through a dump, and the reader's refusals.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "model_fixture.h"
#include "models/dump.h"

// Dumps of the two figures, built into the test binary, with their lengths in bytes.
extern unsigned char walkerdata[], serfdata[];
extern const unsigned walkerdata_size, serfdata_size;

namespace {

// Material text for import_text that defines the single material "red". The dump writes d before
// ns, in the opposite order from this file.
const char one_red[] = "newmtl red\nKa 0 0 0\nKd 1 0 0\nKs 1 1 1\nNs 100\nd 1\n";

// Writes the scene to a temporary file and returns that file's bytes. When writing fails it
// records the failure and still reads whatever is at the path.
std::vector<unsigned char> dump_bytes(const scene &s, const char *name)
{
    std::string path = temp_path(name);
    EXPECT_EQ(dump_scene(&s, path.c_str()), 0);
    return read_file(path);
}

// One list per group, in the order the linked lists hold them: objects first, then the groups
// inside each. Each face is coded from its first three zero-based vertex indices as 100 a + 10 b +
// c, so a face on vertices 0, 1, 3 reads as 13. This works only while every index is a single
// digit.
std::vector<std::vector<int>> face_lists(const scene &s)
{
    std::vector<std::vector<int>> out;
    for (const object *o = s.objects; o; o = o->next)
        for (const group *g = o->groups; g; g = g->next) {
            std::vector<int> ids;
            for (const face *f = g->faces; f; f = f->next)
                ids.push_back(f->vi[0] * 100 + f->vi[1] * 10 + f->vi[2]);
            out.push_back(ids);
        }
    return out;
}

}  // namespace

TEST(Dump, SmallSceneByteForByte)
{
    scene s = {};
    ASSERT_EQ(import_text(&s, "v 1.5 -2 0.25\nv 0 0 1\nv 1 0 0\nvn 0 1 0\nmtllib x\no box\n"
                              "g box_red\nusemtl red\nf 1//1 2//1 3//1\n", one_red), 0);
    // The layout is: a u16 scale, then a u32 vertex count and int16 x y z values, then the normals
    // the same way. A material is 'm', its name, then four-float ambient, diffuse and specular
    // values, d and ns. An object is 'o' with its name; a group is 'g' with its name and material
    // name, then a u16 face count. Each face is a corner count byte followed by u16 vertex indices
    // and u16 normal indices. 'q' ends the dump, and every value is little-endian. The normal (0,
    // 1, 0) is stored as 10922 on y, on the same scale as the vertices.
    const std::vector<unsigned char> expect = {
        0xAA, 0x2A,              // scale 10922 = trunc(32767 / (2 + 1))
        3, 0, 0, 0,              // vertices, each x y z
        0xFF, 0x3F, 0xAC, 0xAA, 0xAA, 0x0A,  // 16383, -21844, 2730 (2730.5 truncated)
        0, 0, 0, 0, 0xAA, 0x2A,
        0xAA, 0x2A, 0, 0, 0, 0,
        1, 0, 0, 0,              // normals
        0, 0, 0xAA, 0x2A, 0, 0,
        'm', 'r', 'e', 'd', 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // ambient 0 0 0
        0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,                    // diffuse 1 0 0
        0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F,        // specular 1 1 1
        0, 0, 0x80, 0x3F,        // d 1
        0, 0, 0xC8, 0x42,        // ns 100
        'o', 'b', 'o', 'x', 0,
        'g', 'b', 'o', 'x', '_', 'r', 'e', 'd', 0, 'r', 'e', 'd', 0,
        1, 0,                    // one face
        3, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        'q',
    };
    EXPECT_EQ(dump_bytes(s, "small.dump"), expect);
    delete_scene(&s);
}

// The scale is trunc(32767 / (m + 1)), where m is the largest absolute coordinate: 32766 gives 1,
// 0.5 gives 32767 / 1.5 = 21844.67, stored as 21844, and an all-zero scene gives 32767. Each
// coordinate is stored as its product with the scale, truncated toward zero, and read back as that
// value divided by the scale.
TEST(Dump, ScaleAndTruncationTowardZero)
{
    const struct {
        const char *obj;
        unsigned scale;
        std::vector<int> stored;  // the three coordinates of the first vertex
        float decoded_y;
    } cases[] = {
        {"v 32766 -5.7 0\n", 1, {32766, -5, 0}, -5.0f},
        {"v -32766 5.7 0\n", 1, {-32766, 5, 0}, 5.0f},
        {"v 0.5 -0.5 0.25\n", 21844, {10922, -10922, 5461}, -0.5f},
        {"v 0 0 0\n", 32767, {0, 0, 0}, 0.0f},
        // The product is taken in single precision. 0.000091 * 10922 is 0.9939 and
        // -0.000183 * 10922 is -1.9987: truncated, not rounded or nudged to 1 and -2.
        {"v 2 0.000091 -0.000183\n", 10922, {21844, 0, -1}, 0.0f},
        // 0.047885 * 10922 is 522.99998 in double but 523 as a float product.
        {"v 2 0.047885 -0.058872\n", 10922, {21844, 523, -643}, 523 / 10922.0f},
    };
    for (const auto &c : cases) {
        scene s = {};
        ASSERT_EQ(import_text(&s, c.obj, ""), 0);
        auto b = dump_bytes(s, "scale.dump");
        ASSERT_GE(b.size(), 12u);
        // Bytes 0 and 1 hold the scale and bytes 2 to 5 the vertex count, so the first vertex's x
        // starts at byte 6.
        EXPECT_EQ(b[0] | b[1] << 8, (int)c.scale) << c.obj;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ((int16_t)(b[6 + 2 * k] | b[7 + 2 * k] << 8), c.stored[k]) << c.obj;
        scene back = {};
        ASSERT_EQ(get_dump(&back, b.data(), b.size()), 0);
        EXPECT_FLOAT_EQ(back.verts[1], c.decoded_y) << c.obj;
        delete_scene(&s);
        delete_scene(&back);
    }
}

// Every value a dump can decode to, k / scale as a float, is written back as k,
// although for some of them the single-precision product falls just short of k.
TEST(Dump, EveryDecodedStepDumpsToItsOwnStep)
{
    for (int scale : {1, 7, 100, 3596, 4111, 10922, 16383}) {
        // Computes the scale the dumper picks for a largest coordinate m, using the same formula
        // in double precision.
        auto scale_for = [](float m) { return (long)(32767.0 / ((double)m + 1)); };
        // Finds the largest step count whose largest coordinate, top / scale, still gives exactly
        // this scale. For scale 1 that is 32766, since 32767 / 32767 = 1.
        int top = 32766;
        while (scale_for((float)top / scale) != scale)
            top--;
        scene s = {};
        // 2 top + 1 vertices, whose coordinates run through every step from -top to top, so each
        // step k / scale occurs in each of the three thirds of the array.
        s.nverts = 2 * top + 1;
        s.verts = (float *)malloc(sizeof(float) * 3 * s.nverts);
        s.normals = (float *)malloc(sizeof(float));
        for (int i = 0; i < 3 * s.nverts; i++)
            s.verts[i] = (float)(i % s.nverts - top) / (float)scale;
        auto first = dump_bytes(s, "steps1.dump");
        // A 6-byte header, 6 bytes per vertex, a 4-byte normal count of 0 and 'q': there are no
        // normals, materials or objects.
        ASSERT_EQ(first.size(), 6 + 6u * s.nverts + 4 + 1) << "scale " << scale;
        EXPECT_EQ(first[0] | first[1] << 8, scale);
        int wrong = 0;
        for (int i = 0; i < 3 * s.nverts; i++)
            wrong += (int16_t)(first[6 + 2 * i] | first[7 + 2 * i] << 8) != i % s.nverts - top;
        EXPECT_EQ(wrong, 0) << "scale " << scale;

        scene back = {};
        ASSERT_EQ(get_dump(&back, first.data(), first.size()), 0);
        // Reading the dump back and dumping it again must reproduce the same bytes, so decoding k
        // / scale and scaling it again must land on k and not on k - 1.
        EXPECT_TRUE(dump_bytes(back, "steps2.dump") == first) << "scale " << scale;
        delete_scene(&s);
        delete_scene(&back);
    }
}

// The embedded figures: read and dumped, their coordinates come back byte for
// byte; read and dumped twice (lists reversed twice), the whole dump does.
TEST(Dump, EmbeddedFiguresDumpBackToTheirOwnBytes)
{
    const struct {
        const char *name;
        const unsigned char *data;
        unsigned size;
    } figures[] = {{"walker", walkerdata, walkerdata_size}, {"serf", serfdata, serfdata_size}};
    for (const auto &f : figures) {
        // A copy of the embedded bytes, so that they can be compared with std::equal and
        // EXPECT_EQ.
        std::vector<unsigned char> embedded(f.data, f.data + f.size);
        scene once = {};
        ASSERT_EQ(get_dump(&once, f.data, f.size), 0) << f.name;
        auto first = dump_bytes(once, "figure1.dump");
        // 2 bytes of scale and two 4-byte counts, plus 6 bytes per vertex and per normal. After
        // one pass only this prefix matches, because reading reverses the lists, and the records
        // after it come out in another order.
        const size_t coordinates = 10 + 6 * (size_t)(once.nverts + once.nnormals);
        ASSERT_EQ(first.size(), embedded.size()) << f.name;
        EXPECT_TRUE(std::equal(first.begin(), first.begin() + coordinates, embedded.begin())) << f.name;

        scene twice = {};
        ASSERT_EQ(get_dump(&twice, first.data(), first.size()), 0) << f.name;
        // After the second pass the lists have been reversed twice and are back in their first
        // order, so the whole dump matches.
        EXPECT_EQ(dump_bytes(twice, "figure2.dump"), embedded) << f.name;
        delete_scene(&once);
        delete_scene(&twice);
    }
}

TEST(Dump, EmptySceneAndRefusedScenes)
{
    scene s = {};
    ASSERT_EQ(import_text(&s, "s off\n", ""), 0);  // a record, nothing to draw
    // With no coordinates the largest is 0, so the scale is 32767 / 1 = 0x7FFF, followed by two
    // zero counts and 'q'.
    const std::vector<unsigned char> empty = {0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 'q'};
    EXPECT_EQ(dump_bytes(s, "empty.dump"), empty);
    delete_scene(&s);

    // Out of the format's range: refused, and no file is left behind.
    std::string path = temp_path("refused.dump");
    // Removes any file left by an earlier run, so the fopen checks below see only what dump_scene
    // leaves.
    remove(path.c_str());
    EXPECT_EQ(dump_scene(nullptr, path.c_str()), -1);
    // 40000 is beyond 32766, the largest coordinate that a scale of at least 1 can hold.
    ASSERT_EQ(import_text(&s, "v 40000 0 0\n", ""), 0);
    load_error err = {};
    EXPECT_EQ(dump_scene(&s, path.c_str(), &err), -1);
    EXPECT_NE(strstr(err.what, "too large"), nullptr) << err.what;
    EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(dump_scene(&s, "/nonexistent-dir/x.dump"), -1);
    // A coordinate that is not a number has no fixed-point value.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        // Changes one coordinate in place, so each loop pass tests only that non-finite value.
        s.verts[1] = bad;
        EXPECT_EQ(dump_scene(&s, path.c_str(), &err), -1) << bad;
        EXPECT_NE(strstr(err.what, "not a finite number"), nullptr) << err.what;
        EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr);
    }
    delete_scene(&s);

    // A face of 256 corners does not fit its count byte.
    std::string big = "v 0 0 0\nv 1 0 0\nvn 0 0 1\nmtllib m\no a\ng a\nusemtl red\nf";
    // 256 corners, alternating vertices 1 and 2: one more than the count byte can hold.
    for (int k = 0; k < 256; k++)
        big += k % 2 ? " 2//1" : " 1//1";
    ASSERT_EQ(import_text(&s, big + "\n", "newmtl red\n"), 0);
    EXPECT_EQ(dump_scene(&s, path.c_str(), &err), -1);
    EXPECT_NE(strstr(err.what, "256 corners"), nullptr) << err.what;
    EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr);
    delete_scene(&s);
}

// Import builds every list in reverse of file order, and reading a dump reverses them again, so
// objects, groups and faces come back in file order after one dump and in import order after two.
TEST(Dump, EveryListComesBackReversedAndTwiceRestoresTheBytes)
{
    scene s = {};
    ASSERT_EQ(import_text(&s,
                          "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0.3 0.7 0.1\nvn 0 0 1\nmtllib x\n"
                          "o first\ng first_red\nusemtl red\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"
                          "g first_white\nusemtl white\nf 2//1 3//1 4//1\n"
                          "o second\ng second_red\nusemtl red\nf 1//1 2//1 4//1\n",
                          fixture_mtl()),
              0);
    auto first = dump_bytes(s, "order1.dump");
    scene once = {};
    ASSERT_EQ(get_dump(&once, first.data(), first.size()), 0);
    // The imported scene holds the objects in reverse; a single dump and read restores file order.
    EXPECT_EQ(object_names(s), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(object_names(once), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(material_names(once), (std::vector<std::string>{"red", "white"}));
    // Imported: the second object's one group first, then first_white, then first_red, whose faces
    // 12 and 23 are reversed to 23, 12.
    EXPECT_EQ(face_lists(s), (std::vector<std::vector<int>>{{13}, {123}, {23, 12}}));
    EXPECT_EQ(face_lists(once), (std::vector<std::vector<int>>{{12, 23}, {123}, {13}}));

    auto second = dump_bytes(once, "order2.dump");
    scene twice = {};
    ASSERT_EQ(get_dump(&twice, second.data(), second.size()), 0);
    EXPECT_EQ(face_lists(twice), face_lists(s));
    // The third dump comes from lists reversed twice relative to the first, which puts them back
    // in the same order, so the bytes are the same.
    EXPECT_EQ(dump_bytes(twice, "order3.dump"), first);
    delete_scene(&s);
    delete_scene(&once);
    delete_scene(&twice);
}

TEST(Dump, StrayBytesArePassedOverAndTheFirstOfTwoMaterialsWins)
{
    bytes b;
    // Two records both named red, with stray bytes 'x' and 0xff around them, then an object with
    // one group using red; the 'm' after 'q' must not be read.
    b.coordinates().material("red", 0.25f).u8('x').material("red", 0.75f).u8(0xff);
    b.u8('o').str("box").triangle_group("box_red", "red").u8('q').u8('m');  // nothing after q is read
    scene s = {};
    ASSERT_EQ(get_dump(&s, b.b.data(), b.b.size()), 0);
    ASSERT_NE(s.objects, nullptr);
    // The group takes the first red, with ambient 0.25, and alpha 1. Both records stay in the
    // material list, so two names are counted.
    EXPECT_EQ(s.objects->groups->material->ambient[0], 0.25f);
    EXPECT_EQ(s.objects->groups->material->ambient[3], 1.0f);
    EXPECT_EQ(material_names(s).size(), 2u);
    delete_scene(&s);
}

TEST(Dump, ReaderRefusesBrokenDataAndLeavesTheSceneAlone)
{
    // A well-formed dump without its closing 'q'; each case below adds to it what makes it wrong.
    auto valid = [] {
        bytes b;
        b.coordinates().material("red").u8('o').str("box").triangle_group("box_red", "red");
        return b;
    };
    auto nine_lights = valid();
    for (int i = 0; i < 9; i++)
        nine_lights.u8('o').str("point").triangle_group("g", "red");
    auto bad_vertex = valid();
    // A triangle with vertex indices 0, 3, 1. Valid indices run from 0 to 2 here, matching the 3
    // vertices that load_dump gives for coordinates() below.
    bad_vertex.u8('g').str("g").str("red").u16(1).u8(3).u16(0).u16(3).u16(1).u16(0).u16(0).u16(0);
    auto bad_normal = valid();
    // A triangle whose third normal index is 9.
    bad_normal.u8('g').str("g").str("red").u16(1).u8(3).u16(0).u16(1).u16(2).u16(0).u16(9).u16(0);
    auto two_corners = valid();
    // A face whose count byte is 2.
    two_corners.u8('g').str("g").str("red").u16(1).u8(2).u16(0).u16(1).u16(0).u16(1);
    const struct {
        const char *what;
        bytes data;
        long offset;
        const char *message;
    } cases[] = {
        {"no end record", valid(), 128, "end record"},
        {"unknown material", valid().triangle_group("g", "blue").u8('q'), 131, "blue"},
        {"group before object", bytes().coordinates().material("red").triangle_group("g", "red").u8('q'),
         95, "before any object"},
        {"vertex index", bad_vertex.u8('q'), 140, "vertex index"},
        {"normal index", bad_normal.u8('q'), 146, "normal index"},
        {"face of two corners", two_corners.u8('q'), 137, "three corners"},
        {"nine lights", nine_lights.u8('q'), 360, "eight"},
        {"pivot without marker", valid().u8('o').str("pivot_arm").u8('q'), 128, "marker"},
        {"light without geometry", valid().u8('o').str("point1").u8('g').str("g").str("red").u16(0).u8('q'),
         128, "light"},
        {"scale 0", bytes().u16(0).u32(0).u32(0).u8('q'), 0, "scale"},
        {"vertex count past the end", bytes().u16(1).u32(0x10000000).u8('q'), 2, "vertex count"},
        {"name without its NUL", bytes().coordinates().u8('o').u8('a'), 47, "name"},
    };
    // On each refusal get_dump returns -1, leaves the sentinel scene as it was (nverts stays -77),
    // and reports in err the byte offset of the problem and a message containing the expected
    // fragment.
    for (const auto &c : cases) {
        scene s = sentinel_scene();
        load_error err = {};
        EXPECT_EQ(get_dump(&s, c.data.b.data(), c.data.b.size(), &err), -1) << c.what;
        EXPECT_EQ(s.nverts, -77) << c.what;
        EXPECT_EQ(err.where, c.offset) << c.what << ": " << err.what;
        EXPECT_NE(strstr(err.what, c.message), nullptr) << c.what << ": " << err.what;
    }

    // Every cut of a whole dump is refused.
    auto whole = valid().u8('q').b;
    // Every prefix shorter than the whole dump, the empty one included, must be refused and must
    // leave the scene as it was.
    for (size_t n = 0; n < whole.size(); n++) {
        scene s = sentinel_scene();
        EXPECT_EQ(get_dump(&s, whole.data(), n), -1) << n << " bytes";
        EXPECT_EQ(s.nverts, -77);
    }
    scene s = {};
    // The full length is accepted, so the cuts above fail only because bytes are missing.
    EXPECT_EQ(get_dump(&s, whole.data(), whole.size()), 0);
    delete_scene(&s);
}

TEST(Dump, LoadDumpReadsAFileAndReportsAMissingOne)
{
    scene s = sentinel_scene();
    load_error err = {};
    // A file that cannot be opened gives -1 and leaves the scene as it was.
    EXPECT_EQ(load_dump(&s, "/nonexistent/model.dump", &err), -1);
    EXPECT_EQ(s.nverts, -77);
    auto b = bytes().coordinates().material("red").u8('o').str("box").triangle_group("g", "red").u8('q').b;
    std::string path = temp_path("file.dump");
    // Writes the builder's bytes to a real file, so load_dump reads them from disk and not from
    // memory.
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    ASSERT_EQ(load_dump(&s, path.c_str()), 0);
    EXPECT_EQ(s.nverts, 3);
    EXPECT_FLOAT_EQ(s.verts[4], 0.4f);  // 40 / scale 100
    delete_scene(&s);
}
