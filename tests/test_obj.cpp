// OBJ and MTL import: the subset read, its corner fields and materials, its refusals, and export back to text.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "model_fixture.h"
#include "models/dump.h"
#include "models/obj.h"

namespace {

// Folder of the fixture files; tests join it with a file name, so the OBJ text and its library are
// read from their place in the source tree.
const std::string fixture_dir = std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures";

// Builds a valid one-triangle OBJ: three vertices, one normal, an mtllib line, an object NAME
// holding the group NAME_red with material red, and one face. Every line ends with eol. The second
// line is empty and the next two start with blanks or a tab, so each import of it also checks that
// empty and indented lines are read. As the first test shows, the name "pointy" makes the object a
// light.
std::string one_triangle(const char *eol, const char *name = "box")
{
    std::string t = std::string("v 0 0 0") + eol + eol + "  v 1 0 0" + eol + "\tv 0 1 0" + eol +
                    "vn 0 0 1" + eol + "mtllib any.mtl" + eol + "o " + name + eol + "g " + name +
                    "_red" + eol + "usemtl red" + eol + "f 1//1 2//1 3//1" + eol;
    return t;
}

// Opens in binary mode, so \r line ends and NUL bytes reach the file exactly as given.
void write_text(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The notes an import writes, caught in memory.
struct notes_catcher {
    // Members are set up in declaration order, so text and size exist before open_memstream is
    // handed their addresses.
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    // Closing the stream is what fixes text and size, so done() is called once, after the import
    // has written its last note, and before any assertion that could end the test early.
    std::string done()
    {
        fclose(f);
        std::string s(text, size);
        free(text);
        return s;
    }
};

// Objects in list order as NAME[GROUP:MATERIAL*FACES ...], one group list per object.
std::string layout(const scene &s)
{
    std::string out;
    for (const object *o = s.objects; o; o = o->next) {
        // The blank goes only between objects, never before the first.
        out += (out.empty() ? "" : " ") + std::string(o->name) + "[";
        for (const group *g = o->groups; g; g = g->next) {
            int faces = 0;
            for (const face *f = g->faces; f; f = f->next)
                faces++;
            out += std::string(g == o->groups ? "" : " ") + g->name + ":" +
                   (g->material ? g->material->name : "-") + "*" + std::to_string(faces);
        }
        out += "]";
    }
    return out;
}


}  // namespace

TEST(Obj, OneTriangleWithAnyLineEnds)
{
    // The same model is read with Unix, DOS and old Mac line ends, and the library uses the same
    // ends with an empty line inside.
    for (const char *eol : {"\n", "\r\n", "\r"}) {
        std::string mtl = std::string("newmtl red") + eol + eol + "Kd 1 0 0" + eol;
        scene s = {};
        ASSERT_EQ(import_text(&s, one_triangle(eol), mtl), 0);
        ASSERT_EQ(object_names(s), std::vector<std::string>{"box"});
        EXPECT_EQ(s.nverts, 3);
        EXPECT_EQ(s.nnormals, 1);
        EXPECT_EQ(s.objects->type, OBJECT_PART);
        EXPECT_EQ(s.has_lights, 0);
        const group *g = s.objects->groups;
        ASSERT_TRUE(g && !g->next);
        EXPECT_STREQ(g->name, "box_red");
        EXPECT_STREQ(g->material->name, "red");
        EXPECT_EQ(g->material->diffuse[0], 1.0f);
        const face *f = g->faces;
        ASSERT_TRUE(f && !f->next);
        ASSERT_EQ(f->n, 3);
        // Indices are stored from zero, so the corner 1//1 becomes vertex 0 and normal 0.
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(f->vi[k], k);
            EXPECT_EQ(f->ni[k], 0);
        }
        // Vertices are three floats each, so verts[3] is the x of the second vertex, 1 from the
        // indented "  v 1 0 0" line.
        EXPECT_EQ(s.verts[3], 1.0f);
        delete_scene(&s);
    }
    scene s = {};
    ASSERT_EQ(import_text(&s, one_triangle("\n", "pointy"), "newmtl red\n"), 0);
    EXPECT_EQ(s.objects->type, OBJECT_LIGHT);
    EXPECT_EQ(s.has_lights, 1);
    delete_scene(&s);
}

