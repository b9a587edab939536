// The walker and the serf: loading from the embedded dumps, posing, lights and a look at them.
#include <GL/gl.h>
#include <math.h>

#include <string.h>

#include <string>
#include <vector>

#include "feedback.h"
#include "gl_context.h"
#include "models/figures.h"
#include "models/render.h"
#include "offline/png.h"
#include "shell/frame.h"

// The first two bytes of each embedded dump are read in the tests below as a little-endian 16-bit
// number, low byte first.
extern unsigned char walkerdata[], serfdata[];

namespace {

// Walks the singly linked object list to its null end, so a scene with no objects gives 0.
int object_count(const scene *s)
{
    int n = 0;
    for (const object *o = s->objects; o; o = o->next)
        n++;
    return n;
}

int material_count(const scene *s)
{
    int n = 0;
    for (const material *m = s->materials; m; m = m->next)
        n++;
    return n;
}

// Every test calls this first, so each can run alone or in any order; the walker's null object
// list marks that nothing is loaded yet, and dudes_init must then return 0.
void load_figures_once()
{
    if (!walker_model()->objects) {
        ASSERT_EQ(dudes_init(), 0);
    }
}

enum hue { YELLOW, RED, BLUE, WHITE };

// Counts the pixels of a frame that show one of the figures' colours, lit or shaded.
int pixels_of(const std::vector<unsigned char> &rgb, hue h)
{
    int n = 0;
    // Steps one RGB triple at a time; i + 2 < size stops before any trailing bytes that do not
    // make a whole pixel.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        switch (h) {
        // Each hue tests thresholds and ratios, not exact colours, so both lit and shaded faces
        // count; e.g. (200, 180, 40) counts as YELLOW (r > 110, g > 100, b < 100) but not as RED,
        // since g is not below 66.
        case YELLOW: n += r > 110 && g > 100 && b < r / 2; break;
        case RED: n += r > 110 && g < r / 3 && b < r / 3; break;
        case BLUE: n += b > 110 && r < b / 2 && g < b * 3 / 4; break;
        case WHITE: n += r > 170 && g > 170 && b > 170; break;
        }
    }
    return n;
}

// Renders one frame offscreen and returns its RGB bytes; the black clear keeps the background out
// of every hue count.
std::vector<unsigned char> frame(int w, int h, void (*draw)(void), const char *png_name)
{
    // The context must exist before any GL call below; it is sized to the frame.
    need_gl_context(w, h);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_frame_projection();
    draw();
    std::vector<unsigned char> rgb(w * h * 3);
    offscreen_read_rgb(w, h, rgb.data());
    // Each frame is also written as a PNG in the build directory, so the pictures can be looked at
    // after the run.
    std::string path = std::string(TAVIO_BINARY_DIR) + "/" + png_name;
    png_write(path.c_str(), w, h, rgb.data());
    return rgb;
}

// Angles of the five posed parts, in the order rarm, larm, head, lfoot, rfoot.
std::vector<float> pose()
{
    std::vector<float> a;
    // Reads the angles that the last walkers() call left in the walker's scene; the tests compare
    // them by index in this order.
    for (const char *n : {"rarm", "larm", "head", "lfoot", "rfoot"})
        a.push_back(find_object(walker_model(), n)->angle);
    return a;
}

// Identity projection plus a viewport 256 pixels wide maps model x to window x as (0.05 x + 1) *
// 128, so one model unit spans 6.4 pixels in feedback output.
void flat_view()
{
    glViewport(0, 0, 256, 192);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.05f, 0.05f, 0.05f);
}

// Averages x over the slice [from, from + count) of a feedback buffer; the row test uses it to
// find each figure's centre in one concatenated buffer.
float mean_x(const std::vector<fb_vertex> &v, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; i++)
        sum += v[i].x;
    return (float)(sum / count);
}

// The objects of a model in the order of its dump, each with its groups'
// materials in dump order. Reading a dump reverses every list, so both are
// the reverse of the scene's lists.
std::vector<std::string> dump_order(const scene *s)
{
    std::vector<std::string> objects;
    for (const object *o = s->objects; o; o = o->next) {
        std::string line = o->name;
        std::vector<std::string> groups;
        for (const group *g = o->groups; g; g = g->next)
            groups.insert(groups.begin(), g->material->name);
        for (size_t i = 0; i < groups.size(); i++)
            line += (i ? "," : ":") + groups[i];
        objects.insert(objects.begin(), line);
    }
    return objects;
}

