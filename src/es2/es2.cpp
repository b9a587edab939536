// The show's OpenGL 1.x subset on OpenGL ES 2.0: state, matrices, primitives, display lists.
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
#include "es2/es2.h"
#include "es2/es2_calls.h"
#include "es2/es2_shader.h"
#include "es2/gl_params.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// What the layer has sent to ES 2.0 since the statistics were last taken.
enum call_kind { CALL_DRAW, CALL_UNIFORM, CALL_BUFFER, CALL_STATE };
es2_stats counted;

constexpr bool starts(const char *s, const char *prefix)
{
    return !*prefix || (*s == *prefix && starts(s + 1, prefix + 1));
}
constexpr call_kind kind_of(const char *name)
{
    return starts(name, "glDraw") ? CALL_DRAW
           : starts(name, "glUniform") ? CALL_UNIFORM
           : starts(name, "glBuffer") ? CALL_BUFFER : CALL_STATE;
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

struct es2_table {
#define ES2_FIELD(f) decltype(&::f) f;
    ES2_CALLS(ES2_FIELD)
#undef ES2_FIELD
    es2_draw_instanced_fn glDrawElementsInstanced;  // null without instanced drawing
    es2_attrib_divisor_fn glVertexAttribDivisor;
};
es2_table real;

// The entry points as the layer calls them: each call counted by its kind.
struct counting_table {
#define ES2_FIELD(f)                                     \
    template <typename... A> auto f(A... a) const        \
    {                                                    \
        count(kind_of(#f));                              \
        return real.f(a...);                             \
    }
    ES2_CALLS(ES2_FIELD)
    ES2_FIELD(glDrawElementsInstanced)
    ES2_FIELD(glVertexAttribDivisor)
#undef ES2_FIELD
};
const counting_table es;

char error_text[256];

enum {
    MAX_LIGHTS = 8,
    MODELVIEW_DEPTH = 32,   // as OpenGL 1.x guarantees at least
    PROJECTION_DEPTH = 4,   // likewise 2; a little more costs nothing
    MAX_NESTING = 64,       // display lists calling lists, as the desktop driver allows
    MAX_PROGRAMS = 64,      // shader variants kept at once
    MAX_SEGMENT = 65535,    // vertices a 16-bit index reaches
    MAX_PALETTE = 32,     // segments per draw: a longer palette compiles and runs slower in SwiftShader
};

// One vertex as the shaders read it: object-space position and the number of the segment
// it belongs to (its palette entry) in one attribute, and the normal.
struct vertex {
    float p[3], seg;
    float n[3];
};

// Vertex attributes' locations.
enum { A_POS, A_NRM, A_INST };

struct light_state {
    float ambient[4], diffuse[4], specular[4];  // colours, any range
    float position[4];                          // eye space, as set
    float spot_direction[3];                    // eye space, as set
    float spot_exponent;                        // 0..128
    float spot_cutoff;                          // degrees, 0..90 or 180 (no spot)
    float attenuation[3];                       // constant, linear, quadratic
    bool on;
};

struct material_state {
    float ambient[4], diffuse[4], specular[4], emission[4];
    float shininess;  // 0..128
};

struct gl_state {
    float modelview[MODELVIEW_DEPTH][16];  // column-major, [top] is current
    int modelview_top;
    float projection[PROJECTION_DEPTH][16];
    int projection_top;
    GLenum matrix_mode;
    float normal[3];  // the current normal
    light_state light[MAX_LIGHTS];
    material_state material[2];  // front, back
    float model_ambient[4];
    bool two_side, lighting, cull, depth_test;
    GLenum cull_mode, shade_model;
    float clear_color[4];
};


// Geometry being gathered: vertices and triangle indices relative to a segment's base.
struct geometry {
    std::vector<vertex> v;
    std::vector<uint16_t> i;
    size_t base = 0;   // first vertex of the open segment
    size_t first = 0;  // first index of the open draw
};

enum cmd_kind : uint8_t {
    C_DRAW, C_CALL, C_TRANSLATE, C_ROTATE, C_SCALE, C_PUSH, C_POP, C_LOAD_IDENTITY,
    C_MATRIX_MODE, C_FRUSTUM, C_LIGHTFV, C_LIGHTF, C_LIGHT_MODELI, C_LIGHT_MODELFV,
    C_MATERIALFV, C_MATERIALF, C_ENABLE, C_DISABLE, C_CULL_FACE, C_SHADE_MODEL, C_CLEAR,
    C_CLEAR_COLOR, C_NORMAL,
};

// One recorded command. A draw holds its base vertex in `a`, its first index in `b`, its
// index count in `c` and its segment's number in `seg`; other commands their enums in a, b
// and values in v.
struct command {
    cmd_kind kind;
    uint32_t a, b, c, seg;
    float v[6];
};

// Display lists' geometry lies in pages: a page is one vertex and one index buffer that
// many lists share (each list's indices raised to where its vertices lie), so that going
// from one list to the next binds nothing. A list of more vertices than a 16-bit index
// reaches has a page of its own. The geometry is kept here too, to be uploaded again into
// a new context. The room of a list compiled again or deleted is not used again.
struct page {
    std::vector<vertex> v;
    std::vector<uint16_t> i;
    GLuint vbo = 0, ibo = 0;
    bool shared = false;  // other lists may join it
};

struct display_list {
    std::vector<command> cmds;
    int page = -1;  // where its geometry lies, -1 if it has none
    bool defined = false;
    // A call of the list can be one instance of an instanced draw: it holds only draws
    // (segments 0..segments-1, contiguous, one base) and commands that the palette takes
    // (matrices, materials, culling on or off, the normal).
    bool instanceable = false;
    uint32_t segments = 0, base = 0, first = 0, end = 0;
};


// Immediate mode: geometry batched under the current state. Each batch is appended to the
// stream buffers behind the batches drawn before it (its indices raised to where its
// vertices land), so that the vertex arrays stay as they are and no buffer is reallocated;
// when a batch no longer fits, the buffers are orphaned and filled again from the start.
const size_t STREAM_VERTICES = MAX_SEGMENT + 1;  // all a 16-bit index reaches
const size_t STREAM_INDICES = 3 * MAX_SEGMENT;   // more than a full segment's triangles need

// The desktop driver draws consecutive immediate-mode GL_QUADS primitives (no other
// primitive and no state change between them) as one draw, and splits its quads by the
// path that draw takes: (0,1,2) (0,2,3) when every vertex lies inside the view volume, but
// (0,1,3) (1,2,3), the clipper's split, as soon as any vertex of the draw lies outside it
// (a floor running past the near plane or the edge of the screen). Quads whose corners are
// lit unlike each other show the split, so the layer follows the same run.
const size_t NO_RUN = (size_t)-1;

// The draw being gathered: segments of immediate-mode geometry or of one list.
enum source_kind { SRC_NONE, SRC_IMMEDIATE, SRC_LIST };
struct pending_draw {
    source_kind source;
    GLuint list;            // SRC_LIST: its name
    uint32_t base;          // SRC_LIST: its base vertex
    uint32_t first, end;    // SRC_LIST: the index range (of one instance)
    uint32_t first_seg;     // SRC_LIST: the segment in palette entry 0
    int entries;            // palette entries used
    int instances;          // SRC_LIST: calls gathered as instances, or 0 (no instancing)
    int culled, uncull;     // segments drawn with culling on, and off
};

struct program {
    GLuint id;
    unsigned key;
    unsigned lighting_serial;  // what was last uploaded
    float base, stride;        // u_base and u_stride as last uploaded
    GLint pal, ubase, ustride, ambient, lamb, ldif, lspe, lpos, lhalf, latt, spot, spotexp;
};

// Matrices as the shaders take them, worked out once per change.
struct matrix_uniforms {
    unsigned serial;
    float mvp[16], mv[16], nm[9];
};

// Lights as the shaders take them: colours, the eye-space position (for a directional
// light the unit direction towards it, with its half vector for the infinite viewer),
// attenuation and spot cone; and the scene's ambient light. The material colours they
// are multiplied with come per segment, from the palette.
struct lighting_uniforms {
    unsigned serial;
    float ambient[4];
    float lamb[MAX_LIGHTS][3], ldif[MAX_LIGHTS][3], lspe[MAX_LIGHTS][3];
    float lpos[MAX_LIGHTS][4], lhalf[MAX_LIGHTS][3], latt[MAX_LIGHTS][3];
    float spot[MAX_LIGHTS][4], spotexp[MAX_LIGHTS];
};

// What the layer keeps in the ES 2.0 context, and what it knows of that context's state.
// A new context (es2_init, or es2_restore after a loss) starts it afresh in one assignment.
struct es_objects {
    GLuint stream_vbo = 0, stream_ibo = 0;  // immediate mode's stream buffers
    size_t stream_vertices_used = 0, stream_indices_used = 0;
    GLuint bound_vbo = 0, bound_ibo = 0;    // bound now: saves rebinding for every draw
    size_t bound_base = (size_t)-1;
    bool gl_cull_on = false;                // whether ES 2.0 culls now
    GLuint instance_vbo = 0;                // instance numbers 0, 1, 2, ... for a_inst
    program programs[MAX_PROGRAMS] = {};    // the variants compiled
    int program_count = 0;
    program *active = nullptr;
    // The draw being gathered, and its palette: one entry per segment (es2_shader.h).
    pending_draw batch = {};
    float palette[MAX_PALETTE][ES2_PAL_VECTORS][4] = {};
    bool segment_dirty = true;  // immediate mode: the palette entry in use no longer matches
    int instance_call = -1;     // the instance a list call being run fills, or -1
};

// The layer's whole state. es2_init starts it afresh in one assignment.
struct layer_state {
    gl_state st;                    // OpenGL 1.x's state, as reset_state sets it
    unsigned matrix_serial = 1;     // counts changes of either matrix
    unsigned lighting_serial = 1;   // counts changes of lights and the light model
    bool drawing = true;
    matrix_uniforms mu = {};
    lighting_uniforms lu = {};
    std::vector<page> pages;
    std::vector<display_list> lists = std::vector<display_list>(1);  // by name; [0] unused
    GLuint next_list = 1;
    // Compiling: the list, its gathered geometry and the normal current within it.
    GLuint compiling = 0;
    std::vector<command> compiled;
    geometry compiled_geometry;
    float compile_normal[3] = {};
    bool compile_normal_set = false;
    uint32_t compiled_segments = 0;  // draws closed so far: the number of the segment open
    geometry immediate;              // immediate-mode geometry gathered (see above)
    size_t quad_run_first = NO_RUN;  // first index in `immediate` of the open run, or NO_RUN
    bool quad_run_clipped = false;   // a vertex of the open run lies outside the view volume
    // glBegin/glEnd in progress.
    bool in_begin = false;
    GLenum begin_mode = 0;
    std::vector<vertex> primitive;
    // How draws are gathered (es2_set_batching), and what the context allows.
    int palette_room = 1;    // entries the context's uniforms hold, 1..MAX_PALETTE
    int palette_limit = 1;   // entries used per draw: palette_room, or 1 drawing per segment
    bool has_instancing = false;  // the context draws instances
    bool instancing = false;      // ... and batching may use them
    int batching = 2;
    es_objects gpu;
};
layer_state L;

// ---- matrices -------------------------------------------------------------

#define M(m, row, col) (m)[(col) * 4 + (row)]

void identity(float *m)
{
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(m, id, sizeof id);
}

// product = a * b, in single precision as the desktop driver does it.
void multiply(float *product, const float *a, const float *b)
{
    float p[16];
    for (int i = 0; i < 4; i++) {
        const float ai0 = M(a, i, 0), ai1 = M(a, i, 1), ai2 = M(a, i, 2), ai3 = M(a, i, 3);
        M(p, i, 0) = ai0 * M(b, 0, 0) + ai1 * M(b, 1, 0) + ai2 * M(b, 2, 0) + ai3 * M(b, 3, 0);
        M(p, i, 1) = ai0 * M(b, 0, 1) + ai1 * M(b, 1, 1) + ai2 * M(b, 2, 1) + ai3 * M(b, 3, 1);
        M(p, i, 2) = ai0 * M(b, 0, 2) + ai1 * M(b, 1, 2) + ai2 * M(b, 2, 2) + ai3 * M(b, 3, 2);
        M(p, i, 3) = ai0 * M(b, 0, 3) + ai1 * M(b, 1, 3) + ai2 * M(b, 2, 3) + ai3 * M(b, 3, 3);
    }
    memcpy(product, p, sizeof p);
}

float *current_matrix(void)
{
    if (L.st.matrix_mode == GL_PROJECTION)
        return L.st.projection[L.st.projection_top];
    return L.st.modelview[L.st.modelview_top];
}

float *modelview(void)
{
    return L.st.modelview[L.st.modelview_top];
}

void rotation(float *r, float angle, float x, float y, float z)
{
    // As the desktop driver: the angle in radians rounded to single precision first.
    const float s = sinf((float)(angle * M_PI / 180.0)), c = cosf((float)(angle * M_PI / 180.0));
    identity(r);
    // Rotations about one axis get exact zeros and ones, as in the desktop driver.
    if (x == 0 && y == 0 && z != 0) {
        M(r, 0, 0) = c; M(r, 1, 1) = c;
        M(r, 0, 1) = z < 0 ? s : -s; M(r, 1, 0) = z < 0 ? -s : s;
        return;
    }
    if (x == 0 && z == 0 && y != 0) {
        M(r, 0, 0) = c; M(r, 2, 2) = c;
        M(r, 0, 2) = y < 0 ? -s : s; M(r, 2, 0) = y < 0 ? s : -s;
        return;
    }
    if (y == 0 && z == 0 && x != 0) {
        M(r, 1, 1) = c; M(r, 2, 2) = c;
        M(r, 1, 2) = x < 0 ? s : -s; M(r, 2, 1) = x < 0 ? -s : s;
        return;
    }
    const float mag = sqrtf(x * x + y * y + z * z);
    if (mag <= 1.0e-4f)
        return;  // no axis: the identity
    x /= mag; y /= mag; z /= mag;
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
    const float xs = x * s, ys = y * s, zs = z * s, one_c = 1.0f - c;
    M(r, 0, 0) = (one_c * xx) + c; M(r, 0, 1) = (one_c * xy) - zs; M(r, 0, 2) = (one_c * zx) + ys;
    M(r, 1, 0) = (one_c * xy) + zs; M(r, 1, 1) = (one_c * yy) + c; M(r, 1, 2) = (one_c * yz) - xs;
    M(r, 2, 0) = (one_c * zx) - ys; M(r, 2, 1) = (one_c * yz) + xs; M(r, 2, 2) = (one_c * zz) + c;
}

// ---- drawing state ----------------------------------------------------------

void flush_batch(void);

void end_quad_run(void)
{
    L.quad_run_first = NO_RUN;
}

// A change of drawing state that the palette does not carry first draws what is gathered.
void before_change(void)
{
    if (L.gpu.batch.source != SRC_NONE)
        flush_batch();
}

// A change that the palette carries (the modelview, a material colour, culling on or
// off): the next geometry takes a new entry. The driver ends its draw here all the same.
void segment_changed(void)
{
    L.gpu.segment_dirty = true;
    end_quad_run();
}

void copy4(float *to, const float *from)
{
    memcpy(to, from, 4 * sizeof(float));
}

bool same(const float *a, const float *b, int n)
{
    return memcmp(a, b, (size_t)n * sizeof(float)) == 0;
}

void set_light_param(light_state &l, GLenum pname, const GLfloat *p)
{
    float t[4];
    const float *m = modelview();
    switch (pname) {
    case GL_AMBIENT: copy4(t, p); break;
    case GL_DIFFUSE: copy4(t, p); break;
    case GL_SPECULAR: copy4(t, p); break;
    case GL_POSITION:
        // A light's position is kept in eye space: the modelview current now places it.
        for (int r = 0; r < 4; r++)
            t[r] = M(m, r, 0) * p[0] + M(m, r, 1) * p[1] + M(m, r, 2) * p[2] + M(m, r, 3) * p[3];
        break;
    case GL_SPOT_DIRECTION:
        for (int r = 0; r < 3; r++)
            t[r] = M(m, r, 0) * p[0] + M(m, r, 1) * p[1] + M(m, r, 2) * p[2];
        t[3] = 0;
        break;
    case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION:
        t[0] = p[0];
        break;
    default:
        return;  // not a light parameter: ignored, as the driver ignores it with an error
    }
    float *target = nullptr;
    int n = 4;
    switch (pname) {
    case GL_AMBIENT: target = l.ambient; break;
    case GL_DIFFUSE: target = l.diffuse; break;
    case GL_SPECULAR: target = l.specular; break;
    case GL_POSITION: target = l.position; break;
    case GL_SPOT_DIRECTION: target = l.spot_direction; n = 3; break;
    case GL_SPOT_EXPONENT: target = &l.spot_exponent; n = 1; break;
    case GL_SPOT_CUTOFF: target = &l.spot_cutoff; n = 1; break;
    case GL_CONSTANT_ATTENUATION: target = &l.attenuation[0]; n = 1; break;
    case GL_LINEAR_ATTENUATION: target = &l.attenuation[1]; n = 1; break;
    case GL_QUADRATIC_ATTENUATION: target = &l.attenuation[2]; n = 1; break;
    }
    if (pname == GL_SPOT_EXPONENT && (t[0] < 0 || t[0] > 128))
        return;
    if (pname == GL_SPOT_CUTOFF && t[0] != 180 && (t[0] < 0 || t[0] > 90))
        return;
    if (same(target, t, n))
        return;
    before_change();
    memcpy(target, t, (size_t)n * sizeof(float));
    L.lighting_serial++;
}

void set_material_param(material_state &m, GLenum pname, const GLfloat *p)
{
    switch (pname) {
    case GL_AMBIENT:
        if (!same(m.ambient, p, 4)) { segment_changed(); copy4(m.ambient, p); }
        break;
    case GL_DIFFUSE:
        if (!same(m.diffuse, p, 4)) { segment_changed(); copy4(m.diffuse, p); }
        break;
    case GL_SPECULAR:
        if (!same(m.specular, p, 4)) { segment_changed(); copy4(m.specular, p); }
        break;
    case GL_EMISSION:
        if (!same(m.emission, p, 4)) { segment_changed(); copy4(m.emission, p); }
        break;
    case GL_AMBIENT_AND_DIFFUSE:
        set_material_param(m, GL_AMBIENT, p);
        set_material_param(m, GL_DIFFUSE, p);
        break;
    case GL_SHININESS:
        if (p[0] >= 0 && p[0] <= 128 && m.shininess != p[0]) {
            segment_changed();
            m.shininess = p[0];
        }
        break;
    default:
        break;
    }
}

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

void matrix_changed(void)
{
    L.matrix_serial++;
    segment_changed();
}

// ---- shader variants and their uniforms ------------------------------------



// The variant for the current state: lighting, two-sided, and every light's kind.
unsigned state_key(void)
{
    if (!L.st.lighting)
        return 0;
    unsigned key = ES2_KEY_LIT | (L.st.two_side ? ES2_KEY_TWO_SIDE : 0);
    for (int i = 0; i < MAX_LIGHTS; i++) {
        const light_state &l = L.st.light[i];
        unsigned kind = ES2_LIGHT_OFF;
        if (l.on)
            kind = l.position[3] == 0 ? ES2_LIGHT_DIRECTIONAL
                   : l.spot_cutoff == 180 ? ES2_LIGHT_POSITIONAL : ES2_LIGHT_SPOT;
        key |= kind << (2 * i + ES2_KEY_LIGHT_SHIFT);
    }
    return key;
}

GLuint compile_shader(GLenum type, const char *source)
{
    GLuint s = es.glCreateShader(type);
    es.glShaderSource(s, 1, &source, nullptr);
    es.glCompileShader(s);
    GLint ok = 0;
    es.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        es.glGetShaderInfoLog(s, sizeof log, nullptr, log);
        fprintf(stderr, "es2: shader does not compile: %s\n%s\n", log, source);
    }
    return s;
}

program *make_program(unsigned key)
{
    if (L.gpu.program_count == MAX_PROGRAMS) {
        es.glDeleteProgram(L.gpu.programs[0].id);
        memmove(&L.gpu.programs[0], &L.gpu.programs[1], sizeof(program) * (MAX_PROGRAMS - 1));
        L.gpu.program_count--;
    }
    static char vs[ES2_SHADER_TEXT], fs[ES2_SHADER_TEXT];
    es2_shader_text(key, L.palette_room, vs, fs);
    const GLuint v = compile_shader(GL_VERTEX_SHADER, vs);
    const GLuint f = compile_shader(GL_FRAGMENT_SHADER, fs);
    program &p = L.gpu.programs[L.gpu.program_count++];
    memset(&p, 0, sizeof p);
    p.id = es.glCreateProgram();
    p.key = key;
    p.base = p.stride = -1;
    es.glAttachShader(p.id, v);
    es.glAttachShader(p.id, f);
    es.glBindAttribLocation(p.id, A_POS, "a_pos");
    es.glBindAttribLocation(p.id, A_NRM, "a_nrm");
    es.glBindAttribLocation(p.id, A_INST, "a_inst");
    es.glLinkProgram(p.id);
    es.glDeleteShader(v);
    es.glDeleteShader(f);
    GLint ok = 0;
    es.glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        es.glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        fprintf(stderr, "es2: shader does not link: %s\n", log);
    }
    p.pal = es.glGetUniformLocation(p.id, "u_pal");
    p.ubase = es.glGetUniformLocation(p.id, "u_base");
    p.ustride = es.glGetUniformLocation(p.id, "u_stride");
    p.ambient = es.glGetUniformLocation(p.id, "u_ambient");
    p.lamb = es.glGetUniformLocation(p.id, "u_lamb");
    p.ldif = es.glGetUniformLocation(p.id, "u_ldif");
    p.lspe = es.glGetUniformLocation(p.id, "u_lspe");
    p.lpos = es.glGetUniformLocation(p.id, "u_lpos");
    p.lhalf = es.glGetUniformLocation(p.id, "u_lhalf");
    p.latt = es.glGetUniformLocation(p.id, "u_latt");
    p.spot = es.glGetUniformLocation(p.id, "u_spot");
    p.spotexp = es.glGetUniformLocation(p.id, "u_spotexp");
    return &p;
}


void update_matrix_uniforms(void)
{
    if (L.mu.serial == L.matrix_serial)
        return;
    L.mu.serial = L.matrix_serial;
    const float *m = modelview();
    memcpy(L.mu.mv, m, sizeof L.mu.mv);
    multiply(L.mu.mvp, L.st.projection[L.st.projection_top], m);
    // Normals go through the inverse transpose of the modelview's upper 3x3, and are not
    // normalised again. Column-major inverse transpose = the inverse stored row by row.
    const float a = M(m, 0, 0), b = M(m, 0, 1), c = M(m, 0, 2);
    const float d = M(m, 1, 0), e = M(m, 1, 1), f = M(m, 1, 2);
    const float g = M(m, 2, 0), h = M(m, 2, 1), i = M(m, 2, 2);
    const float A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float k = det != 0 ? 1.0f / det : 0.0f;
    const float inv[9] = {  // row-major inverse
        A * k, (c * h - b * i) * k, (b * f - c * e) * k,
        B * k, (a * i - c * g) * k, (c * d - a * f) * k,
        C * k, (b * g - a * h) * k, (a * e - b * d) * k,
    };
    memcpy(L.mu.nm, inv, sizeof inv);
}


void normalize3(float *out, const float *v)
{
    const float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float k = len > 0 ? 1.0f / len : 0.0f;
    out[0] = v[0] * k; out[1] = v[1] * k; out[2] = v[2] * k;
}

void update_lighting_uniforms(void)
{
    if (L.lu.serial == L.lighting_serial)
        return;
    L.lu.serial = L.lighting_serial;
    copy4(L.lu.ambient, L.st.model_ambient);
    for (int i = 0; i < MAX_LIGHTS; i++) {
        const light_state &l = L.st.light[i];
        memcpy(L.lu.lamb[i], l.ambient, sizeof L.lu.lamb[i]);
        memcpy(L.lu.ldif[i], l.diffuse, sizeof L.lu.ldif[i]);
        memcpy(L.lu.lspe[i], l.specular, sizeof L.lu.lspe[i]);
        copy4(L.lu.lpos[i], l.position);
        if (l.position[3] == 0) {
            normalize3(L.lu.lpos[i], l.position);
            const float h[3] = {L.lu.lpos[i][0], L.lu.lpos[i][1], L.lu.lpos[i][2] + 1};
            normalize3(L.lu.lhalf[i], h);
        } else {
            L.lu.lhalf[i][0] = L.lu.lhalf[i][1] = L.lu.lhalf[i][2] = 0;
        }
        memcpy(L.lu.latt[i], l.attenuation, sizeof L.lu.latt[i]);
        normalize3(L.lu.spot[i], l.spot_direction);
        L.lu.spot[i][3] = (float)cos(l.spot_cutoff * M_PI / 180.0);
        L.lu.spotexp[i] = l.spot_exponent;
    }
}

// Makes the variant `key` current, with the lights' uniforms as they are now.
void use_program(unsigned key)
{
    if (!L.gpu.active || L.gpu.active->key != key) {
        L.gpu.active = nullptr;
        for (int i = 0; i < L.gpu.program_count; i++)
            if (L.gpu.programs[i].key == key)
                L.gpu.active = &L.gpu.programs[i];
        if (!L.gpu.active)
            L.gpu.active = make_program(key);
        es.glUseProgram(L.gpu.active->id);
    }
    program &p = *L.gpu.active;
    if (p.lighting_serial != L.lighting_serial && (key & ES2_KEY_LIT)) {
        p.lighting_serial = L.lighting_serial;
        update_lighting_uniforms();
        es.glUniform4fv(p.ambient, 1, L.lu.ambient);
        es.glUniform3fv(p.lamb, MAX_LIGHTS, &L.lu.lamb[0][0]);
        es.glUniform3fv(p.ldif, MAX_LIGHTS, &L.lu.ldif[0][0]);
        es.glUniform3fv(p.lspe, MAX_LIGHTS, &L.lu.lspe[0][0]);
        es.glUniform4fv(p.lpos, MAX_LIGHTS, &L.lu.lpos[0][0]);
        es.glUniform3fv(p.lhalf, MAX_LIGHTS, &L.lu.lhalf[0][0]);
        if (p.latt >= 0) es.glUniform3fv(p.latt, MAX_LIGHTS, &L.lu.latt[0][0]);
        if (p.spot >= 0) es.glUniform4fv(p.spot, MAX_LIGHTS, &L.lu.spot[0][0]);
        if (p.spotexp >= 0) es.glUniform1fv(p.spotexp, MAX_LIGHTS, L.lu.spotexp);
    }
}

void bind_geometry(GLuint vbo, GLuint ibo, size_t base)
{
    if (vbo != L.gpu.bound_vbo) {
        es.glBindBuffer(GL_ARRAY_BUFFER, vbo);
        L.gpu.bound_vbo = vbo;
        L.gpu.bound_base = (size_t)-1;
    }
    if (ibo != L.gpu.bound_ibo) {
        es.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        L.gpu.bound_ibo = ibo;
    }
    if (base != L.gpu.bound_base) {
        const size_t offset = base * sizeof(vertex);
        es.glVertexAttribPointer(A_POS, 4, GL_FLOAT, GL_FALSE, sizeof(vertex), (const void *)offset);
        es.glVertexAttribPointer(A_NRM, 3, GL_FLOAT, GL_FALSE, sizeof(vertex),
                                 (const void *)(offset + offsetof(vertex, n)));
        L.gpu.bound_base = base;
    }
}

// Writes the palette entry `e` for the state in force: the segment drawn next is drawn
// under it.
void write_entry(int e)
{
    update_matrix_uniforms();
    float(*p)[4] = L.gpu.palette[e];
    memcpy(p[ES2_PAL_MVP], L.mu.mvp, sizeof L.mu.mvp);
    for (int c = 0; c < 3; c++) {
        memcpy(p[ES2_PAL_NORMAL + c], &L.mu.nm[3 * c], 3 * sizeof(float));
        p[ES2_PAL_NORMAL + c][3] = 0;
        for (int k = 0; k < 4; k++)
            p[ES2_PAL_MODELVIEW + c][k] = M(L.mu.mv, c, k);
    }
    p[ES2_PAL_NORMAL][3] = L.st.cull ? 1.0f : 0.0f;
    for (int side = 0; side < 2; side++) {
        const material_state &m = L.st.material[side];
        float(*q)[4] = &p[side ? ES2_PAL_BACK : ES2_PAL_FRONT];
        copy4(q[0], m.ambient);
        q[0][3] = m.shininess;
        copy4(q[1], m.diffuse);
        copy4(q[2], m.specular);
        copy4(q[3], m.emission);
    }
    if (L.st.cull)
        L.gpu.batch.culled++;
    else
        L.gpu.batch.uncull++;
}

// Gives the stream buffers fresh storage (the driver keeps the old one for draws that still
// read it) and starts filling them from the start. They must be bound.
void orphan_stream(void)
{
    es.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(STREAM_VERTICES * sizeof(vertex)), nullptr,
                    GL_STREAM_DRAW);
    es.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(STREAM_INDICES * sizeof(uint16_t)),
                    nullptr, GL_STREAM_DRAW);
    L.gpu.stream_vertices_used = L.gpu.stream_indices_used = 0;
}