TEST(Obj, CornerFieldsAndRelativeIndices)
{
    // Positive indices count from one; negative ones count back from the vertices and normals read
    // so far. With 8 vertices and 6 normals, -1//-1 gives 7 and 5, and -8/2/-6 gives 0 and 0. A
    // texture field is skipped.
    const struct {
        const char *corner;
        int vi, ni;
    } cases[] = {
        {"7/3/5", 6, 4}, {"7//5", 6, 4}, {"1/1/1", 0, 0}, {"-1//-1", 7, 5}, {"-8/2/-6", 0, 0},
    };
    std::string head;
    for (int i = 0; i < 8; i++)
        head += "v " + std::to_string(i) + " 0 0\n";
    for (int i = 0; i < 6; i++)
        head += "vn 0 0 1\n";
    head += "mtllib m\no a\ng a_red\nusemtl red\n";
    for (const auto &c : cases) {
        scene s = {};
        // The other two corners stay fixed, so only the first corner changes between cases.
        std::string obj = head + "f " + c.corner + " 1//1 2//2\n";
        ASSERT_EQ(import_text(&s, obj, "newmtl red\n"), 0) << c.corner;
        EXPECT_EQ(s.objects->groups->faces->vi[0], c.vi) << c.corner;
        EXPECT_EQ(s.objects->groups->faces->ni[0], c.ni) << c.corner;
        delete_scene(&s);
    }
}

TEST(Obj, KeywordsAreWholeWords)
{
    scene s = {};
    // Only "v 1 2 3 1" is a vertex line, its fourth number accepted. vx, #v, uppercase V, vt, s, l
    // and vp add no vertex, and "vn 0 0 1" is the one normal.
    ASSERT_EQ(import_text(&s,
                          "vn 0 0 1\nvt 0.5 0.5\nvx 1 2 3\n#v 1 2 3\n# v 1 2 3\n#\nv 1 2 3 1\n"
                          "s off\nl 1 2\nvp 1\nV 1 2 3\n   \n",
                          ""),
              0);
    EXPECT_EQ(s.nverts, 1);
    EXPECT_EQ(s.nnormals, 1);
    // verts[2] is the z of that one vertex, so the fourth number did not shift the first three.
    EXPECT_EQ(s.verts[2], 3.0f);
    delete_scene(&s);
}

TEST(Obj, MaterialRules)
{
    scene s = {};
    // CRLF line ends, two materials both named red, an unknown map_Kd line and a material with no
    // values.
    char mtl[] = "newmtl red\r\nKa 0.1 0.2 0.3\r\nKd 1 0 0\r\nKs 0.5 0.5 0.5\r\nNs 100\r\nd 0.5\r\n"
                 "illum 2\r\nmap_Kd x.png\r\nnewmtl red\r\nKd 0 1 0\r\nnewmtl bare\r\n";
    ASSERT_EQ(get_mtl(&s, mtl), 0);
    // The list runs newest first: bare, the second red, then the first red. Both reds are kept.
    EXPECT_EQ(material_names(s), (std::vector<std::string>{"bare", "red", "red"}));
    const material *first = s.materials->next->next;
    EXPECT_EQ(first->ambient[2], 0.3f);
    EXPECT_EQ(first->specular[0], 0.5f);
    EXPECT_EQ(first->ns, 100.0f);
    EXPECT_EQ(first->d, 0.5f);
    // Alpha stays 1 in the colours even though d is 0.5; transparency is only kept in d.
    EXPECT_EQ(first->ambient[3], 1.0f);
    EXPECT_EQ(first->diffuse[3], 1.0f);
    EXPECT_EQ(material_named(&s, "red"), first);  // the first defined wins
    const material *bare = s.materials;  // unset values: OpenGL's material defaults
    EXPECT_EQ(bare->ambient[0], 0.2f);
    EXPECT_EQ(bare->diffuse[0], 0.8f);
    EXPECT_EQ(bare->specular[0], 0.0f);
    EXPECT_EQ(bare->d, 1.0f);
    delete_scene(&s);

    // Through a full import, the face's usemtl red also gets the first definition, with diffuse
    // red 1.
    ASSERT_EQ(import_text(&s, one_triangle("\n"), "newmtl red\nKd 1 0 0\nnewmtl red\nKd 0 1 0\n"), 0);
    EXPECT_EQ(s.objects->groups->material->diffuse[0], 1.0f);
    delete_scene(&s);
}

