// The ES 2.0 layer against OpenGL 1.x on small scenes: each scene is drawn through the
// desktop driver and through the layer, and the pictures must agree pixel by pixel.
#include <gtest/gtest.h>

#include "es2/es2.h"
#include "offline/offscreen.h"

#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

const int W = 64, H = 48;

// The entry points a scene draws with: the driver's or the layer's.
struct api {
    decltype(&glBegin) Begin;
    decltype(&glEnd) End;
    decltype(&glVertex3f) Vertex3f;
    decltype(&glNormal3f) Normal3f;
    decltype(&glGenLists) GenLists;
    decltype(&glNewList) NewList;
    decltype(&glEndList) EndList;
    decltype(&glCallList) CallList;
    decltype(&glMatrixMode) MatrixMode;
    decltype(&glLoadIdentity) LoadIdentity;
    decltype(&glFrustum) Frustum;
    decltype(&glPushMatrix) PushMatrix;
    decltype(&glPopMatrix) PopMatrix;
    decltype(&glTranslatef) Translatef;
    decltype(&glRotatef) Rotatef;
    decltype(&glScalef) Scalef;
    decltype(&glLightfv) Lightfv;
    decltype(&glLightf) Lightf;
    decltype(&glLightModeli) LightModeli;
    decltype(&glMaterialfv) Materialfv;
    decltype(&glMaterialf) Materialf;
    decltype(&glEnable) Enable;
    decltype(&glDisable) Disable;
    decltype(&glIsEnabled) IsEnabled;
    decltype(&glCullFace) CullFace;
    decltype(&glClear) Clear;
    decltype(&glClearColor) ClearColor;
};

const api desktop = {glBegin, glEnd, glVertex3f, glNormal3f, glGenLists, glNewList, glEndList,
                     glCallList, glMatrixMode, glLoadIdentity, glFrustum, glPushMatrix,
                     glPopMatrix, glTranslatef, glRotatef, glScalef, glLightfv, glLightf,
                     glLightModeli, glMaterialfv, glMaterialf, glEnable, glDisable,
                     glIsEnabled, glCullFace, glClear, glClearColor};
const api layer = {es2_glBegin, es2_glEnd, es2_glVertex3f, es2_glNormal3f, es2_glGenLists,
                   es2_glNewList, es2_glEndList, es2_glCallList, es2_glMatrixMode,
                   es2_glLoadIdentity, es2_glFrustum, es2_glPushMatrix, es2_glPopMatrix,
                   es2_glTranslatef, es2_glRotatef, es2_glScalef, es2_glLightfv,
                   es2_glLightf, es2_glLightModeli, es2_glMaterialfv, es2_glMaterialf,
                   es2_glEnable, es2_glDisable, es2_glIsEnabled, es2_glCullFace,
                   es2_glClear, es2_glClearColor};

typedef std::function<void(const api &)> scene;

void frame(const api &g)
{
    g.ClearColor(0, 0, 0, 0);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    g.Frustum(-1, 1, -0.75, 0.75, 1, 100);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    g.Enable(GL_DEPTH_TEST);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
}

std::vector<unsigned char> draw(bool through_layer, const scene &s)
{
    std::vector<unsigned char> rgb((size_t)W * H * 3);
    if (through_layer) {
        EXPECT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
        EXPECT_EQ(es2_init(es2_linked_proc), 0) << es2_error();
        frame(layer);
        s(layer);
        es2_flush();
    } else {
        EXPECT_EQ(offscreen_open(W, H), 0) << offscreen_error();
        frame(desktop);
        s(desktop);
    }
    offscreen_read_rgb(W, H, rgb.data());
    offscreen_close();
    return rgb;
}

// The share of pixels within 2 levels, the largest difference, and how many are lit at all.
void expect_alike(const scene &s)
{
    const std::vector<unsigned char> a = draw(false, s), b = draw(true, s);
    int largest = 0, within = 0, lit = 0;
    for (int p = 0; p < W * H; p++) {
        int d = 0;
        for (int c = 0; c < 3; c++)
            d = std::max(d, abs(a[3 * p + c] - b[3 * p + c]));
        largest = std::max(largest, d);
        within += d <= 2;
        lit += a[3 * p] + a[3 * p + 1] + a[3 * p + 2] > 0;
    }
    EXPECT_GT(lit, W * H / 20) << "the scene draws next to nothing: it would prove nothing";
    EXPECT_GE(within, W * H - 2) << "largest difference " << largest;
    EXPECT_LE(largest, 8);
}