void set_uniform(GLint location, float &uploaded, float value)
{
    if (uploaded != value) {
        uploaded = value;
        es.glUniform1f(location, value);
    }
}

// Draws what is gathered, in one draw, under the state in force (which is the state it was
// gathered under: every change outside the palette draws it first).
void flush_batch(void)
{
    pending_draw b = L.gpu.batch;
    L.gpu.batch = pending_draw();
    L.gpu.segment_dirty = true;
    if (b.source == SRC_IMMEDIATE)
        end_quad_run();
    if (b.source == SRC_NONE || !L.drawing || b.entries == 0) {
        L.immediate.v.clear();
        L.immediate.i.clear();
        L.immediate.base = L.immediate.first = 0;
        return;
    }
    // Culling: by ES 2.0 when every segment culls alike, else in the fragment stage. The
    // variant that culls there serves every draw alike, so it stays while it is in use.
    unsigned key = state_key();
    const unsigned cull_key = (L.st.cull_mode != GL_FRONT ? ES2_KEY_CULL_BACK : 0) |
                              (L.st.cull_mode != GL_BACK ? ES2_KEY_CULL_FRONT : 0);
    const bool in_fragments = (b.culled && b.uncull) || (L.gpu.active && L.gpu.active->key == (key | cull_key));
    const bool cull = !in_fragments && b.culled;
    if (in_fragments)
        key |= cull_key;
    if (cull != L.gpu.gl_cull_on) {
        L.gpu.gl_cull_on = cull;
        if (cull)
            es.glEnable(GL_CULL_FACE);
        else
            es.glDisable(GL_CULL_FACE);
    }
    use_program(key);
    program &p = *L.gpu.active;
    es.glUniform4fv(p.pal, b.entries * ES2_PAL_VECTORS, &L.gpu.palette[0][0][0]);
    set_uniform(p.ubase, p.base, -(float)b.first_seg);
    if (b.source == SRC_IMMEDIATE) {
        geometry &g = L.immediate;
        const size_t nv = g.v.size(), ni = g.i.size();
        bind_geometry(L.gpu.stream_vbo, L.gpu.stream_ibo, 0);
        if (L.gpu.stream_vertices_used + nv > STREAM_VERTICES || L.gpu.stream_indices_used + ni > STREAM_INDICES)
            orphan_stream();
        if (L.gpu.stream_vertices_used > 0)
            for (uint16_t &i : g.i)
                i = (uint16_t)(i + L.gpu.stream_vertices_used);
        es.glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(L.gpu.stream_vertices_used * sizeof(vertex)),
                           (GLsizeiptr)(nv * sizeof(vertex)), g.v.data());
        es.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)(L.gpu.stream_indices_used * sizeof(uint16_t)),
                           (GLsizeiptr)(ni * sizeof(uint16_t)), g.i.data());
        es.glDrawElements(GL_TRIANGLES, (GLsizei)ni, GL_UNSIGNED_SHORT,
                          (const void *)(L.gpu.stream_indices_used * sizeof(uint16_t)));
        L.gpu.stream_vertices_used += nv;
        L.gpu.stream_indices_used += ni;
        g.v.clear();
        g.i.clear();
        g.base = g.first = 0;
        return;
    }
    const page &pg = L.pages[L.lists[b.list].page];
    bind_geometry(pg.vbo, pg.ibo, b.base);
    const void *first = (const void *)(b.first * sizeof(uint16_t));
    if (b.instances > 0) {
        set_uniform(p.ustride, p.stride, (float)L.lists[b.list].segments);
        es.glDrawElementsInstanced(GL_TRIANGLES, (GLsizei)(b.end - b.first), GL_UNSIGNED_SHORT,
                                   first, b.instances);
    } else {
        es.glDrawElements(GL_TRIANGLES, (GLsizei)(b.end - b.first), GL_UNSIGNED_SHORT, first);
    }
}