TEST(Obj, RefusalsNameTheLineAndLeaveTheSceneAlone)
{
    const char *v3 = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nmtllib m\n";  // lines 1 to 5
    const struct {
        const char *what;
        std::string obj;
        long line;
        const char *message;
    } cases[] = {
        {"vertex index too big", std::string(v3) + "o a\ng a\nusemtl red\nf 1//1 2//1 4//1\n", 9,
         "vertex index"},
        {"vertex index 0", std::string(v3) + "o a\ng a\nusemtl red\nf 0//1 2//1 3//1\n", 9,
         "vertex index"},
        {"relative index before the first vertex", std::string(v3) + "o a\ng a\nusemtl red\nf -4//1 2//1 3//1\n",
         9, "vertex index"},
        {"normal index", std::string(v3) + "o a\ng a\nusemtl red\nf 1//2 2//1 3//1\n", 9, "normal index"},
        {"corner with nothing after the slash", std::string(v3) + "o a\ng a\nusemtl red\nf 1// 2//1 3//1\n",
         9, "v//n"},
        {"corner with letters", std::string(v3) + "o a\ng a\nusemtl red\nf 1//1 2//1x 3//1\n", 9, "v//n"},
        {"texture index with letters", std::string(v3) + "f 1/a 2 3\n", 6, "v/t/n"},
        {"corner with nothing after v/", std::string(v3) + "f 1/ 2 3\n", 6, "v/t/n"},
        {"corner with nothing after v/t/", std::string(v3) + "f 1/1/ 2 3\n", 6, "v/t/n"},
        {"corner of four fields", std::string(v3) + "f 1/1/1/1 2 3\n", 6, "v/t/n"},
        {"corner with a blank vertex", std::string(v3) + "f /1/1 2 3\n", 6, "v/t/n"},
        {"vertex index 0 without normal", std::string(v3) + "f 0 2 3\n", 6, "vertex index"},
        {"vertex index past the end", std::string(v3) + "f 1/1 2/1 9/1\n", 6, "vertex index"},
        {"only comments and unknown words", "# a note\nhello world\n", 0, "not an OBJ model"},
        {"no text at all", "", 0, "not an OBJ model"},
        {"two corners", std::string(v3) + "o a\ng a\nusemtl red\nf 1//1 2//1\n", 9, "three corners"},
        {"v with two numbers", "v 0 0 0\nv 1 2\n", 2, "three numbers"},
        {"vn with a word", "vn 0 0 x\n", 1, "three numbers"},
        {"v not a number", "v 0 nan 0\n", 1, "three numbers"},
        {"vn infinite", "vn 0 0 -inf\n", 1, "three numbers"},
        {"o without name", std::string(v3) + "o\n", 6, "without a name"},
        {"pivot without marker", std::string(v3) + "o pivot_a\no b\n", 6, "marker"},
        {"light without faces", std::string(v3) + "o point\ng p\nusemtl red\n", 6, "light"},
        {"nine lights", std::string(v3) + [] {
             std::string t;
             for (int i = 0; i < 9; i++)
                 t += "o point" + std::to_string(i) + "\ng p\nusemtl red\nf 1//1 2//1 3//1\n";
             return t;
         }(), 38, "eight"},
    };
    for (const auto &c : cases) {
        scene s = sentinel_scene();
        load_error err = {};
        EXPECT_EQ(import_text(&s, c.obj, "newmtl red\n", &err), -1) << c.what;
        EXPECT_EQ(s.nverts, -77) << c.what;
        EXPECT_EQ(err.where, c.line) << c.what << ": " << err.what;
        EXPECT_NE(strstr(err.what, c.message), nullptr) << c.what << ": " << err.what;
        // Faults in the OBJ text have in_library 0; the library cases below have 1.
        EXPECT_EQ(err.in_library, 0) << c.what;
    }

    const struct {
        const char *what;
        const char *mtl;
        long line;
        const char *message;
    } mtl_cases[] = {
        {"colour before newmtl", "# x\nKd 1 0 0\n", 2, "before any newmtl"},
        {"two numbers", "newmtl red\r\nKa 1 0\r\n", 2, "three numbers"},
        {"Ns without number", "newmtl red\nNs\n", 2, "a number"},
        {"newmtl without name", "newmtl\n", 1, "without a material name"},
    };
    for (const auto &c : mtl_cases) {
        scene s = sentinel_scene();
        load_error err = {};
        // The OBJ text is valid here, so each refusal comes from the library. Line numbers count
        // library lines, and a CRLF end counts as one line.
        EXPECT_EQ(import_text(&s, one_triangle("\n"), c.mtl, &err), -1) << c.what;
        EXPECT_EQ(s.nverts, -77) << c.what;
        EXPECT_EQ(err.where, c.line) << c.what << ": " << err.what;
        EXPECT_NE(strstr(err.what, c.message), nullptr) << c.what << ": " << err.what;
        EXPECT_EQ(err.in_library, 1) << c.what;
    }
}

