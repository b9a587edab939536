// The ES 2.0 layer's display lists: state commands in order and one draw per segment of
// geometry between them, the geometry in pages of buffers shared by lists and kept for a
// new context; running a list, with consecutive calls of one list gathered as instances.
#include "es2/es2_internal.h"

#include <math.h>

namespace es2 {

// A two-faced segment's triangles turned round (es2_internal.h), on copies of their
// vertices marked as turned: returns the count of indices added, 0 when the copies would
// not fit under the segment's base.
static uint32_t turn_round(geometry &g, uint32_t count)
{
    const size_t first = g.i.size() - count;
    uint16_t low = 0xffff, high = 0;
    for (size_t k = first; k < g.i.size(); k++) {
        low = g.i[k] < low ? g.i[k] : low;
        high = g.i[k] > high ? g.i[k] : high;
    }
    const size_t copies = (size_t)(high - low) + 1, at = g.v.size() - g.base;
    if (count == 0 || at + copies > MAX_SEGMENT + 1)
        return 0;
    for (size_t k = low; k <= high; k++) {
        vertex v = g.v[g.base + k];
        v.seg += TURNED;
        g.v.push_back(v);
    }
    for (size_t k = first; k < first + count; k += 3) {
        const uint16_t a = g.i[k], b = g.i[k + 1], c = g.i[k + 2];
        g.i.push_back((uint16_t)(at + a - low));
        g.i.push_back((uint16_t)(at + c - low));
        g.i.push_back((uint16_t)(at + b - low));
    }
    return count;
}

// The open draw of a list made smaller without changing a pixel: exact copies of a vertex
// (a fan that sends each rim point twice) become one vertex, and triangles with two
// corners at one place, which cover no pixel, are dropped. Software renderers pay most for
// the vertex stage, once per distinct vertex, and then for each triangle's setup.
static void compact_draw(geometry &g)
{
    uint16_t low = 0xffff;
    for (size_t k = g.first; k < g.i.size(); k++)
        low = g.i[k] < low ? g.i[k] : low;
    // The draw's vertices lie from its lowest index to the end: its primitives added them.
    const size_t start = g.base + low, count = g.v.size() - start;
    static std::vector<uint16_t> renumber;
    renumber.assign(count, 0xffff);
    size_t kept = 0;
    for (size_t k = 0; k < count; k++) {
        const vertex &v = g.v[start + k];
        size_t same_as = kept;
        for (size_t j = 0; j < kept; j++)  // compiling only: a draw holds few vertices
            if (memcmp(&g.v[start + j], &v, sizeof v) == 0) {
                same_as = j;
                break;
            }
        if (same_as == kept)
            g.v[start + kept++] = v;
        renumber[k] = (uint16_t)same_as;
    }
    g.v.resize(start + kept);
    auto at = [&](uint16_t i) { return g.v[start + renumber[i - low]].p; };
    size_t out = g.first;
    for (size_t k = g.first; k + 2 < g.i.size(); k += 3) {
        const float *a = at(g.i[k]), *b = at(g.i[k + 1]), *c = at(g.i[k + 2]);
        if (same(a, b, 3) || same(b, c, 3) || same(a, c, 3))
            continue;
        for (int j = 0; j < 3; j++)
            g.i[out + j] = (uint16_t)(low + renumber[g.i[k + j] - low]);
        out += 3;
    }
    g.i.resize(out);
}

// A sphere round the vertices of the open draw: centre and radius into `sphere`, the
// radius a little larger than the farthest vertex, so that a vertex never lies outside it.
static void bounding_sphere(const geometry &g, float sphere[4])
{
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t k = g.first; k < g.i.size(); k++)
        for (int j = 0; j < 3; j++) {
            const double p = g.v[g.base + g.i[k]].p[j];
            low[j] = p < low[j] ? p : low[j];
            high[j] = p > high[j] ? p : high[j];
        }
    double r2 = 0, reach = 0;
    for (int j = 0; j < 3; j++) {
        sphere[j] = (float)((low[j] + high[j]) / 2);
        reach += fabs(sphere[j]);
    }
    for (size_t k = g.first; k < g.i.size(); k++) {
        const float *p = g.v[g.base + g.i[k]].p;
        double d2 = 0;
        for (int j = 0; j < 3; j++)
            d2 += (p[j] - (double)sphere[j]) * (p[j] - (double)sphere[j]);
        r2 = d2 > r2 ? d2 : r2;
    }
    sphere[3] = (float)(sqrt(r2) * (1 + 1e-6) + 1e-6 * reach);
}

// Ends the list's open draw: the geometry since the last state command becomes one draw.
void close_compiled_draw(void)
{
    geometry &g = L.compiled_geometry;
    if (g.i.size() == g.first)
        return;
    compact_draw(g);
    if (g.i.size() == g.first)
        return;  // only triangles that cover nothing
    command c = {};
    c.kind = C_DRAW;
    c.a = (uint32_t)g.base;
    c.b = (uint32_t)g.first;
    c.c = (uint32_t)(g.i.size() - g.first);
    c.seg = L.compiled_segments++;
    bounding_sphere(g, c.v);
    if (L.compile_cull == 0)
        c.d = turn_round(g, c.c);
    L.compiled.push_back(c);
    g.first = g.i.size();
}

