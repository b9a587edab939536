// The show's OpenGL 1.x subset on OpenGL ES 2.0: the layer's state and context, the entry
// points of drawing state (enables, culling, clears, the viewport), statistics. The other
// topics have a file each: matrices, lighting, programs (shader.cpp beside it), primitives,
// quad_split, lists, batching.
//
// Lighting runs per vertex in a vertex shader generated for the lights that are on and
// their kinds (directional, positional, spot), the way a fixed-function driver builds its
// own shaders; the colour is clamped per vertex and interpolated. Geometry goes out as
// indexed triangles (16-bit indices, as WebGL 1 allows), split the way Mesa splits quads
// and polygons: a fan from the first vertex, except for GL_QUADS compiled into a display
// list, which Mesa splits along the other diagonal, (0,1,3) (1,2,3), and for a run of
// immediate-mode GL_QUADS with a vertex outside the view volume, which Mesa's clipper splits
// that way too. A display list becomes one vertex and one index buffer and a list of
// commands at glEndList, with one run of geometry (a segment) between two state commands.
//
// Batching: what a segment is drawn under that changes from brick to brick (the modelview,
// the material colours, whether faces are culled) goes into a palette of uniforms, one
// entry per segment, and each vertex carries its segment's number. So consecutive segments
// become one draw, in their order: the segments of a list, immediate-mode geometry across
// matrix and material changes, and with instanced drawing consecutive calls of one list
// (one instance per call). Any other change of state draws what is gathered first.
#include "es2/es2_internal.h"

namespace es2 {

es2_stats counted;
es2_table real;
const counting_table es;
layer_state L;

void warn_once(limit_kind kind, const char *what)
{
    if (!L.warned[kind]) {
        L.warned[kind] = true;
        fprintf(stderr, "es2: %s (said once)\n", what);
    }
}

void count(call_kind k)
{
    counted.calls++;
    switch (k) {
    case CALL_DRAW: counted.draws++; break;
    case CALL_UNIFORM: counted.uniform_uploads++; break;
    case CALL_BUFFER: counted.buffer_uploads++; break;
    case CALL_STATE: counted.state_changes++; break;
    }
}

}  // namespace es2

namespace {

using namespace es2;

char error_text[256];

// Enables of the subset; culling is per segment (the palette), the rest draws first.
void set_capability(GLenum cap, bool on)
{
    bool *flag = nullptr;
    if (cap == GL_LIGHTING)
        flag = &L.st.lighting;
    else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + MAX_LIGHTS)
        flag = &L.st.light[cap - GL_LIGHT0].on;
    else if (cap == GL_CULL_FACE)
        flag = &L.st.cull;
    else if (cap == GL_DEPTH_TEST)
        flag = &L.st.depth_test;
    if (!flag || *flag == on)
        return;  // other capabilities are outside the subset and change nothing here
    if (cap == GL_CULL_FACE) {  // per segment: the draw sets ES 2.0's culling
        segment_changed();
        *flag = on;
        return;
    }
    before_change();
    *flag = on;
    if (cap == GL_DEPTH_TEST) {
        if (on)
            es.glEnable(GL_DEPTH_TEST);
        else
            es.glDisable(GL_DEPTH_TEST);
    }
}

// OpenGL 1.x's initial state.
void reset_state(void)
{
    memset(&L.st, 0, sizeof L.st);
    identity(L.st.modelview[0]);
    identity(L.st.projection[0]);
    L.st.matrix_mode = GL_MODELVIEW;
    L.st.normal[2] = 1;
    for (int i = 0; i < MAX_LIGHTS; i++) {
        light_state &l = L.st.light[i];
        const float on = i == 0 ? 1.0f : 0.0f;  // light 0 is white by default, the rest black
        const float black[4] = {0, 0, 0, 1}, colour[4] = {on, on, on, 1};
        const float position[4] = {0, 0, 1, 0};
        copy4(l.ambient, black);
        copy4(l.diffuse, colour);
        copy4(l.specular, colour);
        copy4(l.position, position);
        l.spot_direction[2] = -1;
        l.spot_cutoff = 180;
        l.attenuation[0] = 1;
    }
    for (int side = 0; side < 2; side++) {
        material_state &m = L.st.material[side];
        const float amb[4] = {0.2f, 0.2f, 0.2f, 1}, dif[4] = {0.8f, 0.8f, 0.8f, 1};
        const float black[4] = {0, 0, 0, 1};
        copy4(m.ambient, amb);
        copy4(m.diffuse, dif);
        copy4(m.specular, black);
        copy4(m.emission, black);
    }
    const float model_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    copy4(L.st.model_ambient, model_ambient);
    L.st.cull_mode = GL_BACK;
    L.st.shade_model = GL_SMOOTH;
}