TEST(Obj, LoadSceneFindsTheLibraryBesideTheObjFile)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // From "/" a library name taken relative to the working directory is not found, so success
    // shows it is looked up beside the OBJ file.
    ASSERT_EQ(chdir("/"), 0);  // "hinge.mtl" is not found as written from here
    scene s = {};
    int r = load_scene(&s, (fixture_dir + "/hinge.obj").c_str());
    // The old directory is restored before r is checked, so a failed load does not leave later
    // tests running in "/".
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(object_names(s), (std::vector<std::string>{"arm", "point1", "pivot_arm"}));
    const object *arm = s.objects, *pivot = arm->next->next;
    // arm is linked to pivot_arm, the object named after it with the pivot_ prefix; point1 gets no
    // pivot.
    EXPECT_EQ(arm->pivot, pivot);
    EXPECT_EQ(arm->next->pivot, nullptr);
    EXPECT_EQ(pivot->origin[0], 1.0f);
    EXPECT_EQ(pivot->origin[1], 0.0f);
    EXPECT_FLOAT_EQ(pivot->axis[0], 0.0f);
    EXPECT_FLOAT_EQ(pivot->axis[1], 2.0f);
    EXPECT_STREQ(arm->groups->material->name, "red");
    delete_scene(&s);

    // A missing file, a missing library.
    s = sentinel_scene();
    load_error err = {};
    // A file that cannot be opened is refused like bad text, with the scene left as it was.
    EXPECT_EQ(load_scene(&s, "/nonexistent/model.obj", &err), -1);
    EXPECT_EQ(s.nverts, -77);
    std::string obj = temp_path("nolib.obj");
    write_text(obj, "v 0 0 0\nmtllib nowhere.mtl\n");
    EXPECT_EQ(load_scene(&s, obj.c_str(), &err), -1);
    EXPECT_EQ(s.nverts, -77);
    EXPECT_EQ(err.where, 2);
    EXPECT_NE(strstr(err.what, "nowhere.mtl"), nullptr) << err.what;

    // A library name with a blank, as some programs write it, and two libraries on one line.
    write_text(temp_path("my lib.mtl"), "newmtl red\nKd 1 0 0\n");
    write_text(temp_path("red.mtl"), "newmtl red\nKd 1 0 0\n");
    write_text(temp_path("second.mtl"), "newmtl blue\nKd 0 0 1\n");
    // The first line names one library with a blank in its name. The second names two, split by
    // blanks and a tab, with red found in the second.
    for (const char *line : {"mtllib test-my lib.mtl\n", "mtllib test-second.mtl  \ttest-red.mtl\n"}) {
        write_text(obj, std::string(line) + "v 0 0 0\nv 1 0 0\nv 0 1 0\no a\nusemtl red\nf 1 2 3\n");
        s = {};
        ASSERT_EQ(load_scene(&s, obj.c_str(), &err), 0) << line << err.what;
        EXPECT_EQ(s.objects->groups->material->diffuse[0], 1.0f) << line;
        delete_scene(&s);
    }
    // When the whole rest of the line names no file, it is split. The missing part is then named
    // in quotes, while test-second.mtl is still read.
    write_text(obj, "mtllib test-second.mtl test-nowhere.mtl\n");
    EXPECT_EQ(load_scene(&s, obj.c_str(), &err), -1);
    EXPECT_NE(strstr(err.what, "'test-nowhere.mtl'"), nullptr) << err.what;

    // A fault inside a library file names that file.
    write_text(temp_path("badlib.mtl"), "newmtl a\nKd 1\n");
    write_text(obj, "mtllib test-badlib.mtl\n");
    // The library's Kd has one number; where and file point into the library, not the OBJ.
    EXPECT_EQ(load_scene(&s, obj.c_str(), &err), -1);
    EXPECT_EQ(err.where, 2);
    EXPECT_NE(strstr(err.file, "test-badlib.mtl"), nullptr) << err.file;
}