// Immediate mode: the palette entry the geometry given now belongs to.
int immediate_entry(void)
{
    if (L.gpu.batch.source != SRC_IMMEDIATE) {
        before_change();
        L.gpu.batch.source = SRC_IMMEDIATE;
    }
    if (L.gpu.segment_dirty || L.gpu.batch.entries == 0) {
        if (L.gpu.batch.entries == L.palette_limit) {
            flush_batch();
            L.gpu.batch.source = SRC_IMMEDIATE;
        }
        write_entry(L.gpu.batch.entries++);
        L.gpu.segment_dirty = false;
    }
    return L.gpu.batch.entries - 1;
}

// A list's draw (segment c.seg): joins the draw being gathered when it continues it.
void list_draw(GLuint name, const display_list &l, const command &c)
{
    if (L.gpu.instance_call >= 0) {  // one instance of an instanced draw, set up by run_list
        write_entry(L.gpu.instance_call * (int)l.segments + (int)c.seg);
        return;
    }
    if (L.gpu.batch.source == SRC_LIST && L.gpu.batch.list == name && L.gpu.batch.instances == 0 &&
        L.gpu.batch.base == c.a && L.gpu.batch.end == c.b && L.gpu.batch.entries < L.palette_limit) {
        write_entry(L.gpu.batch.entries++);
        L.gpu.batch.end = c.b + c.c;
        return;
    }
    before_change();
    L.gpu.batch.source = SRC_LIST;
    L.gpu.batch.list = name;
    L.gpu.batch.base = c.a;
    L.gpu.batch.first = c.b;
    L.gpu.batch.end = c.b + c.c;
    L.gpu.batch.first_seg = c.seg;
    write_entry(L.gpu.batch.entries++);
}

