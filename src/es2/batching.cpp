// The ES 2.0 layer's batching: segments gathered into one draw, in their order, each
// drawn under its own palette entry (modelview, material colours, culling), and drawn when
// anything else changes.
#include "es2/es2_internal.h"

#include <math.h>

namespace es2 {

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

// Fills a palette entry for the state in force: the segment drawn next is drawn under it.
static void fill_entry(float (*p)[4])
{
    update_matrix_uniforms();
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
}

// Whether the modelview in force is a rotation and translation: its last row 0 0 0 1, and
// its normal matrix (the inverse transpose) its upper 3x3 but for rounding. Lighting then
// sees the same normals within a millionth, far below a colour level.
static bool rigid_modelview(void)
{
    const float *m = L.mu.mv;
    if (M(m, 3, 0) != 0 || M(m, 3, 1) != 0 || M(m, 3, 2) != 0 || M(m, 3, 3) != 1)
        return false;
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++)
            if (fabsf(L.mu.nm[3 * c + r] - M(m, r, c)) > 1e-5f)
                return false;
    return true;
}

// Whether the projection p is a frustum's: only the diagonal, P02 and P12 in the first two
// rows, and the last row 0 0 -1 0 (so that the modelview can be worked back out of
// projection * modelview).
static bool frustum(const float *p)
{
    return M(p, 0, 1) == 0 && M(p, 0, 3) == 0 && M(p, 1, 0) == 0 && M(p, 1, 3) == 0 &&
           M(p, 3, 0) == 0 && M(p, 3, 1) == 0 && M(p, 3, 2) == -1 && M(p, 3, 3) == 0 &&
           M(p, 0, 0) != 0 && M(p, 1, 1) != 0;
}

// Writes the palette entry `e` for the state in force, culled or not.
void write_entry(int e, bool culled)
{
    fill_entry(L.gpu.palette[e]);
    pending_draw &b = L.gpu.batch;
    const float *projection = L.st.projection[L.st.projection_top];
    if (!b.projection_set) {
        memcpy(b.projection, projection, sizeof b.projection);
        b.projection_set = true;
    }
    b.not_eye = b.not_eye || !same(b.projection, projection, 16) || !frustum(projection) ||
                !rigid_modelview();
    L.gpu.palette[e][ES2_PAL_NORMAL][3] = culled ? 1.0f : 0.0f;
    if (culled)
        L.gpu.batch.culled++;
    else
        L.gpu.batch.uncull++;
}

// What every entry of the draw shares with entry 0: the matrices (ES2_KEY_ONE_MATRIX) and
// the material colours (ES2_KEY_ONE_MATERIAL). The culling flag is neither.
static unsigned shared_by_entries(int entries)
{
    const float(*e0)[4] = L.gpu.palette[0];
    bool matrix = true, material = true;
    for (int e = 1; e < entries && (matrix || material); e++) {
        const float(*p)[4] = L.gpu.palette[e];
        matrix = matrix && same(p[ES2_PAL_MVP], e0[ES2_PAL_MVP], 4 * ES2_PAL_NORMAL) &&
                 same(p[ES2_PAL_NORMAL], e0[ES2_PAL_NORMAL], 3) &&
                 same(p[ES2_PAL_NORMAL + 1], e0[ES2_PAL_NORMAL + 1], 4 * (ES2_PAL_FRONT - ES2_PAL_NORMAL - 1));
        material = material && same(p[ES2_PAL_FRONT], e0[ES2_PAL_FRONT], 4 * (ES2_PAL_VECTORS - ES2_PAL_FRONT));
    }
    return (matrix ? ES2_KEY_ONE_MATRIX : 0) | (material ? ES2_KEY_ONE_MATERIAL : 0);
}

// The shininess of both materials of every entry, where it is the same whole number
// 1..ES2_KEY_SHINE_MAX throughout; else 0.
static unsigned one_shininess(int entries)
{
    const float s = L.gpu.palette[0][ES2_PAL_FRONT][3];
    if (!(s >= 1 && s <= ES2_KEY_SHINE_MAX) || s != (float)(int)s)
        return 0;
    for (int e = 0; e < entries; e++)
        if (L.gpu.palette[e][ES2_PAL_FRONT][3] != s || L.gpu.palette[e][ES2_PAL_BACK][3] != s)
            return 0;
    return (unsigned)s;
}

// Gives the stream buffers fresh storage (the driver keeps the old one for draws that still
// read it) and starts filling them from the start. They must be bound.
void set_gl_cull(bool cull)
{
    if (cull == L.gpu.gl_cull_on)
        return;
    L.gpu.gl_cull_on = cull;
    if (cull)
        es.glEnable(GL_CULL_FACE);
    else
        es.glDisable(GL_CULL_FACE);
}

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
    if (location >= 0 && uploaded != value) {
        uploaded = value;
        es.glUniform1f(location, value);
    }
}

// The vectors of u_pal that a draw of `entries` entries uploads under a variant's layout.
static int palette_vectors(const es2_layout &layout, int entries)
{
    return layout.shared + entries * layout.stride;
}