void material(const api &g, GLenum face, float r, float gr, float b, float shininess)
{
    const float diffuse[4] = {r, gr, b, 1}, specular[4] = {1, 1, 1, 1};
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    g.Materialfv(face, GL_DIFFUSE, diffuse);
    g.Materialfv(face, GL_SPECULAR, specular);
    g.Materialfv(face, GL_AMBIENT, ambient);
    g.Materialf(face, GL_SHININESS, shininess);
}

// A square of n x n quads facing +z, with normals bent outward so the shading varies.
void tiles(const api &g, int n, float size)
{
    g.Begin(GL_QUADS);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
            for (const auto &c : corner) {
                const float x = size * ((float)c[0] / n - 0.5f), y = size * ((float)c[1] / n - 0.5f);
                g.Normal3f(0.4f * x / size, 0.4f * y / size, 1);
                g.Vertex3f(x, y, 0);
            }
        }
    g.End();
}

void light(const api &g, GLenum l, const float *position, float kc, float kl, float kq,
           float cutoff)
{
    const float white[4] = {1, 1, 1, 1}, dim[4] = {0.1f, 0.05f, 0.0f, 1};
    g.Lightfv(l, GL_DIFFUSE, white);
    g.Lightfv(l, GL_SPECULAR, white);
    g.Lightfv(l, GL_AMBIENT, dim);
    g.Lightfv(l, GL_POSITION, position);
    g.Lightf(l, GL_CONSTANT_ATTENUATION, kc);
    g.Lightf(l, GL_LINEAR_ATTENUATION, kl);
    g.Lightf(l, GL_QUADRATIC_ATTENUATION, kq);
    g.Lightf(l, GL_SPOT_CUTOFF, cutoff);
}

TEST(Es2Layer, LitQuadUnderEachLightKind)
{
    struct kind {
        const char *name;
        float position[4], kc, kl, kq, cutoff;
    };
    const kind kinds[] = {
        {"directional", {1, 2, 3, 0}, 1, 0, 0, 180},
        {"positional", {1, 1, -3, 1}, 1, 0, 0, 180},
        {"positional, attenuated", {-1, 1, -4, 1}, 0.5f, 0.1f, 0.05f, 180},
        {"spot", {0, 0, -2, 1}, 1, 0, 0.01f, 30},
    };
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.name);
        expect_alike([&](const api &g) {
            light(g, GL_LIGHT0, k.position, k.kc, k.kl, k.kq, k.cutoff);
            if (k.cutoff != 180) {
                const float down[3] = {0.1f, 0.2f, -1};
                g.Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, down);
            }
            material(g, GL_FRONT, 0.8f, 0.5f, 0.2f, 20);
            g.Translatef(0, 0, -5);
            g.Rotatef(20, 1, 0.3f, 0);
            tiles(g, 8, 5);
        });
    }
}

// Normals go through the inverse transpose and keep the length it gives them; Mesa rescales
// them once the modelview is scaled when only directional lights shine.
TEST(Es2Layer, ScaledModelviewUnderDirectionalAndPositionalLights)
{
    for (float w : {0.0f, 1.0f}) {
        SCOPED_TRACE(w);
        expect_alike([w](const api &g) {
            const float pos[4] = {1, 2, 2, w};
            light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
            material(g, GL_FRONT, 0.8f, 0.5f, 0.2f, 20);
            g.Translatef(0, 0, -5);
            g.Rotatef(30, 1, 1, 0);
            g.Scalef(2, 0.5f, 1.5f);
            tiles(g, 8, 2.5f);
        });
    }
}

TEST(Es2Layer, TwoSidedLightingSeenFromBehind)
{
    expect_alike([](const api &g) {
        const float pos[4] = {0, 1, 1, 0};
        light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
        g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        material(g, GL_FRONT, 1, 0, 0, 10);
        material(g, GL_BACK, 0, 0.3f, 1, 40);
        g.Translatef(0, 0, -5);
        g.Rotatef(160, 0, 1, 0);  // the back faces the viewer
        tiles(g, 6, 5);
    });
}