// ---- primitives -----------------------------------------------------------------

// Ends the list's open draw: the geometry since the last state command becomes one draw.
void close_compiled_draw(void)
{
    geometry &g = L.compiled_geometry;
    if (g.i.size() == g.first)
        return;
    command c = {};
    c.kind = C_DRAW;
    c.a = (uint32_t)g.base;
    c.b = (uint32_t)g.first;
    c.c = (uint32_t)(g.i.size() - g.first);
    c.seg = L.compiled_segments++;
    L.compiled.push_back(c);
    g.first = g.i.size();
}

void record(cmd_kind kind, uint32_t a = 0, uint32_t b = 0, const float *v = nullptr, int n = 0)
{
    close_compiled_draw();
    command c = {};
    c.kind = kind;
    c.a = a;
    c.b = b;
    if (n)
        memcpy(c.v, v, (size_t)n * sizeof(float));
    L.compiled.push_back(c);
}

// Triangle k of the primitive as indices into it, in the driver's split; false past the end.
// The split shows on bent quads and on quads whose corners are lit unlike each other.
bool triangle(GLenum mode, bool in_list, size_t n, size_t k, size_t t[3])
{
    switch (mode) {
    case GL_TRIANGLES:
        if (3 * k + 2 >= n) return false;
        t[0] = 3 * k; t[1] = 3 * k + 1; t[2] = 3 * k + 2;
        return true;
    case GL_QUADS: {
        const size_t q = k / 2 * 4;
        if (q + 3 >= n) return false;
        if (in_list) {
            if (k % 2 == 0) { t[0] = q; t[1] = q + 1; t[2] = q + 3; }
            else { t[0] = q + 1; t[1] = q + 2; t[2] = q + 3; }
        } else {
            if (k % 2 == 0) { t[0] = q; t[1] = q + 1; t[2] = q + 2; }
            else { t[0] = q; t[1] = q + 2; t[2] = q + 3; }
        }
        return true;
    }
    case GL_QUAD_STRIP: {
        // Quad j is (2j, 2j+1, 2j+3, 2j+2) in its winding order.
        const size_t q = k / 2 * 2;
        if (q + 3 >= n) return false;
        if (k % 2 == 0) { t[0] = q; t[1] = q + 1; t[2] = q + 3; }
        else { t[0] = q; t[1] = q + 3; t[2] = q + 2; }
        return true;
    }
    case GL_TRIANGLE_STRIP:
        if (k + 2 >= n) return false;
        if (k % 2 == 0) { t[0] = k; t[1] = k + 1; t[2] = k + 2; }
        else { t[0] = k + 1; t[1] = k; t[2] = k + 2; }
        return true;
    case GL_TRIANGLE_FAN: case GL_POLYGON:
        if (k + 2 >= n) return false;
        t[0] = 0; t[1] = k + 1; t[2] = k + 2;
        return true;
    default:
        return false;  // points and lines are outside the subset
    }
}