void record(cmd_kind kind, uint32_t a, uint32_t b, const float *v, int n)
{
    close_compiled_draw();
    if ((kind == C_ENABLE || kind == C_DISABLE) && a == GL_CULL_FACE)
        L.compile_cull = kind == C_ENABLE;
    else if (kind == C_CALL)
        L.compile_cull = -1;  // the list called may switch it
    command c = {};
    c.kind = kind;
    c.a = a;
    c.b = b;
    if (n)
        memcpy(c.v, v, (size_t)n * sizeof(float));
    L.compiled.push_back(c);
}

display_list *list_named(GLuint name)
{
    if (name == 0 || name >= L.lists.size() || !L.lists[name].defined)
        return nullptr;
    return &L.lists[name];
}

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
    if (!l)
        return;
    if (depth >= MAX_NESTING) {
        warn_once(LIMIT_NESTING, "lists nested deeper than 64 calls are not run");
        return;
    }
    if (l->instanceable && L.drawing && L.instancing && L.gpu.instance_call < 0 &&
        (int)l->segments <= L.palette_limit && (!l->two_faced || L.st.cull_mode != GL_FRONT_AND_BACK)) {
        // One instance more of the draw being gathered, or the first of a new one.
        if (!(L.gpu.batch.source == SRC_LIST && same_geometry(L.gpu.batch.list, name) && L.gpu.batch.instances > 0 &&
              (L.gpu.batch.instances + 1) * (int)l->segments <= L.palette_limit)) {
            before_change();
            L.gpu.batch.source = SRC_LIST;
            L.gpu.batch.list = name;
            L.gpu.batch.base = l->base;
            L.gpu.batch.first = l->first;
            L.gpu.batch.end = l->end;
        }
        const pending_draw gathered = L.gpu.batch;
        L.gpu.instance_call = L.gpu.batch.instances;
        L.gpu.instance_seen = false;
        for (const command &c : l->cmds)
            run_command(name, *l, c, depth);
        L.gpu.instance_call = -1;
        if (!L.gpu.instance_seen) {
            // Wholly outside the view volume: its state changes stand, its geometry is
            // not drawn (and a draw it would have begun stays empty).
            L.gpu.batch = gathered.instances > 0 ? gathered : pending_draw();
            return;
        }
        L.gpu.batch.instances++;
        L.gpu.batch.entries = L.gpu.batch.instances * (int)l->segments;
        return;
    }
    for (const command &c : l->cmds)
        run_command(name, *l, c, depth);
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

// A list already in the page `page` whose geometry is `g`'s to the byte (its indices
// raised by where its vertices lie), or null.
static const display_list *geometry_twin(int page_number, const geometry &g)
{
    const page &p = L.pages[(size_t)page_number];
    for (const display_list &other : L.lists) {
        if (!other.defined || other.page != page_number || other.vertices != g.v.size() ||
            other.indices != g.i.size() || (GLuint)(&other - &L.lists[0]) == L.compiling)
            continue;
        if (memcmp(&p.v[other.page_vertex], g.v.data(), g.v.size() * sizeof(vertex)) != 0)
            continue;
        size_t k = 0;
        while (k < g.i.size() && p.i[other.page_index + k] == g.i[k] + other.page_vertex)
            k++;
        if (k == g.i.size())
            return &other;
    }
    return nullptr;
}

// Whether calls of lists a and b can be instances of one draw: one geometry, to the byte.
bool same_geometry(GLuint a, GLuint b)
{
    const display_list &x = L.lists[a], &y = L.lists[b];
    return a == b || (x.page == y.page && x.page_index == y.page_index && x.indices == y.indices &&
                      x.base == y.base && x.first == y.first && x.end == y.end &&
                      x.segments == y.segments && x.two_faced == y.two_faced);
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
            end = c.b + c.c + c.d;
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

}  // namespace es2

using namespace es2;

extern "C" {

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
    L.compile_cull = -1;
    // Vertices before the list's first normal take the normal current now.
    memcpy(L.compile_normal, L.st.normal, sizeof L.compile_normal);
    L.compile_normal_set = false;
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
        size_t vo = p.v.size(), io = p.i.size();
        const display_list *twin = one_base ? geometry_twin(l.page, g) : nullptr;
        if (twin) {
            vo = twin->page_vertex;
            io = twin->page_index;
        } else {
            p.v.insert(p.v.end(), g.v.begin(), g.v.end());
            for (uint16_t i : g.i)
                p.i.push_back((uint16_t)(i + vo));
        }
        for (command &c : l.cmds)
            if (c.kind == C_DRAW)
                c.b += (uint32_t)io;
        l.page_vertex = (uint32_t)vo;
        l.vertices = (uint32_t)g.v.size();
        l.page_index = (uint32_t)io;
        l.indices = (uint32_t)g.i.size();
        if (!twin)
            upload_page(p);
    }
    l.instanceable = false;
    l.two_faced = false;
    l.segments = L.compiled_segments;
    for (const command &c : l.cmds)
        if (c.kind == C_DRAW) {
            l.base = c.a;
            l.first = c.b;
            break;
        }
    l.instanceable = instanceable(l);
    for (const command &c : l.cmds)
        if (c.kind == C_DRAW) {
            l.end = c.b + c.c + c.d;
            l.two_faced = l.two_faced || c.d > 0;
        }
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

}  // extern "C"