TEST(Obj, ExportOfADumpImportsToTheSameDump)
{
    scene s = {};
    ASSERT_EQ(load_scene(&s, (fixture_dir + "/hinge.obj").c_str()), 0);
    std::string d1 = temp_path("export1.dump"), d2 = temp_path("export2.dump");
    // Export starts from the decoded dump, not from s, so the round trip checks that everything a
    // dump holds survives OBJ text. Byte-equal dumps d1 and d2 prove it.
    ASSERT_EQ(dump_scene(&s, d1.c_str()), 0);
    scene decoded = {};
    ASSERT_EQ(load_dump(&decoded, d1.c_str()), 0);
    std::string obj = temp_path("export.obj"), mtl = temp_path("export.mtl");
    ASSERT_EQ(export_obj(&decoded, obj.c_str(), mtl.c_str()), 0);
    scene back = {};
    load_error err = {};
    ASSERT_EQ(load_scene(&back, obj.c_str(), &err), 0) << err.where << ": " << err.what;
    EXPECT_EQ(object_names(back), object_names(s));
    EXPECT_EQ(material_names(back), material_names(s));
    ASSERT_EQ(dump_scene(&back, d2.c_str()), 0);
    EXPECT_EQ(read_file(d1), read_file(d2));
    delete_scene(&s);
    delete_scene(&decoded);
    delete_scene(&back);
}