// The box around every corner of the parts' faces (pivot markers and light cubes left out).
void part_extents(const scene *s, float lo[3], float hi[3])
{
    // Starting at ±1e9 lets the first corner seen set both bounds.
    for (int k = 0; k < 3; k++) {
        lo[k] = 1e9f;
        hi[k] = -1e9f;
    }
    // Only OBJECT_PART objects count, so pivot markers and light cubes are left out of the box.
    for (const object *o = s->objects; o; o = o->next)
        if (o->type == OBJECT_PART)
            for (const group *g = o->groups; g; g = g->next)
                for (const face *f = g->faces; f; f = f->next)
                    for (int c = 0; c < f->n; c++)
                        for (int k = 0; k < 3; k++) {
                            // verts is a flat x, y, z array, so corner vi's k-th coordinate sits
                            // at 3 * vi + k.
                            lo[k] = fminf(lo[k], s->verts[3 * f->vi[c] + k]);
                            hi[k] = fmaxf(hi[k], s->verts[3 * f->vi[c] + k]);
                        }
}

}  // namespace

// Checks each model's object and material order against its dump and its part extents to within
// 0.005; a NAN bound means that axis is skipped.
TEST(Figures, EmbeddedModelsHoldTheirRecordsInOrderAndTheirSize)
{
    load_figures_once();
    const struct {
        const char *name;
        scene *model;
        std::vector<std::string> objects;
        float lo[3], hi[3];
    } figures[] = {
        {"walker", walker_model(),
         {"head:yellow,blk", "waist:blu", "body:red", "rarm:yellow,red", "larm:yellow,red", "lfoot:blu",
          "rfoot:blu", "point1:default2", "point2:default2", "pivot_larm:default", "pivot_rarm:default",
          "pivot_lfoot:default", "pivot_rfoot:default", "pivot_head:default"},
         {NAN, -3.99f, NAN}, {NAN, 6.15f, NAN}},  // its height only
        {"serf", serf_model(),
         {"cube1:yellowi,redi,default,bluu,blak", "cylinder2:blak", "cylinder3:blak"},
         {-3.51f, -3.23f, -2.52f}, {3.00f, 6.97f, 1.04f}},
    };
    for (const auto &f : figures) {
        EXPECT_EQ(dump_order(f.model), f.objects) << f.name;
        float lo[3], hi[3];
        part_extents(f.model, lo, hi);
        for (int k = 0; k < 3; k++) {
            if (isnan(f.lo[k]))
                continue;
            EXPECT_NEAR(lo[k], f.lo[k], 0.005) << f.name << " axis " << k;
            EXPECT_NEAR(hi[k], f.hi[k], 0.005) << f.name << " axis " << k;
        }
    }
}

TEST(Figures, EmbeddedWalkerHasItsHingesAndLights)
{
    load_figures_once();
    // Checks the walker's dump header against a fixed value.
    EXPECT_EQ(walkerdata[0] | walkerdata[1] << 8, 3596);
    scene *w = walker_model();
    const struct {
        const char *pivot;
        float origin[3], axis[3];
    } hinges[] = {
        {"pivot_larm", {1.6824f, 2.3751f, 0}, {1.9643f, 0.3759f, 0}},
        {"pivot_rarm", {-1.6721f, 2.3751f, 0}, {-1.9645f, 0.3759f, 0}},
        {"pivot_lfoot", {0.1858f, -1.2689f, 0}, {2.0001f, -0.0011f, 0}},
        {"pivot_rfoot", {-0.1877f, -1.2689f, 0}, {-2.0f, -0.0011f, 0}},
        {"pivot_head", {-0.0039f, 4.5539f, 0}, {-0.0001f, 2.0f, 0}},
    };
    for (const auto &h : hinges) {
        const object *p = find_object(w, h.pivot);
        ASSERT_NE(p, nullptr) << h.pivot;
        EXPECT_EQ(p->type, OBJECT_PIVOT);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(p->origin[k], h.origin[k], 2e-4) << h.pivot;
            EXPECT_NEAR(p->axis[k], h.axis[k], 2e-4) << h.pivot;
        }
        // Skipping the six characters of "pivot_" gives the name of the part the hinge drives,
        // e.g. "larm".
        const object *part = find_object(w, h.pivot + 6);
        ASSERT_NE(part, nullptr) << h.pivot;
        EXPECT_EQ(part->pivot, p) << h.pivot;
    }
    // These objects have no hinge, so nothing but the whole figure's motion moves them.
    for (const char *free_part : {"waist", "body", "point1", "point2"})
        EXPECT_EQ(find_object(w, free_part)->pivot, nullptr) << free_part;

    std::vector<std::string> lights;
    for (const object *o = w->objects; o; o = o->next)
        if (o->type == OBJECT_LIGHT)
            lights.push_back(o->name);
    // The lights come in scene order, which is the reverse of their dump order (point1 before
    // point2).
    EXPECT_EQ(lights, (std::vector<std::string>{"point2", "point1"}));
    EXPECT_EQ(object_count(w), 14);
    EXPECT_EQ(material_count(w), 6);

    scene *s = serf_model();
    EXPECT_EQ(serfdata[0] | serfdata[1] << 8, 4111);
    EXPECT_EQ(object_count(s), 3);
    EXPECT_EQ(material_count(s), 5);
    EXPECT_EQ(s->has_lights, 0);

    // Every group is named after its object and its material.
    for (scene *m : {w, s})
        for (const object *o = m->objects; o; o = o->next)
            for (const group *g = o->groups; g; g = g->next)
                EXPECT_EQ(std::string(g->name), std::string(o->name) + "_" + g->material->name);
}