// Creates what the layer keeps in the ES 2.0 context: the stream and instance buffers,
// every display list's buffers from the geometry kept, and the drawing state. The
// variants are compiled again when first drawn with.
void make_es_objects(void)
{
    L.gpu = es_objects();
    L.lighting_serial++;  // every variant uploads the lights anew

    // The palette takes what the vertex stage's uniforms hold beside the lights'.
    GLint vectors = 0;
    es.glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
    L.palette_room = (vectors - 80) / ES2_PAL_VECTORS;
    L.palette_room = L.palette_room < 1 ? 1 : L.palette_room > MAX_PALETTE ? MAX_PALETTE : L.palette_room;
    L.palette_limit = L.batching == 0 ? 1 : L.palette_room;

    for (page &p : L.pages) {
        p.vbo = p.ibo = 0;
        upload_page(p);
    }
    es.glEnableVertexAttribArray(A_POS);
    es.glEnableVertexAttribArray(A_NRM);
    L.gpu.instance_vbo = 0;
    if (L.instancing) {
        float numbers[MAX_PALETTE];
        for (int i = 0; i < MAX_PALETTE; i++)
            numbers[i] = (float)i;
        es.glGenBuffers(1, &L.gpu.instance_vbo);
        es.glBindBuffer(GL_ARRAY_BUFFER, L.gpu.instance_vbo);
        es.glBufferData(GL_ARRAY_BUFFER, sizeof numbers, numbers, GL_STATIC_DRAW);
        es.glVertexAttribPointer(A_INST, 1, GL_FLOAT, GL_FALSE, sizeof(float), nullptr);
        es.glVertexAttribDivisor(A_INST, 1);
        es.glEnableVertexAttribArray(A_INST);
        L.gpu.bound_vbo = L.gpu.instance_vbo;
    }
    es.glGenBuffers(1, &L.gpu.stream_vbo);
    es.glGenBuffers(1, &L.gpu.stream_ibo);
    bind_geometry(L.gpu.stream_vbo, L.gpu.stream_ibo, 0);
    orphan_stream();
    es.glDisable(GL_CULL_FACE);
    if (L.st.depth_test)
        es.glEnable(GL_DEPTH_TEST);
    else
        es.glDisable(GL_DEPTH_TEST);
    es.glDepthFunc(GL_LESS);
    es.glCullFace(L.st.cull_mode);
    es.glFrontFace(GL_CCW);
    es.glClearColor(L.st.clear_color[0], L.st.clear_color[1], L.st.clear_color[2], L.st.clear_color[3]);
    es.glClearDepthf(1);
}

// Whether the context offers instanced drawing, and its entry points if so.
bool find_instancing(es2_loader load)
{
    real.glDrawElementsInstanced = nullptr;
    real.glVertexAttribDivisor = nullptr;
    const char *ext = (const char *)real.glGetString(GL_EXTENSIONS);
    const char *version = (const char *)real.glGetString(GL_VERSION);
    const char *suffix = nullptr;
    if (ext && strstr(ext, "GL_ANGLE_instanced_arrays"))
        suffix = "ANGLE";
    else if (ext && strstr(ext, "GL_EXT_instanced_arrays"))
        suffix = "EXT";
    else if (version && strncmp(version, "OpenGL ES 3", 11) == 0)
        suffix = "";
    if (!suffix)
        return false;
    char name[64];
    snprintf(name, sizeof name, "glDrawElementsInstanced%s", suffix);
    real.glDrawElementsInstanced = (es2_draw_instanced_fn)load(name);
    snprintf(name, sizeof name, "glVertexAttribDivisor%s", suffix);
    real.glVertexAttribDivisor = (es2_attrib_divisor_fn)load(name);
    return real.glDrawElementsInstanced && real.glVertexAttribDivisor;
}

}  // namespace