// Layouts that modelling programs and model collections write, each mapped onto
// objects of one-material groups, with a note on each mapping.
TEST(Obj, ExporterLayoutsAreMappedWithNotes)
{
    const char *tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n";
    const struct {
        const char *what;
        std::string obj;  // a fixture file name, or OBJ text
        const char *mtl;  // handed-in library for OBJ text
        const char *layout;
        std::vector<const char *> notes;
    } cases[] = {
        {"Blender: o and usemtl, no g; a material used twice", "house.obj", nullptr,
         "Door[Door_Door:Door*1] House[House_Wall:Wall*2 House_Roof:Roof*2 House_Wall:Wall*5]",
         {"house.obj:27: note: a usemtl outside any group: group 'House_Wall' opened in object 'House'",
          "house.obj:34: note: a new material after faces: group 'House_Roof'",
          "house.obj: note: 4 groups opened for a material or for faces outside any group in all"}},
        {"3ds Max/Maya: g only, no normals, a material the library lacks", "crate.obj", nullptr,
         "Lid[Lid:Brass*6] Box001[Box001:Wood*5]",
         {"crate.obj:4: note: g line outside any o line: object 'default' opened",
          "crate.obj:4: note: group 'default' has no faces; left out",
          "crate.obj:34: note: material 'Brass' is not in the material library",
          "crate.obj:20: note: face without normals", "crate.obj: note: 11 faces without normals"}},
        {"faces before any object, no normals, no materials", "loose.obj", nullptr,
         "loose[loose_default:default*3]",
         {"loose.obj:7: note: a face before any o or g line: object 'loose' opened",
          "loose.obj:7: note: group 'loose_default' has no usemtl; it gets the material 'default'"}},
        {"o then faces", std::string(tri) + "o a\nf 1//1 2//1 3//1\n", "",
         "a[a_default:default*1]", {":6: note: a face outside any group: group 'a_default' opened"}},
        {"g without usemtl takes the library's default", std::string(tri) + "o a\ng body\nf 1 2 3\n",
         "newmtl default\nKd 0 1 0\n", "a[body:default*1]", {":6: note: group 'body' has no usemtl"}},
        {"a usemtl changed before any face renames its group",
         std::string(tri) + "o a\nusemtl red\nusemtl white\nf 1 2 3\nusemtl white\nf 1 2 3\n",
         fixture_mtl(), "a[a_white:white*2]", {":6: note: a usemtl outside any group"}},
        {"a material changed inside a g group", std::string(tri) + "o a\ng body\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         fixture_mtl(), "a[a_red:red*1 body:default*1]",
         {":8: note: a new material after faces: group 'a_red'", ":6: note: group 'body' has no usemtl"}},
        {"a handed-in library without an mtllib line",
         std::string(tri) + "o a\ng a\nusemtl red\nf 1//1 2//1 3//1\n",
         fixture_mtl(), "a[a:red*1]", {}},
        {"g lines after an object named after the file",
         std::string(tri) + "usemtl red\nf 1 2 3\ng point_lamp\nf 3 2 1\n", fixture_mtl(),
         "point_lamp[point_lamp:red*1] model[model_red:red*1]",
         {":6: note: a face before any o or g line: object 'model' opened",
          ":6: note: a face outside any group: group 'model_red' opened in object 'model'",
          ":8: note: group 'point_lamp' has no usemtl of its own; the material 'red' of line 5 stays in effect"}},
        {"a material stays in effect across objects, also for faces outside a group",
         std::string(tri) + "o a\ng a\nusemtl white\nf 1 2 3\no b\nf 1 2 3\n", fixture_mtl(),
         "b[b_white:white*1] a[a:white*1]", {":10: note: a face outside any group: group 'b_white' opened"}},
        {"g without a name is the group 'default'", std::string(tri) + "o a\ng\nusemtl red\nf 1 2 3\ng\n",
         fixture_mtl(), "a[default:default*0 default:red*1]", {":9: note: group 'default' has no usemtl"}},
    };
    // A case without a library loads a fixture file, so notes start with its name. Text cases go
    // through get_scene with no file name, so their notes start with ":LINE:".
    for (const auto &c : cases) {
        scene s = {};
        load_error err = {};
        notes_catcher notes;
        int r;
        if (!c.mtl)
            r = load_scene(&s, (fixture_dir + "/" + c.obj).c_str(), &err, notes.f);
        else
            r = get_scene(&s, &std::string(c.obj)[0], &std::string(c.mtl)[0], nullptr, &err, notes.f);
        // Notes are collected before the assertion, so the memory stream is closed even when the
        // load failed.
        std::string said = notes.done();
        ASSERT_EQ(r, 0) << c.what << ": " << err.where << ": " << err.what;
        EXPECT_EQ(layout(s), c.layout) << c.what;
        // Each expected note need only appear somewhere in the output. A case with no expected
        // notes must print nothing at all.
        for (const char *n : c.notes)
            EXPECT_NE(said.find(n), std::string::npos) << c.what << ": no \"" << n << "\" in\n" << said;
        if (c.notes.empty()) {
            EXPECT_EQ(said, "") << c.what;
        }
        // has_lights must agree with the lights actually found in the mapped objects.
        EXPECT_EQ(s.has_lights, count_lights(&s) > 0) << c.what;
        delete_scene(&s);
    }
}