TEST(Figures, WalkerPoseBobAndRoll)
{
    load_figures_once();
    need_gl_context();
    // The expected angles follow 60 sin(-5t) ± 10 for the arms, 15 sin(5t) for the head and 40
    // sin(5t) for the feet, and roll is -2 cos(5t); e.g. t = π/10 makes 5t = π/2, giving arms -50
    // and -70, head 15 and feet 40.
    const struct {
        float t;
        std::vector<float> angles;  // rarm, larm, head, lfoot, rfoot
        float bob, roll;
    } cases[] = {
        {0, {10, -10, 0, 0, 0}, -0.5f, -2},
        {(float)M_PI / 10, {-50, -70, 15, 40, 40}, -0.5f, 0},
        {(float)M_PI / 20, {60 * sinf(-(float)M_PI / 4) + 10, 60 * sinf(-(float)M_PI / 4) - 10,
                            15 * sinf((float)M_PI / 4), 40 * sinf((float)M_PI / 4), 40 * sinf((float)M_PI / 4)},
         -0.4f, -2 * cosf((float)M_PI / 4)},
    };
    for (const auto &c : cases) {
        flat_view();
        // walkers() both sets the part angles and draws, so pose() afterwards reads the angles of
        // this drawn frame.
        auto drawn = feedback_vertices([&] { walkers(c.t, 1); });
        auto angles = pose();
        for (int k = 0; k < 5; k++)
            EXPECT_NEAR(angles[k], c.angles[k], 1e-4) << "t " << c.t << " part " << k;
        // The same pose by hand: the bob, then the roll about z.
        auto by_hand = feedback_vertices([&] {
            glPushMatrix();
            glTranslatef(0, c.bob, 0);
            glRotatef(c.roll, 0, 0, 1);
            render_scene(walker_model());
            glPopMatrix();
        });
        ASSERT_EQ(drawn.size(), by_hand.size()) << "t " << c.t;
        ASSERT_GT(drawn.size(), 1000u);
        // Every 37th vertex is compared, which spreads the check over all parts without comparing
        // each one.
        for (size_t i = 0; i < drawn.size(); i += 37) {
            EXPECT_NEAR(drawn[i].x, by_hand[i].x, 2e-3) << "t " << c.t << " vertex " << i;
            EXPECT_NEAR(drawn[i].y, by_hand[i].y, 2e-3) << "t " << c.t << " vertex " << i;
        }
    }
    // A row a second later is 5 radians further on in its stride.
    walkers(1.0f, 1);
    auto later = pose();
    // Puts the walker back in its t = 0 pose.
    walkers(0.0f, 1);
    // At t = 1 the arm angle is 60 sin(-5) + 10.
    EXPECT_NEAR(later[0], 60 * sin(-5.0) + 10, 1e-3);
}

// The pose's sines are taken in double precision and the angle rounded to a float once;
// at these times a single-precision sine and product give other floats.
TEST(Figures, PoseSinesAreDoublePrecision)
{
    load_figures_once();
    need_gl_context();
    for (float t : {1.1f, 13.0f}) {
        walkers(t, 0);
        // Sines are taken in double on the float products -5t and 5t, then rounded to float once,
        // as the expected values below require.
        const double sa = sin((double)(-5 * t)), sb = sin((double)(5 * t));
        const float want[5] = {(float)(60 * sa + 10), (float)(60 * sa - 10), (float)(15 * sb),
                               (float)(40 * sb), (float)(40 * sb)};
        auto angles = pose();
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(angles[k], want[k]) << "t " << t << " part " << k;
        // Guards the test itself: if the float formula gave the same value at this t, the exact
        // comparison above would prove nothing.
        EXPECT_NE(angles[0], 60 * sinf(-5 * t) + 10) << "t " << t << " tells nothing apart";
    }
}