// Whether the vertex lies outside the view volume (-w <= x, y, z <= w), as the desktop
// driver's clip test finds it with the same single-precision product of the matrices.
bool outside_view(const vertex &v)
{
    const float *m = L.mu.mvp;
    float c[4];
    for (int r = 0; r < 4; r++)
        c[r] = m[r] * v.p[0] + m[4 + r] * v.p[1] + m[8 + r] * v.p[2] + m[12 + r];
    return c[0] < -c[3] || c[0] > c[3] || c[1] < -c[3] || c[1] > c[3] || c[2] < -c[3] ||
           c[2] > c[3];
}

// Re-splits the quads whose fan indices (a,b,c) (a,c,d) start at `from` as (a,b,d) (b,c,d).
void split_quads_for_clipper(geometry &g, size_t from)
{
    for (size_t q = from; q + 6 <= g.i.size(); q += 6) {
        uint16_t *i = &g.i[q];
        const uint16_t a = i[0], b = i[1], c = i[2], d = i[5];
        i[0] = a; i[1] = b; i[2] = d;
        i[3] = b; i[4] = c; i[5] = d;
    }
}

// Adds the immediate-mode quads just gathered (their indices from `first_index`) to the open
// run, splitting the whole run for the clipper once any of its vertices lies outside.
void continue_quad_run(geometry &g, size_t first_index)
{
    if (L.quad_run_first == NO_RUN) {
        L.quad_run_first = first_index;
        L.quad_run_clipped = false;
    }
    if (L.quad_run_clipped) {
        split_quads_for_clipper(g, first_index);
        return;
    }
    update_matrix_uniforms();
    for (const vertex &v : L.primitive)
        if (outside_view(v)) {
            L.quad_run_clipped = true;
            split_quads_for_clipper(g, L.quad_run_first);
            return;
        }
}