extern "C" {

const char *es2_error(void)
{
    return error_text;
}

int es2_init(es2_loader load)
{
#define ES2_LOAD(f)                                                                   \
    real.f = (decltype(real.f))load(#f);                                              \
    if (!real.f) {                                                                    \
        snprintf(error_text, sizeof error_text, "no OpenGL ES 2.0 entry point %s", #f); \
        return -1;                                                                    \
    }
    ES2_CALLS(ES2_LOAD)
#undef ES2_LOAD
    // A new context: whatever was made in an earlier one is gone with it.
    L = layer_state();
    reset_state();
    L.has_instancing = find_instancing(load);
    L.instancing = L.has_instancing;
    make_es_objects();
    counted = es2_stats();
    return 0;
}

int es2_restore(void)
{
    if (!real.glClear)
        return -1;
    // The objects of the lost context are gone with it: nothing to delete.
    L.has_instancing = L.has_instancing && real.glDrawElementsInstanced;
    make_es_objects();
    return 0;
}

void es2_set_batching(int level)
{
    es2_flush();
    L.batching = level < 0 ? 0 : level > 2 ? 2 : level;
    L.instancing = L.has_instancing && L.batching == 2;
    L.palette_limit = L.batching == 0 ? 1 : L.palette_room;
}

void es2_take_stats(es2_stats *stats)
{
    *stats = counted;
    counted = es2_stats();
}

void es2_set_drawing(int on)
{
    if (!on)
        es2_flush();
    L.drawing = on != 0;
}

void es2_flush(void)
{
    before_change();
}

void es2_glEnable(GLenum cap)
{
    if (L.compiling) { record(C_ENABLE, cap); return; }
    set_capability(cap, true);
}

void es2_glDisable(GLenum cap)
{
    if (L.compiling) { record(C_DISABLE, cap); return; }
    set_capability(cap, false);
}

GLboolean es2_glIsEnabled(GLenum cap)
{
    // Answers for the state in force: commands being compiled into a list have not run.
    if (cap == GL_LIGHTING) return L.st.lighting;
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + MAX_LIGHTS) return L.st.light[cap - GL_LIGHT0].on;
    if (cap == GL_CULL_FACE) return L.st.cull;
    if (cap == GL_DEPTH_TEST) return L.st.depth_test;
    return GL_FALSE;
}

void es2_glCullFace(GLenum mode)
{
    if (L.compiling) { record(C_CULL_FACE, mode); return; }
    if (mode == L.st.cull_mode || (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK))
        return;
    before_change();
    L.st.cull_mode = mode;
    es.glCullFace(mode);
}

void es2_glShadeModel(GLenum mode)
{
    // Flat shading (the colour of each triangle's last vertex) is outside the subset: the
    // show shades smoothly throughout. The setting is kept for whoever asks.
    if (L.compiling) { record(C_SHADE_MODEL, mode); return; }
    if (mode == GL_SMOOTH || mode == GL_FLAT)
        L.st.shade_model = mode;
}

void es2_glClear(GLbitfield mask)
{
    if (L.compiling) { record(C_CLEAR, mask); return; }
    before_change();
    if (L.drawing)
        es.glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void es2_glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    if (L.compiling) {
        const float v[4] = {r, g, b, a};
        record(C_CLEAR_COLOR, 0, 0, v, 4);
        return;
    }
    const float c[4] = {r < 0 ? 0 : r > 1 ? 1 : r, g < 0 ? 0 : g > 1 ? 1 : g,
                        b < 0 ? 0 : b > 1 ? 1 : b, a < 0 ? 0 : a > 1 ? 1 : a};
    if (same(L.st.clear_color, c, 4))
        return;
    copy4(L.st.clear_color, c);
    es.glClearColor(c[0], c[1], c[2], c[3]);
}

// The window's new size. OpenGL 1.x would record glViewport in a list being compiled; the
// show never compiles one, and the layer sets it at once, compiling or not.
void es2_glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    before_change();
    es.glViewport(x, y, width, height);
}

}  // extern "C"