TEST(Figures, RowsAreCentredSevenUnitsApart)
{
    load_figures_once();
    need_gl_context();
    flat_view();
    auto one = feedback_vertices([] { walkers(0.7f, 1); });
    // One figure drawn alone gives the reference centre and the vertex count of a figure.
    float centre = mean_x(one, 0, one.size());
    // 0.05 model scale times 128 pixels per half viewport gives 6.4 pixels per unit.
    const float unit = 0.05f * 128;  // window pixels per model unit
    const struct {
        int count;
        std::vector<float> at;
    } cases[] = {{3, {-7, 0, 7}}, {2, {-3.5f, 3.5f}}, {1, {0}}, {0, {}}};
    for (const auto &c : cases) {
        // Spoiling the head angle and lighting before each draw checks that walkers() sets the
        // pose afresh, even for zero figures, and turns lighting, depth test and face culling back
        // on.
        find_object(walker_model(), "head")->angle = 99;
        glDisable(GL_LIGHTING);
        auto v = feedback_vertices([&] { walkers(0.7f, c.count); });
        // Each figure draws exactly the vertices of one, so zero figures draw nothing and the loop
        // below is skipped.
        ASSERT_EQ(v.size(), one.size() * c.count) << c.count;
        for (int i = 0; i < c.count; i++)
            EXPECT_NEAR(mean_x(v, i * one.size(), one.size()), centre + c.at[i] * unit, 1e-2)
                << c.count << " figures, figure " << i;
        // At t = 0.7 the head angle is 15 sin(5 × 0.7) = 15 sin(3.5).
        EXPECT_NEAR(find_object(walker_model(), "head")->angle, 15 * sin(3.5), 1e-4);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_DEPTH_TEST) && glIsEnabled(GL_CULL_FACE));
    }
}

TEST(Figures, SerfSetsItsOwnLightAndKeepsTheMatrix)
{
    load_figures_once();
    need_gl_context();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A non-identity matrix shows that the serf restores what it was given rather than resetting
    // it.
    glTranslatef(1, 2, 3);
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // LIGHT0 starts off and LIGHT5 on, so the checks below see the serf turning LIGHT0 on while
    // leaving other lights alone.
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT5);
    microserf();
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // Compares the matrices bit for bit, not to a tolerance.
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT5));  // the serf has no lights of its own
    std::vector<float> v(4);
    glGetLightfv(GL_LIGHT0, GL_POSITION, v.data());
    // GL keeps light positions in eye coordinates, so the serf's (2, 6, 10) comes back moved by
    // the caller's translation (1, 2, 3).
    EXPECT_EQ(v, (std::vector<float>{3, 8, 13, 1}));  // (2, 6, 10) in the caller's frame
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v.data());
    EXPECT_EQ(v, (std::vector<float>{0.3f, 0.3f, 0.3f, 1}));
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v.data());
    EXPECT_EQ(v, (std::vector<float>{1, 1, 1, 1}));
    glDisable(GL_LIGHT5);
}

TEST(Figures, RenderedFramesShowTheFiguresInTheirColours)
{
    load_figures_once();
    // Three walkers 20 units into the screen; the pixel floors below only show that each colour
    // appears in the frame.
    auto walker_row = frame(512, 384, [] {
        glTranslatef(0, 0, -20);
        walkers(0.3f, 3);
    }, "figures-walkers.png");
    EXPECT_GT(pixels_of(walker_row, YELLOW), 1500);  // heads and hands
    EXPECT_GT(pixels_of(walker_row, RED), 3000);     // torsos and sleeves
    EXPECT_GT(pixels_of(walker_row, BLUE), 1000);    // hips and legs

    // One walker at mid-stride, turned towards the viewer's left, for a closer look.
    auto close = frame(512, 384, [] {
        // Slightly lowered and nearer than the row, so one figure fills more of the frame.
        glTranslatef(0, -0.5f, -13);
        glRotatef(35, 0, 1, 0);
        walkers((float)M_PI / 10, 1);
    }, "figures-walker-close.png");
    EXPECT_GT(pixels_of(close, YELLOW), 1000);
    EXPECT_GT(pixels_of(close, BLUE), 1000);

    auto serfs = frame(512, 384, [] {
        glTranslatef(0, 0, -14);
        glPushMatrix();
        // The push and pop keep the first serf's shift out of the second's placement, which starts
        // again from the shared z offset.
        glTranslatef(-4, 0, 0);
        microserf();
        glPopMatrix();
        // The second serf stands 4 units right and is turned 40 degrees about y, so it is seen
        // from another side.
        glTranslatef(4, 0, 0);
        glRotatef(40, 0, 1, 0);
        microserf();
    }, "figures-serfs.png");
    EXPECT_GT(pixels_of(serfs, YELLOW), 1500);  // faces and hands
    EXPECT_GT(pixels_of(serfs, RED), 3000);     // tunics
    EXPECT_GT(pixels_of(serfs, BLUE), 500);     // hoods
    EXPECT_GT(pixels_of(serfs, WHITE), 300);    // sacks
}