void add_primitive(geometry &g, bool is_list)
{
    const size_t n = L.primitive.size();
    if (n < 3)
        return;
    if (g.v.size() - g.base + n > MAX_SEGMENT) {
        // A new segment, with its own base, for indices to stay within 16 bits.
        if (is_list) {
            close_compiled_draw();
            g.base = g.v.size();
        } else {
            before_change();
        }
        if (n > MAX_SEGMENT)
            return;  // a single primitive this large is beyond the layer
    }
    // Immediate geometry joins the draw being gathered under the palette entry of the
    // state in force; a list's belongs to the segment open in it.
    const float seg = (float)(is_list ? L.compiled_segments : immediate_entry());
    const size_t offset = g.v.size() - g.base, first_index = g.i.size();
    for (vertex &v : L.primitive)
        v.seg = seg;
    g.v.insert(g.v.end(), L.primitive.begin(), L.primitive.end());
    size_t t[3];
    for (size_t k = 0; triangle(L.begin_mode, is_list, n, k, t); k++)
        for (int j = 0; j < 3; j++)
            g.i.push_back((uint16_t)(offset + t[j]));
    if (!is_list) {
        if (L.begin_mode == GL_QUADS)
            continue_quad_run(g, first_index);
        else
            end_quad_run();
    }
}

// ---- display lists ------------------------------------------------------------

display_list *list_named(GLuint name)
{
    if (name == 0 || name >= L.lists.size() || !L.lists[name].defined)
        return nullptr;
    return &L.lists[name];
}

void run_list(GLuint name, int depth);