// Uploads the palette's first `entries` entries as the variant `p` reads them (u_pal in
// es2_shader.h): what every segment shares once, then per entry what differs. Where nothing
// differs, only when it is not what the variant last received.
void upload_palette(program &p, const float (*palette)[ES2_PAL_VECTORS][4], int entries)
{
    const es2_layout layout = es2_palette_layout(p.key);
    static float staged[MAX_PALETTE * ES2_PAL_VECTORS][4];
    for (const es2_part &q : layout.part) {
        if (q.vectors == 0)
            continue;
        const size_t bytes = (size_t)q.vectors * sizeof staged[0];
        if (!q.indexed)
            memcpy(staged[q.at], palette[0][q.first], bytes);
        else
            for (int e = 0; e < entries; e++)
                memcpy(staged[layout.shared + e * layout.stride + q.at], palette[e][q.first], bytes);
    }
    const int vectors = palette_vectors(layout, entries);
    if (layout.stride == 0) {
        if (p.shared_vectors == vectors && memcmp(p.shared, staged, (size_t)vectors * sizeof staged[0]) == 0)
            return;
        memcpy(p.shared, staged, (size_t)vectors * sizeof staged[0]);
        p.shared_vectors = vectors;
    }
    es.glUniform4fv(p.pal, vectors, staged[0]);
}

// Immediate geometry drawn with culling off, in a draw with geometry culled, made
// two-faced as a list's segments are (es2_internal.h): each run of its triangles is
// followed by the run turned round, on copies of its vertices marked as turned, and its
// entries say culled. False, and nothing changed, when the copies do not fit the stream.
static bool turn_unculled(geometry &g, int entries)
{
    auto unculled = [](const vertex &v) { return L.gpu.palette[(int)v.seg][ES2_PAL_NORMAL][3] == 0; };
    static std::vector<uint16_t> copy_of, out;  // kept from draw to draw: no allocation
    size_t copies = 0, turned = 0;
    for (const vertex &v : g.v)
        copies += unculled(v);
    for (size_t k = 0; k < g.i.size(); k += 3)
        turned += unculled(g.v[g.i[k]]) ? 3 : 0;
    if (g.v.size() + copies > STREAM_VERTICES || g.i.size() + turned > STREAM_INDICES)
        return false;
    copy_of.assign(g.v.size(), 0);
    const size_t nv = g.v.size();
    for (size_t k = 0; k < nv; k++)
        if (unculled(g.v[k])) {
            copy_of[k] = (uint16_t)g.v.size();
            vertex c = g.v[k];
            c.seg += TURNED;
            g.v.push_back(c);
        }
    out.clear();
    size_t run = 0;  // first index of the run of triangles drawn with culling off
    for (size_t k = 0; k <= g.i.size(); k += 3) {
        const bool off = k < g.i.size() && unculled(g.v[g.i[k]]);
        if (!off) {
            for (size_t t = run; t < k; t += 3) {
                out.push_back(copy_of[g.i[t]]);
                out.push_back(copy_of[g.i[t + 2]]);
                out.push_back(copy_of[g.i[t + 1]]);
            }
            run = k + 3;
        }
        if (k < g.i.size())
            out.insert(out.end(), &g.i[k], &g.i[k] + 3);
    }
    g.i.swap(out);
    for (int e = 0; e < entries; e++)
        L.gpu.palette[e][ES2_PAL_NORMAL][3] = 1;
    return true;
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
    if (b.source == SRC_IMMEDIATE && b.culled && b.uncull && L.st.cull_mode != GL_FRONT_AND_BACK &&
        turn_unculled(L.immediate, b.entries)) {
        b.culled += b.uncull;
        b.uncull = 0;
    }
    // Culling: by ES 2.0 when every segment culls alike, else in the fragment stage (which
    // costs software renderers every back face, so only such a draw takes that variant).
    unsigned key = state_key() | shared_by_entries(b.entries);
    if (!b.not_eye)  // (read only where the matrices are indexed; kept so that variants match)
        key |= ES2_KEY_EYE;
    if (key & ES2_KEY_LIT)
        key |= one_shininess(b.entries) << ES2_KEY_SHINE_SHIFT;
    if (!(key & ES2_KEY_LIT))
        key |= ES2_KEY_ONE_MATERIAL;  // unlit, the colours are not read: one variant
    const unsigned cull_key = (L.st.cull_mode != GL_FRONT ? ES2_KEY_CULL_BACK : 0) |
                              (L.st.cull_mode != GL_BACK ? ES2_KEY_CULL_FRONT : 0);
    const bool in_fragments = b.culled && b.uncull;
    const bool cull = !in_fragments && b.culled;
    if (in_fragments)
        key |= cull_key;
    // Culled by ES 2.0, every triangle drawn faces the viewer: one side per vertex.
    if (cull && (key & ES2_KEY_TWO_SIDE) && L.st.cull_mode != GL_FRONT_AND_BACK)
        key |= ES2_KEY_ONE_SIDE | (L.st.cull_mode == GL_FRONT ? ES2_KEY_SHOWS_BACK : 0);
    set_gl_cull(cull);
    // A variant that indexes what this draw shares draws it as well: the one in use stays
    // rather than switching programs (each switch costs calls) for a little less work.
    // Likewise a variant that reads the whole matrices draws what ES2_KEY_EYE draws. But
    // not where it would upload more of the palette: the volume costs a browser more.
    const unsigned shared = ES2_KEY_ONE_MATRIX | ES2_KEY_ONE_MATERIAL;
    const unsigned either = shared | ES2_KEY_EYE;
    if (L.gpu.active && (L.gpu.active->key & ~either) == (key & ~either) &&
        (L.gpu.active->key & either & ~key) == 0 &&
        palette_vectors(es2_palette_layout(L.gpu.active->key), b.entries) <=
            palette_vectors(es2_palette_layout(key), b.entries))
        key = L.gpu.active->key;
    use_program(key);
    program &p = *L.gpu.active;
    upload_palette(p, L.gpu.palette, b.entries);
    set_uniform(p.ubase, p.base, -(float)b.first_seg);
    if (key & ES2_KEY_EYE) {
        const float *q = b.projection;
        const float f[4] = {1.0f / M(q, 0, 0), M(q, 0, 2), 1.0f / M(q, 1, 1), M(q, 1, 2)};
        if (!p.frustum_set || !same(p.frustum, f, 4)) {
            copy4(p.frustum, f);
            p.frustum_set = true;
            es.glUniform4fv(p.ufrustum, 1, p.frustum);
        }
    }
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
        L.gpu.segment_dirty = false;
        const int last = L.gpu.batch.entries - 1;
        if (last >= 0) {
            // A change back to what the last entry holds (a matrix pushed and popped, a
            // colour set again) takes no entry: the draw may then index nothing.
            float entry[ES2_PAL_VECTORS][4];
            fill_entry(entry);
            if (same(&entry[0][0], &L.gpu.palette[last][0][0], 4 * ES2_PAL_VECTORS))
                return last;
            if (L.gpu.batch.entries == L.palette_limit) {
                flush_batch();
                L.gpu.batch.source = SRC_IMMEDIATE;
                L.gpu.segment_dirty = false;
            }
        }
        write_entry(L.gpu.batch.entries++, L.st.cull);
    }
    return L.gpu.batch.entries - 1;
}