// Faces drawn with culling off among faces culled show their front and their back, each
// side lit by its own material, whatever the cull mode; the faces after them cull by that
// mode again. In a list called twice in a row (once turned away, so that the calls are
// drawn together), and the same in immediate mode.
TEST(Es2Layer, FacesWithCullingOffShowBothSidesUnderEachCullMode)
{
    for (GLenum mode : {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK})
    for (bool in_list : {true, false}) {
        SCOPED_TRACE(mode == GL_BACK ? "GL_BACK" : mode == GL_FRONT ? "GL_FRONT" : "GL_FRONT_AND_BACK");
        SCOPED_TRACE(in_list ? "in a list" : "immediate");
        static GLenum cull_mode;
        static bool listed;
        cull_mode = mode;
        listed = in_list;
        expect_alike([](const api &g) {
            const float pos[4] = {1, 2, 4, 1};
            light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
            g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
            material(g, GL_FRONT, 1, 0.2f, 0, 20);
            material(g, GL_BACK, 0, 0.4f, 1, 50);
            g.CullFace(cull_mode);
            g.Enable(GL_CULL_FACE);
            const auto faces = [&g] {
                g.PushMatrix();
                g.Disable(GL_CULL_FACE);
                tiles(g, 4, 1.8f);
                g.Enable(GL_CULL_FACE);
                g.Translatef(0, 0, -0.3f);
                tiles(g, 2, 2.4f);  // culled: seen from the front once, the back once
                g.PopMatrix();
            };
            const GLuint l = g.GenLists(1);
            g.NewList(l, GL_COMPILE);
            faces();
            g.EndList();
            g.Translatef(-1.1f, 0, -4);
            g.PushMatrix();
            g.Rotatef(20, 0, 1, 0);
            if (listed) g.CallList(l); else faces();
            g.PopMatrix();
            g.Translatef(2.2f, 0, 0);
            g.Rotatef(150, 0, 1, 0);
            if (listed) g.CallList(l); else faces();
        });
    }
}

TEST(Es2Layer, ListSetsMaterialAndCallsAnotherWithPushedMatrices)
{
    expect_alike([](const api &g) {
        const float pos[4] = {2, 3, 4, 1};
        light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
        const GLuint base = g.GenLists(2);
        g.NewList(base, GL_COMPILE);
        tiles(g, 3, 1.5f);
        g.EndList();
        g.NewList(base + 1, GL_COMPILE);
        material(g, GL_FRONT_AND_BACK, 0.2f, 0.9f, 0.3f, 60);
        for (int i = 0; i < 3; i++) {
            g.PushMatrix();
            g.Translatef(-1.7f + 1.7f * i, 0, 0);
            g.Rotatef(25.0f * i, 0, 1, 0);
            g.CallList(base);
            g.PopMatrix();
        }
        g.Translatef(0, 1.6f, 0);  // left in force after the list
        g.EndList();
        // Compiling ran nothing: the material and matrix are untouched until the call.
        g.Translatef(0, -0.8f, -5);
        g.CallList(base + 1);
        g.CallList(base);
    });
}

// Bent faces with one corner lit: which diagonal a face is split along shows. The driver
// splits quads in a display list along the other diagonal than in immediate mode.
TEST(Es2Layer, NonPlanarQuadsAndPolygonsSplitAsTheDriverSplits)
{
    for (bool in_list : {false, true})
    expect_alike([in_list](const api &g) {
        GLuint l = 0;
        if (in_list) {
            l = g.GenLists(1);
            g.NewList(l, GL_COMPILE);
        }
        const float pos[4] = {0, 0, 1, 0};
        light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
        material(g, GL_FRONT, 1, 1, 1, 0);
        g.Translatef(0, 0, -4);
        const float x[4] = {-2, 0, 0, -2}, y[4] = {-1.4f, -1.4f, 1.4f, 1.4f}, z[4] = {0, 0.5f, 0, -0.5f};
        const GLenum modes[2] = {GL_QUADS, GL_POLYGON};
        for (int m = 0; m < 2; m++) {
            g.Begin(modes[m]);
            for (int i = 0; i < 4; i++) {
                g.Normal3f(0, 0, i == m ? 1.0f : 0.2f);
                g.Vertex3f(x[i] + 2.0f * m, y[i], z[i]);
            }
            g.End();
        }
        g.Begin(GL_QUAD_STRIP);  // quads (0 1 3 2) (2 3 5 4) with one bright corner each
        for (int i = 0; i < 6; i++) {
            g.Normal3f(0, 0, i % 3 == 1 ? 1.0f : 0.2f);
            g.Vertex3f(-2 + 0.8f * (float)(i / 2), i % 2 ? 1.5f : 0.3f, (i % 4) * 0.2f);
        }
        g.End();
        if (in_list) {
            g.EndList();
            g.CallList(l);
        }
    });
}

