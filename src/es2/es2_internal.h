// The ES 2.0 layer's insides, shared by its files (one per topic): the types, the state in
// one struct, and the functions one file offers the others. Not for the show.
#pragma once

#include "es2/es2.h"
#include "es2/es2_calls.h"
#include "es2/es2_shader.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <tuple>
#include <vector>

namespace es2 {

// The limits es2.h states: each says once on stderr that it was reached.
enum limit_kind { LIMIT_STACK, LIMIT_STACK_EMPTY, LIMIT_NESTING, LIMIT_PRIMITIVE, LIMIT_KINDS };
void warn_once(limit_kind kind, const char *what);

// Element (row, col) of a column-major 4x4 matrix.
#define M(m, row, col) (m)[(col) * 4 + (row)]

// What the layer has sent to ES 2.0 since the statistics were last taken.
enum call_kind { CALL_DRAW, CALL_UNIFORM, CALL_BUFFER, CALL_STATE };
extern es2_stats counted;

inline constexpr bool starts(const char *s, const char *prefix)
{
    return !*prefix || (*s == *prefix && starts(s + 1, prefix + 1));
}
inline constexpr call_kind kind_of(const char *name)
{
    return starts(name, "glDraw") ? CALL_DRAW
           : starts(name, "glUniform") ? CALL_UNIFORM
           : starts(name, "glBuffer") ? CALL_BUFFER : CALL_STATE;
}

void count(call_kind k);

// The data a call carries, by its name: uniform values (N floats once, or N per element of
// an array), or a buffer's contents (glBufferData without data carries none).
enum payload_kind { PAYLOAD_NONE, PAYLOAD_UNIFORM, PAYLOAD_UNIFORM_ARRAY, PAYLOAD_BUFFER, PAYLOAD_SUB_BUFFER };
inline constexpr bool same_text(const char *a, const char *b)
{
    return *a == *b && (!*a || same_text(a + 1, b + 1));
}
inline constexpr payload_kind payload_of(const char *name)
{
    return same_text(name, "glBufferData") ? PAYLOAD_BUFFER
           : same_text(name, "glBufferSubData") ? PAYLOAD_SUB_BUFFER
           : !starts(name, "glUniform") ? PAYLOAD_NONE
           : name[11] == 'v' ? PAYLOAD_UNIFORM_ARRAY : PAYLOAD_UNIFORM;
}
inline constexpr int payload_floats(const char *name)  // glUniform<N>f[v]
{
    return starts(name, "glUniform") && name[9] >= '1' && name[9] <= '4' ? name[9] - '0' : 0;
}
template <payload_kind K, int N, typename... A> void count_payload(A... a)
{
    const auto arg = std::make_tuple(a...);
    if constexpr (K == PAYLOAD_UNIFORM)
        counted.uniform_bytes += 4ul * N;
    else if constexpr (K == PAYLOAD_UNIFORM_ARRAY)
        counted.uniform_bytes += 4ul * N * (unsigned long)std::get<1>(arg);
    else if constexpr (K == PAYLOAD_BUFFER)
        counted.buffer_bytes += std::get<2>(arg) ? (unsigned long)std::get<1>(arg) : 0;
    else if constexpr (K == PAYLOAD_SUB_BUFFER)
        counted.buffer_bytes += (unsigned long)std::get<2>(arg);
}

struct es2_table {
#define ES2_FIELD(f) decltype(&::f) f;
    ES2_CALLS(ES2_FIELD)
#undef ES2_FIELD
    es2_draw_instanced_fn glDrawElementsInstanced;  // null without instanced drawing
    es2_attrib_divisor_fn glVertexAttribDivisor;
};
extern es2_table real;

// The entry points as the layer calls them: each call counted by its kind.
struct counting_table {
#define ES2_FIELD(f)                                     \
    template <typename... A> auto f(A... a) const        \
    {                                                    \
        count(kind_of(#f));                              \
        count_payload<payload_of(#f), payload_floats(#f)>(a...); \
        return real.f(a...);                             \
    }
    ES2_CALLS(ES2_FIELD)
    ES2_FIELD(glDrawElementsInstanced)
    ES2_FIELD(glVertexAttribDivisor)
#undef ES2_FIELD
};
extern const counting_table es;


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
// index count in `c` and its segment's number in `seg`, in `d` the count of the
// triangles turned round that follow them (see two-faced segments), and in v[0..3] a
// sphere round its vertices in its own frame (centre, radius); other commands their
// enums in a, b and values in v.
struct command {
    cmd_kind kind;
    uint32_t a, b, c, seg, d;
    float v[6];
};

// Two-faced segments. A segment of a list that the list itself draws with culling off (a
// glDisable(GL_CULL_FACE) before it, no call of another list between) also gets each of
// its triangles turned round, on copies of its vertices marked as turned (a_pos.w a quarter
// above the segment's number), and is then drawn with culling on: of a triangle and its
// turned copy exactly the one that faces the viewer is drawn, and two-sided lighting
// takes the colour of the side the triangle shows. So such a segment draws as culled
// ones do, and a brick whose hollow is seen from both sides needs no culling in the
// fragment stage (`discard`, which software renderers pay for with every back face).
const float TURNED = 0.25f;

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
    bool two_faced = false;  // it has two-faced segments
    // Where its geometry lies in its page: vertices and indices (raised), first and count.
    // A list whose geometry another list has already put there, to the byte, shares it:
    // calls of the two then draw as instances of one draw (bricks alike but for colour).
    uint32_t page_vertex = 0, vertices = 0, page_index = 0, indices = 0;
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
    // Whether every entry so far fits ES2_KEY_EYE (es2_shader.h): a modelview of rotation
    // and translation only, under the one frustum projection `projection` (column-major).
    bool projection_set, not_eye;
    float projection[16];
};

struct program {
    GLuint id;
    unsigned key;
    unsigned lighting_serial;  // what was last uploaded
    float base, stride;        // u_base and u_stride as last uploaded
    float frustum[4];          // u_frustum as last uploaded, if frustum_set
    bool frustum_set;
    // u_pal as last uploaded where the variant indexes nothing (shared_vectors long, 0 before
    // the first): a draw whose entry 0 reads the same sends nothing.
    float shared[ES2_PAL_VECTORS][4];
    int shared_vectors;
    GLint pal, ubase, ustride, ufrustum, ambient, lamb, ldif, lspe, lpos, lhalf, latt, spot, spotexp;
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
    bool instance_seen = false; // ... and whether any of its draws reaches the view volume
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
    int compile_cull = -1;           // culling where the list is: 0 off, 1 on, -1 unknown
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
    bool warned[LIMIT_KINDS] = {};  // the limits reached, each said once
    bool warmed_up = false;         // es2_warm_up ran: a variant compiled later is said
    es_objects gpu;
};
extern layer_state L;

inline void copy4(float *to, const float *from)
{
    memcpy(to, from, 4 * sizeof(float));
}

inline bool same(const float *a, const float *b, int n)
{
    return memcmp(a, b, (size_t)n * sizeof(float)) == 0;
}


// matrices.cpp: the matrix stacks, in the desktop driver's single-precision order
void identity(float *m);
void multiply(float *product, const float *a, const float *b);
float *current_matrix(void);
float *modelview(void);
void rotation(float *r, float angle, float x, float y, float z);
void matrix_changed(void);
void update_matrix_uniforms(void);

// lighting.cpp: lights, materials, the light model, and the lights' uniforms
void set_light_param(light_state &l, GLenum pname, const GLfloat *p);
void set_material_param(material_state &m, GLenum pname, const GLfloat *p);
void normalize3(float *out, const float *v);
void update_lighting_uniforms(void);

// programs.cpp: the shader variants (their texts: shader.cpp)
unsigned state_key(void);
GLuint compile_shader(GLenum type, const char *source);
program *make_program(unsigned key);
void use_program(unsigned key);

// quad_split.cpp: immediate-mode quads split as the desktop driver's clipper splits them
void end_quad_run(void);
bool outside_view(const vertex &v);
void split_quads_for_clipper(geometry &g, size_t from);
void continue_quad_run(geometry &g, size_t first_index);

// primitives.cpp: glBegin/glEnd, primitives as indexed triangles
bool triangle(GLenum mode, bool in_list, size_t n, size_t k, size_t t[3]);
void add_primitive(geometry &g, bool is_list);

// lists.cpp: display lists: commands, geometry in shared pages, running them
void close_compiled_draw(void);
void record(cmd_kind kind, uint32_t a = 0, uint32_t b = 0, const float *v = nullptr,
            int n = 0);
display_list *list_named(GLuint name);
void run_command(GLuint name, const display_list &l, const command &c, int depth);
void run_list(GLuint name, int depth);
void upload_page(page &p);
bool instanceable(const display_list &l);
bool same_geometry(GLuint a, GLuint b);

// batching.cpp: gathering segments into one draw through the palette, and drawing it
void before_change(void);
void segment_changed(void);
void bind_geometry(GLuint vbo, GLuint ibo, size_t base);
void write_entry(int e, bool culled);
bool draws_two_faced(const command &c);
void orphan_stream(void);
void set_gl_cull(bool cull);  // ES 2.0's face culling on or off, only when it changes
bool outside_view_volume(const command &draw);
void set_uniform(GLint location, float &uploaded, float value);
void upload_palette(program &p, const float (*palette)[ES2_PAL_VECTORS][4], int entries);
void flush_batch(void);
int immediate_entry(void);
void list_draw(GLuint name, const display_list &l, const command &c);

}  // namespace es2