// Whether a list's draw lies wholly outside the view volume under the matrices in force:
// its sphere entirely beyond one of the six planes -w <= x, y, z <= w, by a margin far
// above the rounding of the single-precision product that places its vertices. Every
// triangle of it is then clipped away whole, so leaving it out changes no pixel.
bool outside_view_volume(const command &draw)
{
    update_matrix_uniforms();
    const float *m = L.mu.mvp;
    const double c[3] = {draw.v[0], draw.v[1], draw.v[2]}, r = draw.v[3];
    const double reach = fabs(c[0]) + fabs(c[1]) + fabs(c[2]) + r;
    for (int plane = 0; plane < 6; plane++) {
        const int row = plane / 2;
        const double sign = plane % 2 ? -1 : 1;
        double n[4];  // the plane w + sign * (x, y or z) >= 0 in the draw's own frame
        for (int k = 0; k < 4; k++)
            n[k] = (double)M(m, 3, k) + sign * (double)M(m, row, k);
        const double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double nearest = n[0] * c[0] + n[1] * c[1] + n[2] * c[2] + n[3] + r * length;
        const double rounding = 1e-5 * (length * reach + fabs(n[3]));
        if (nearest < -rounding)
            return true;
    }
    return false;
}

// Whether a list's draw goes with its triangles turned round, culled (es2_internal.h):
// not where culling drops both sides.
bool draws_two_faced(const command &c)
{
    return c.d > 0 && L.st.cull_mode != GL_FRONT_AND_BACK;
}

// A list's draw (segment c.seg): joins the draw being gathered when it continues it.
void list_draw(GLuint name, const display_list &l, const command &c)
{
    const bool two_faced = draws_two_faced(c);
    const bool culled = L.st.cull || two_faced;
    const uint32_t end = c.b + c.c + (two_faced ? c.d : 0);
    if (L.gpu.instance_call >= 0) {  // one instance of an instanced draw, set up by run_list
        if (!L.gpu.instance_seen && !outside_view_volume(c))
            L.gpu.instance_seen = true;
        write_entry(L.gpu.instance_call * (int)l.segments + (int)c.seg, culled);
        return;
    }
    if (L.gpu.batch.source == SRC_LIST && L.gpu.batch.list == name && L.gpu.batch.instances == 0 &&
        L.gpu.batch.base == c.a && L.gpu.batch.end == c.b && L.gpu.batch.entries < L.palette_limit) {
        write_entry(L.gpu.batch.entries++, culled);
        L.gpu.batch.end = end;
        return;
    }
    before_change();
    L.gpu.batch.source = SRC_LIST;
    L.gpu.batch.list = name;
    L.gpu.batch.base = c.a;
    L.gpu.batch.first = c.b;
    L.gpu.batch.end = end;
    L.gpu.batch.first_seg = c.seg;
    write_entry(L.gpu.batch.entries++, culled);
}

}  // namespace es2