// The desktop driver draws consecutive immediate-mode GL_QUADS as one draw and splits every
// quad of it along the other diagonal once any vertex of that draw lies outside the view
// volume; a quad with one bright corner shows the split. A polygon, a matrix change or any
// material call between starts a new draw; a push and pop of the same matrix does not. The last case is the walkers' floor: one large plate running past the
// near plane under a positional light, its corners lit unlike each other.
TEST(Es2Layer, ImmediateQuadsSplitAsTheClipperSplitsThem)
{
    enum between { SAME_BEGIN, NEXT_BEGIN, POLYGON, TRANSLATE, PUSH_POP, SAME_MATERIAL };
    struct other {
        const char *name;
        float x, y, z;  // the second quad's corner, eye space
        between gap;
    };
    const other others[] = {
        {"both inside", 0, -1, -4, SAME_BEGIN},
        {"crossing the near plane, same glBegin", 0, -1, 2, SAME_BEGIN},
        {"crossing the near plane, next glBegin", 0, -1, 2, NEXT_BEGIN},
        {"beyond the right edge", 8, -1, -4, NEXT_BEGIN},
        {"beyond the far plane", 0, 0, -150, SAME_BEGIN},
        {"behind a polygon", 0, -1, 2, POLYGON},
        {"behind a translation", 0, -1, 2, TRANSLATE},
        {"behind a push and pop (the same draw goes on)", 0, -1, 2, PUSH_POP},
        {"behind a material that changes nothing", 0, -1, 2, SAME_MATERIAL},
    };
    for (const other &o : others) {
        SCOPED_TRACE(o.name);
        expect_alike([&o](const api &g) {
            const float pos[4] = {0, 0, 1, 0};
            light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
            material(g, GL_FRONT, 0.8f, 0.8f, 0.8f, 128);
            const float x[4] = {-2, 2, 2, -2}, y[4] = {-1.4f, -1.4f, 1.4f, 1.4f};
            g.Begin(GL_QUADS);
            for (int i = 0; i < 4; i++) {
                g.Normal3f(0, 0, i == 1 ? 1.0f : 0.2f);
                g.Vertex3f(x[i], y[i], -4);
            }
            if (o.gap != SAME_BEGIN) {
                g.End();
                if (o.gap == POLYGON) {
                    g.Begin(GL_POLYGON);
                    for (int i = 0; i < 3; i++)
                        g.Vertex3f(3.0f + 0.1f * (float)i, 3, -5);
                    g.End();
                }
                if (o.gap == TRANSLATE)
                    g.Translatef(0, 0, 0);
                if (o.gap == PUSH_POP) {
                    g.PushMatrix();
                    g.PopMatrix();
                }
                if (o.gap == SAME_MATERIAL)
                    material(g, GL_FRONT, 0.8f, 0.8f, 0.8f, 128);
                g.Begin(GL_QUADS);
            }
            const float dx[4] = {0, 0.1f, 0.1f, 0}, dy[4] = {0, 0, 0.1f, 0.1f};
            for (int i = 0; i < 4; i++)
                g.Vertex3f(o.x + dx[i], o.y + dy[i], o.z);
            g.End();
        });
    }
    SCOPED_TRACE("a floor past the near plane");
    expect_alike([](const api &g) {
        const float pos[4] = {0, 0, 2, 1};
        light(g, GL_LIGHT0, pos, 1, 0, 0.001f, 180);
        material(g, GL_FRONT, 1, 0.1f, 0, 100);
        g.Rotatef(-17, 0, 1, 0);
        g.Translatef(0, -6, 0);
        g.Begin(GL_QUADS);
        g.Normal3f(0, 1, 0);
        g.Vertex3f(-14, 0, 5); g.Vertex3f(14, 0, 5); g.Vertex3f(14, 0, -30); g.Vertex3f(-14, 0, -30);
        g.End();
    });
}