void run_command(GLuint name, const display_list &l, const command &c, int depth)
{
    const float *v = c.v;
    switch (c.kind) {
    case C_DRAW:
        if (L.drawing)
            list_draw(name, l, c);
        break;
    case C_CALL: run_list(c.a, depth + 1); break;
    case C_TRANSLATE: es2_glTranslatef(v[0], v[1], v[2]); break;
    case C_ROTATE: es2_glRotatef(v[0], v[1], v[2], v[3]); break;
    case C_SCALE: es2_glScalef(v[0], v[1], v[2]); break;
    case C_PUSH: es2_glPushMatrix(); break;
    case C_POP: es2_glPopMatrix(); break;
    case C_LOAD_IDENTITY: es2_glLoadIdentity(); break;
    case C_MATRIX_MODE: es2_glMatrixMode(c.a); break;
    case C_FRUSTUM: es2_glFrustum(v[0], v[1], v[2], v[3], v[4], v[5]); break;
    case C_LIGHTFV: es2_glLightfv(c.a, c.b, v); break;
    case C_LIGHTF: es2_glLightf(c.a, c.b, v[0]); break;
    case C_LIGHT_MODELI: es2_glLightModeli(c.a, (GLint)c.b); break;
    case C_LIGHT_MODELFV: es2_glLightModelfv(c.a, v); break;
    case C_MATERIALFV: es2_glMaterialfv(c.a, c.b, v); break;
    case C_MATERIALF: es2_glMaterialf(c.a, c.b, v[0]); break;
    case C_ENABLE: es2_glEnable(c.a); break;
    case C_DISABLE: es2_glDisable(c.a); break;
    case C_CULL_FACE: es2_glCullFace(c.a); break;
    case C_SHADE_MODEL: es2_glShadeModel(c.a); break;
    case C_CLEAR: es2_glClear(c.a); break;
    case C_CLEAR_COLOR: es2_glClearColor(v[0], v[1], v[2], v[3]); break;
    case C_NORMAL: es2_glNormal3f(v[0], v[1], v[2]); break;
    }
}

void run_list(GLuint name, int depth)
{
    const display_list *l = list_named(name);
    if (!l || depth >= MAX_NESTING)
        return;
    if (l->instanceable && L.drawing && L.instancing && L.gpu.instance_call < 0 &&
        (int)l->segments <= L.palette_limit) {
        // One instance more of the draw being gathered, or the first of a new one.
        if (!(L.gpu.batch.source == SRC_LIST && L.gpu.batch.list == name && L.gpu.batch.instances > 0 &&
              (L.gpu.batch.instances + 1) * (int)l->segments <= L.palette_limit)) {
            before_change();
            L.gpu.batch.source = SRC_LIST;
            L.gpu.batch.list = name;
            L.gpu.batch.base = l->base;
            L.gpu.batch.first = l->first;
            L.gpu.batch.end = l->end;
        }
        L.gpu.instance_call = L.gpu.batch.instances;
        for (const command &c : l->cmds)
            run_command(name, *l, c, depth);
        L.gpu.instance_call = -1;
        L.gpu.batch.instances++;
        L.gpu.batch.entries = L.gpu.batch.instances * (int)l->segments;
        return;
    }
    for (const command &c : l->cmds)
        run_command(name, *l, c, depth);
}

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

// Puts a page's geometry into its buffers (made if it has none yet).
void upload_page(page &p)
{
    if (!p.vbo)
        es.glGenBuffers(1, &p.vbo);
    if (!p.ibo)
        es.glGenBuffers(1, &p.ibo);
    es.glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    es.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(p.v.size() * sizeof(vertex)), p.v.data(),
                    GL_STATIC_DRAW);
    es.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ibo);
    es.glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(p.i.size() * sizeof(uint16_t)),
                    p.i.data(), GL_STATIC_DRAW);
    L.gpu.bound_vbo = p.vbo;
    L.gpu.bound_ibo = p.ibo;
    L.gpu.bound_base = (size_t)-1;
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

void es2_glBegin(GLenum mode)
{
    if (L.in_begin)
        return;
    L.in_begin = true;
    L.begin_mode = mode;
    L.primitive.clear();
}

void es2_glEnd(void)
{
    if (!L.in_begin)
        return;
    L.in_begin = false;
    if (L.compiling)
        add_primitive(L.compiled_geometry, true);
    else if (L.drawing)
        add_primitive(L.immediate, false);
    L.primitive.clear();
}

void es2_glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!L.in_begin || (!L.drawing && !L.compiling))
        return;
    const float *n = L.compiling ? L.compile_normal : L.st.normal;
    L.primitive.push_back(vertex{{x, y, z}, 0, {n[0], n[1], n[2]}});
}

void es2_glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    // The normal only goes into vertices; it is no drawing state and ends no batch.
    float *n = L.compiling ? L.compile_normal : L.st.normal;
    n[0] = x; n[1] = y; n[2] = z;
    if (L.compiling)
        L.compile_normal_set = true;
}

GLuint es2_glGenLists(GLsizei range)
{
    if (range <= 0)
        return 0;
    const GLuint first = L.next_list;
    L.next_list += (GLuint)range;
    if (L.lists.size() < L.next_list)
        L.lists.resize(L.next_list);
    return first;
}

void es2_glNewList(GLuint list, GLenum mode)
{
    if (L.compiling || list == 0 || L.in_begin || mode != GL_COMPILE)
        return;  // refused, as the driver refuses it (the layer compiles only)
    if (L.lists.size() <= list)
        L.lists.resize(list + 1);
    L.compiling = list;
    L.compiled.clear();
    L.compiled_geometry = geometry();
    L.compiled_segments = 0;
    // Vertices before the list's first normal take the normal current now.
    memcpy(L.compile_normal, L.st.normal, sizeof L.compile_normal);
    L.compile_normal_set = false;
}

// Whether a call of the list can be one instance of an instanced draw (see display_list).
bool instanceable(const display_list &l)
{
    uint32_t next = 0, end = 0;
    for (const command &c : l.cmds) {
        switch (c.kind) {
        case C_DRAW:
            if (c.seg != next || c.a != l.base || (next > 0 && c.b != end))
                return false;
            end = c.b + c.c;
            next++;
            break;
        case C_ENABLE: case C_DISABLE:
            if (c.a != GL_CULL_FACE)
                return false;
            break;
        case C_TRANSLATE: case C_ROTATE: case C_SCALE: case C_PUSH: case C_POP:
        case C_LOAD_IDENTITY: case C_MATRIX_MODE: case C_FRUSTUM: case C_MATERIALFV:
        case C_MATERIALF: case C_NORMAL: case C_SHADE_MODEL:
            break;
        default:
            return false;  // it changes what the palette does not carry
        }
    }
    return next > 0;
}

void es2_glEndList(void)
{
    if (!L.compiling || L.in_begin)
        return;
    close_compiled_draw();
    if (L.compile_normal_set)  // the list leaves its last normal current, as it is run
        record(C_NORMAL, 0, 0, L.compile_normal, 3);
    before_change();  // a draw gathered from the list's old contents is drawn first
    display_list &l = L.lists[L.compiling];
    l.cmds.assign(L.compiled.begin(), L.compiled.end());
    l.defined = true;
    l.page = -1;
    const geometry &g = L.compiled_geometry;
    if (!g.v.empty()) {
        // One base: the list may share a page, its indices raised by the vertices before it.
        const bool one_base = g.base == 0;
        if (!one_base || L.pages.empty() || !L.pages.back().shared ||
            L.pages.back().v.size() + g.v.size() > MAX_SEGMENT + 1) {
            L.pages.emplace_back();
            L.pages.back().shared = one_base;
        }
        l.page = (int)L.pages.size() - 1;
        page &p = L.pages.back();
        const size_t vo = p.v.size(), io = p.i.size();
        p.v.insert(p.v.end(), g.v.begin(), g.v.end());
        for (uint16_t i : g.i)
            p.i.push_back((uint16_t)(i + vo));
        for (command &c : l.cmds)
            if (c.kind == C_DRAW)
                c.b += (uint32_t)io;
        upload_page(p);
    }
    l.instanceable = false;
    l.segments = L.compiled_segments;
    for (const command &c : l.cmds)
        if (c.kind == C_DRAW) {
            l.base = c.a;
            l.first = c.b;
            break;
        }
    l.instanceable = instanceable(l);
    for (const command &c : l.cmds)
        if (c.kind == C_DRAW)
            l.end = c.b + c.c;
    L.compiling = 0;
    L.compiled.clear();
    L.compiled_geometry = geometry();
}