// The show's figures and the hinge fixture follow the subset: nothing is mapped.
TEST(Obj, SubsetFilesNeedNoMapping)
{
    for (std::string path : {std::string(TAVIO_SOURCE_DIR) + "/data/walker.obj",
                             std::string(TAVIO_SOURCE_DIR) + "/data/serf.obj", fixture_dir + "/hinge.obj"}) {
        scene s = {};
        load_error err = {};
        notes_catcher notes;
        ASSERT_EQ(load_scene(&s, path.c_str(), &err, notes.f), 0) << path << ": " << err.what;
        EXPECT_EQ(notes.done(), "") << path;
        // Highest normal index used by any corner, plus one: the number of normals the faces need.
        int normals_used = 0;  // no computed normal is added
        for (const object *o = s.objects; o; o = o->next)
            for (const group *g = o->groups; g; g = g->next)
                for (const face *f = g->faces; f; f = f->next)
                    for (int k = 0; k < f->n; k++)
                        normals_used = std::max(normals_used, f->ni[k] + 1);
        EXPECT_LE(normals_used, s.nnormals) << path;
        delete_scene(&s);
    }
}

TEST(Obj, FacesWithoutNormalsGetTheirOwn)
{
    // Vertices 1-4: a unit square in z = 0; 5: on the line through 1 and 2.
    const char *head = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nvn 0 1 0\nvt 0 0\n";
    // The text holds one normal, so a computed normal is stored at index 1 and nnormals becomes 2.
    const struct {
        const char *face;
        float normal[3];  // of the last corner
        int first_ni;     // normal index of the first corner
    } cases[] = {
        {"f 1 2 3 4", {0, 0, 1}, 1},
        {"f 4 3 2 1", {0, 0, -1}, 1},
        {"f 1/1 2/1 3/1", {0, 0, 1}, 1},
        {"f -5/1 -4/1 -3/1", {0, 0, 1}, 1},
        {"f 1//1 2 3", {0, 0, 1}, 0},  // corners that name one keep it
        {"f 1 2 5", {0, 0, 0}, 1},     // on one line
        {"f 1 1 1", {0, 0, 0}, 1},
    };
    for (const auto &c : cases) {
        scene s = {};
        load_error err = {};
        ASSERT_EQ(import_text(&s, std::string(head) + c.face + "\n", "", &err), 0) << c.face << ": " << err.what;
        const face *f = s.objects->groups->faces;
        EXPECT_EQ(s.nnormals, 2) << c.face;  // after the text's one normal
        EXPECT_EQ(f->ni[0], c.first_ni) << c.face;
        // The last corner is checked because in the mixed case only the first corner names a
        // normal of its own.
        const float *n = s.normals + 3 * f->ni[f->n - 1];
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(n[k], c.normal[k]) << c.face << " component " << k;
        delete_scene(&s);
    }

    // A bent quad gets a unit normal between its two halves'; equal normals are stored once.
    scene s = {};
    // Vertex 4 is raised to z = 1. The half 1 3 4 alone has the cross product (2, -2, 4), while
    // the half 1 2 3 has (0, 0, 1).
    ASSERT_EQ(import_text(&s, "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 1\nf 1 2 3 4\nf 1 2 3\nf 1 2 3\n", ""), 0);
    EXPECT_EQ(s.nnormals, 2);
    // Faces are listed newest first, so next->next is the quad and the first two are the flat
    // triangles.
    const float *bent = s.normals + 3 * s.objects->groups->faces->next->next->ni[0];
    EXPECT_NEAR(sqrt(bent[0] * bent[0] + bent[1] * bent[1] + bent[2] * bent[2]), 1.0, 1e-6);
    EXPECT_GT(bent[2], 0.8f);
    EXPECT_GT(bent[0], 0.0f);  // leaning away from the raised corner at x = 0
    // Both flat triangles share one stored (0, 0, 1). That normal and the bent one make the two
    // counted above.
    EXPECT_EQ(s.objects->groups->faces->ni[0], s.objects->groups->faces->next->ni[0]);
    delete_scene(&s);
}