// Bricks as the show draws them: a list called many times in a row under other matrices
// and material colours, culling switched off inside it for some faces; a second call on top
// of the first at the same depth (the first drawn must win, as in the driver); immediate
// quads across matrix and material changes. Drawn through the layer at every batching
// level, the pictures are the same to the byte and match the driver's; batched, the calls
// of the list become one draw.
void bricks(const api &g)
{
    const float pos[4] = {1, 2, 3, 1};
    light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
    g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const GLuint l = g.GenLists(1);
    g.NewList(l, GL_COMPILE);
    g.Enable(GL_CULL_FACE);
    g.PushMatrix();
    g.Rotatef(30, 1, 0, 0);
    tiles(g, 2, 0.8f);
    g.Translatef(0, 0, 0.2f);
    g.Disable(GL_CULL_FACE);  // a face seen from behind, both sides lit
    g.Rotatef(200, 0, 1, 0);
    tiles(g, 1, 0.5f);
    g.Enable(GL_CULL_FACE);
    g.PopMatrix();
    g.EndList();
    g.Translatef(-2.5f, -1.4f, -3.5f);
    for (int i = 0; i < 12; i++) {
        material(g, GL_FRONT_AND_BACK, 0.1f * (float)i, 0.5f, 1 - 0.08f * (float)i, 30);
        g.PushMatrix();
        g.Translatef(1.0f * (float)(i % 6), 1.1f * (float)(i / 6), 0);
        g.Rotatef(15.0f * (float)i, 0, 1, 0);
        g.CallList(l);
        if (i == 11) {  // the same brick again, white: it ties in depth and must lose
            material(g, GL_FRONT_AND_BACK, 1, 1, 1, 30);
            g.CallList(l);
        }
        g.PopMatrix();
    }
    for (int i = 0; i < 4; i++) {
        material(g, GL_FRONT, 1, 0.3f * (float)i, 0, 10);
        g.Translatef(1.1f, 0, 0);
        g.PushMatrix();
        g.Translatef(0, 2.6f, 0);
        tiles(g, 2, 0.9f);
        g.PopMatrix();
    }
}

std::vector<unsigned char> through_layer(int level, es2_stats *stats, const scene &s = bricks)
{
    std::vector<unsigned char> rgb((size_t)W * H * 3);
    EXPECT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
    EXPECT_EQ(es2_init(es2_linked_proc), 0) << es2_error();
    es2_set_batching(level);
    frame(layer);
    es2_take_stats(stats);
    s(layer);
    es2_flush();
    es2_take_stats(stats);
    offscreen_read_rgb(W, H, rgb.data());
    offscreen_close();
    return rgb;
}

TEST(Es2Layer, BatchedBricksMatchTheDriverAndOneDrawPerSegment)
{
    expect_alike(bricks);
    es2_stats per_segment, batched;
    const std::vector<unsigned char> one = through_layer(0, &per_segment);
    EXPECT_TRUE(one == through_layer(1, &batched)) << "segments gathered into one draw";
    EXPECT_TRUE(one == through_layer(2, &batched)) << "calls of a list drawn as instances";
    // 13 calls of 2 segments and 4 quads one by one; batched: the calls as instances
    // (and the call after a material change in between too), the quads in one draw.
    EXPECT_EQ(per_segment.draws, 13u * 2 + 4);
    EXPECT_LE(batched.draws, 3u);
    EXPECT_LT(batched.calls, per_segment.calls);
}

// Calls of one list in a row at the places given (x, y, z of the eye frame).
scene tiles_at(std::vector<std::array<float, 3>> places)
{
    return [places](const api &g) {
        const float pos[4] = {1, 2, 3, 1};
        light(g, GL_LIGHT0, pos, 1, 0, 0, 180);
        const GLuint l = g.GenLists(1);
        g.NewList(l, GL_COMPILE);
        g.Enable(GL_CULL_FACE);
        tiles(g, 2, 2.0f);
        g.EndList();
        for (const auto &at : places) {
            g.PushMatrix();
            g.Translatef(at[0], at[1], at[2]);
            g.Rotatef(20, 1, 1, 0);
            g.CallList(l);
            g.PopMatrix();
        }
    };
}