void es2_glCallList(GLuint list)
{
    if (L.compiling) {
        if (L.compile_normal_set)  // the called list may draw with the normal current here
            record(C_NORMAL, 0, 0, L.compile_normal, 3);
        record(C_CALL, list);
        return;
    }
    run_list(list, 0);
}

void es2_glDeleteLists(GLuint list, GLsizei range)
{
    before_change();  // a draw gathered from a list is drawn while it is there
    for (GLsizei k = 0; k < range; k++) {
        const GLuint name = list + (GLuint)k;
        if (name == 0 || name >= L.lists.size())
            continue;
        L.lists[name] = display_list();
    }
}

void es2_glMatrixMode(GLenum mode)
{
    if (L.compiling) { record(C_MATRIX_MODE, mode); return; }
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION)
        L.st.matrix_mode = mode;
}

void es2_glLoadIdentity(void)
{
    if (L.compiling) { record(C_LOAD_IDENTITY); return; }
    identity(current_matrix());
    matrix_changed();
}

void es2_glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                   GLdouble near_val, GLdouble far_val)
{
    if (L.compiling) {
        const float v[6] = {(float)left, (float)right, (float)bottom, (float)top,
                            (float)near_val, (float)far_val};
        record(C_FRUSTUM, 0, 0, v, 6);
        return;
    }
    const float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top;
    const float n = (float)near_val, f = (float)far_val;
    if (n <= 0 || f <= 0 || l == r || b == t || n == f)
        return;
    float m[16] = {};
    M(m, 0, 0) = (2.0f * n) / (r - l);
    M(m, 1, 1) = (2.0f * n) / (t - b);
    M(m, 0, 2) = (r + l) / (r - l);
    M(m, 1, 2) = (t + b) / (t - b);
    M(m, 2, 2) = -(f + n) / (f - n);
    M(m, 2, 3) = -(2.0f * f * n) / (f - n);
    M(m, 3, 2) = -1.0f;
    multiply(current_matrix(), current_matrix(), m);
    matrix_changed();
}

void es2_glPushMatrix(void)
{
    if (L.compiling) { record(C_PUSH); return; }
    if (L.st.matrix_mode == GL_PROJECTION) {
        if (L.st.projection_top + 1 >= PROJECTION_DEPTH)
            return;  // stack overflow: refused
        memcpy(L.st.projection[L.st.projection_top + 1], L.st.projection[L.st.projection_top],
               sizeof L.st.projection[0]);
        L.st.projection_top++;
    } else {
        if (L.st.modelview_top + 1 >= MODELVIEW_DEPTH)
            return;
        memcpy(L.st.modelview[L.st.modelview_top + 1], L.st.modelview[L.st.modelview_top],
               sizeof L.st.modelview[0]);
        L.st.modelview_top++;
    }
}

void es2_glPopMatrix(void)
{
    if (L.compiling) { record(C_POP); return; }
    const bool projection = L.st.matrix_mode == GL_PROJECTION;
    int &top = projection ? L.st.projection_top : L.st.modelview_top;
    if (top == 0)
        return;  // stack underflow: refused
    float(*stack)[16] = projection ? L.st.projection : L.st.modelview;
    if (memcmp(stack[top], stack[top - 1], sizeof stack[0]) == 0) {
        top--;  // the same matrix: no new drawing state (the driver goes on with its draw)
        return;
    }
    top--;
    matrix_changed();
}

void es2_glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (L.compiling) {
        const float v[3] = {x, y, z};
        record(C_TRANSLATE, 0, 0, v, 3);
        return;
    }
    float *m = current_matrix();
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
    matrix_changed();
}

void es2_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (L.compiling) {
        const float v[4] = {angle, x, y, z};
        record(C_ROTATE, 0, 0, v, 4);
        return;
    }
    float r[16];
    rotation(r, angle, x, y, z);
    multiply(current_matrix(), current_matrix(), r);
    matrix_changed();
}

void es2_glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    if (L.compiling) {
        const float v[3] = {x, y, z};
        record(C_SCALE, 0, 0, v, 3);
        return;
    }
    float *m = current_matrix();
    m[0] *= x; m[4] *= y; m[8] *= z;
    m[1] *= x; m[5] *= y; m[9] *= z;
    m[2] *= x; m[6] *= y; m[10] *= z;
    m[3] *= x; m[7] *= y; m[11] *= z;
    matrix_changed();
}

void es2_glLightfv(GLenum light, GLenum pname, const GLfloat *params)
{
    if (L.compiling) { record(C_LIGHTFV, light, pname, params, gl_light_values(pname)); return; }
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + MAX_LIGHTS)
        return;
    set_light_param(L.st.light[light - GL_LIGHT0], pname, params);
}

void es2_glLightf(GLenum light, GLenum pname, GLfloat param)
{
    if (L.compiling) { record(C_LIGHTF, light, pname, &param, 1); return; }
    if (gl_light_values(pname) != 1)
        return;  // a vector parameter cannot be set from one value
    es2_glLightfv(light, pname, &param);
}

void es2_glLightModeli(GLenum pname, GLint param)
{
    if (L.compiling) { record(C_LIGHT_MODELI, pname, (uint32_t)param); return; }
    if (pname == GL_LIGHT_MODEL_TWO_SIDE && L.st.two_side != (param != 0)) {
        before_change();
        L.st.two_side = param != 0;
    }
}

void es2_glLightModelfv(GLenum pname, const GLfloat *params)
{
    if (L.compiling) {
        record(C_LIGHT_MODELFV, pname, 0, params, gl_light_model_values(pname));
        return;
    }
    if (pname == GL_LIGHT_MODEL_AMBIENT && !same(L.st.model_ambient, params, 4)) {
        before_change();
        copy4(L.st.model_ambient, params);
        L.lighting_serial++;
    } else if (pname == GL_LIGHT_MODEL_TWO_SIDE) {
        es2_glLightModeli(pname, params[0] != 0);
    }
}

void es2_glMaterialfv(GLenum face, GLenum pname, const GLfloat *params)
{
    if (L.compiling) { record(C_MATERIALFV, face, pname, params, gl_material_values(pname)); return; }
    end_quad_run();  // the driver ends its draw at every material call, even one that changes nothing
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        set_material_param(L.st.material[0], pname, params);
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        set_material_param(L.st.material[1], pname, params);
}

void es2_glMaterialf(GLenum face, GLenum pname, GLfloat param)
{
    if (L.compiling) { record(C_MATERIALF, face, pname, &param, 1); return; }
    if (pname == GL_SHININESS)
        es2_glMaterialfv(face, pname, &param);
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