TEST(Obj, NotesShowTheFirstThreeOfAKindThenACount)
{
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\no a\ng a\nusemtl red\n";
    for (int i = 0; i < 5; i++)
        obj += "f 1 2 3\n";
    scene s = {};
    notes_catcher notes;
    // No load_error is passed. The name m.obj only labels the notes; nothing is read from disk.
    ASSERT_EQ(get_scene(&s, &obj[0], &std::string("newmtl red\n")[0], "m.obj", nullptr, notes.f), 0);
    std::string said = notes.done();
    // Notes of one kind stop after three, then one summary line gives the full count, 5.
    EXPECT_EQ(said, "m.obj:7: note: face without normals: it gets its own normal\n"
                    "m.obj:8: note: face without normals: it gets its own normal\n"
                    "m.obj:9: note: face without normals: it gets its own normal\n"
                    "m.obj: note: 5 faces without normals given their own normal in all\n");
    delete_scene(&s);
}

// Binary data is refused as a whole instead of being read up to its first NUL.
TEST(Obj, FilesThatAreNotObjTextAreRefused)
{
    const struct {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"a NUL before the faces", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n\0f 1 2 3\n", 29),
         "not an OBJ model (a NUL byte at byte 24"},
        {"bytes of a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not an OBJ model (a NUL byte at byte 8"},
        {"prose", "This is not a model.\nNeither is this line.\n", "not an OBJ model (no line is an OBJ record"},
        {"comments only", "# v 1 2 3\n#f 1 2 3\n", "not an OBJ model (no line"},
    };
    std::string path = temp_path("notobj.obj");
    for (const auto &c : cases) {
        write_text(path, c.bytes);
        scene s = sentinel_scene();
        load_error err = {};
        EXPECT_EQ(load_scene(&s, path.c_str(), &err), -1) << c.what;
        EXPECT_EQ(s.nverts, -77) << c.what;
        EXPECT_EQ(err.where, 0) << c.what;
        EXPECT_NE(strstr(err.what, c.message), nullptr) << c.what << ": " << err.what;
    }
    // A library with a NUL is refused by name too.
    write_text(temp_path("nul.mtl"), std::string("newmtl a\n\0Kd 1 0 0\n", 20));
    write_text(path, "mtllib test-nul.mtl\nv 0 0 0\n");
    scene s = sentinel_scene();
    load_error err = {};
    EXPECT_EQ(load_scene(&s, path.c_str(), &err), -1);
    EXPECT_EQ(err.where, 1);
    EXPECT_NE(strstr(err.what, "not an MTL library (a NUL byte at byte 9"), nullptr) << err.what;
}