// Calls wholly outside the view volume (beside it, above it, behind the viewer, beyond the
// far plane) are left out of the instanced draw; one that crosses an edge of the picture
// is drawn, and so is one that crosses the near plane.
TEST(Es2Layer, CallsWhollyOutsideTheViewAreLeftOutOfInstancedDraws)
{
    const std::vector<std::array<float, 3>> outside = {
        {-30, 0, -3}, {0, 9, -3}, {0, 0, 4}, {0, 0, -150}, {6.5f, 0, -3}};
    const std::vector<std::array<float, 3>> seen = {
        {0, 0, -3}, {-1, 1, -4}, {3.5f, 0, -3}, {0, -2.8f, -3}, {0.5f, 0.5f, -1.2f}};
    std::vector<std::array<float, 3>> all = outside;
    all.insert(all.begin() + 2, seen.begin(), seen.end());
    expect_alike(tiles_at(all));
    es2_stats one_by_one, instanced;
    const std::vector<unsigned char> want = through_layer(0, &one_by_one, tiles_at(all));
    EXPECT_TRUE(want == through_layer(2, &instanced, tiles_at(all)));
    EXPECT_EQ(one_by_one.draws, all.size());
    EXPECT_EQ(instanced.draws, 1u);
    through_layer(2, &instanced, tiles_at(outside));
    EXPECT_EQ(instanced.draws, 0u) << "nothing of them would show";
    for (const auto &at : seen) {
        through_layer(2, &instanced, tiles_at({at}));
        EXPECT_EQ(instanced.draws, 1u) << "the call at " << at[0] << " " << at[1] << " " << at[2];
    }
}

// A lost context comes back: in a new context the layer makes its buffers, programs and
// lists again from what it kept, and draws the same picture.
TEST(Es2Layer, RestoredContextDrawsTheSameFromTheListsKept)
{
    std::vector<unsigned char> before((size_t)W * H * 3), after(before.size());
    ASSERT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
    ASSERT_EQ(es2_init(es2_linked_proc), 0) << es2_error();
    const GLuint l = es2_glGenLists(1);
    es2_glNewList(l, GL_COMPILE);
    bricks(layer);  // the whole scene, lists inside a list included
    es2_glEndList();
    frame(layer);
    es2_glCallList(l);
    es2_flush();
    offscreen_read_rgb(W, H, before.data());
    offscreen_close();

    ASSERT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
    ASSERT_EQ(es2_restore(), 0);
    frame(layer);
    es2_glCallList(l);
    es2_flush();
    offscreen_read_rgb(W, H, after.data());
    offscreen_close();
    EXPECT_TRUE(before == after);
}

TEST(Es2Layer, IsEnabledAnswersForTheStateInForceWhileCompiling)
{
    ASSERT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
    ASSERT_EQ(es2_init(es2_linked_proc), 0) << es2_error();
    const GLuint l = es2_glGenLists(1);
    es2_glNewList(l, GL_COMPILE);
    es2_glEnable(GL_CULL_FACE);
    EXPECT_FALSE(es2_glIsEnabled(GL_CULL_FACE));
    es2_glEndList();
    es2_glCallList(l);
    EXPECT_TRUE(es2_glIsEnabled(GL_CULL_FACE));
    offscreen_close();
}

}  // namespace

// The warm-up: the variants a scene compiled, warmed up in a new context, are all it needs
// there (it compiles none while drawing), and the warm-up leaves nothing in the picture.
TEST(Es2Layer, WarmedUpVariantsAreAllTheSceneCompilesAndLeaveNoTrace)
{
    std::vector<unsigned char> cold((size_t)W * H * 3), warm(cold.size());
    unsigned keys[64];
    ASSERT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
    ASSERT_EQ(es2_init(es2_linked_proc), 0) << es2_error();
    frame(layer);
    bricks(layer);
    es2_flush();
    offscreen_read_rgb(W, H, cold.data());
    offscreen_close();
    const int n = es2_variants(keys, 64);
    ASSERT_GE(n, 1);

    ASSERT_EQ(offscreen_open_es2(W, H), 0) << offscreen_error();
    ASSERT_EQ(es2_init(es2_linked_proc), 0) << es2_error();
    es2_warm_up(keys, n);
    EXPECT_EQ(es2_variants(nullptr, 0), n);
    es2_glEnable(GL_DEPTH_TEST);  // the frame's setup without its clear
    es2_glMatrixMode(GL_PROJECTION);
    es2_glFrustum(-1, 1, -0.75, 0.75, 1, 100);
    es2_glMatrixMode(GL_MODELVIEW);
    es2_glEnable(GL_LIGHTING);
    es2_glEnable(GL_LIGHT0);
    bricks(layer);
    es2_flush();
    offscreen_read_rgb(W, H, warm.data());
    offscreen_close();
    EXPECT_EQ(es2_variants(nullptr, 0), n) << "a variant compiled while drawing";
    EXPECT_TRUE(cold == warm);
}
