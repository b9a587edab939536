// The ES 2.0 layer's primitives and immediate mode: glBegin/glEnd gather vertices, and a
// primitive becomes indexed triangles split as the desktop driver splits it.
#include "es2/es2_internal.h"

namespace es2 {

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
        if (n > MAX_SEGMENT) {
            warn_once(LIMIT_PRIMITIVE, "a primitive of more than 65535 vertices is not drawn");
            return;
        }
    }
    // Immediate geometry joins the draw being gathered under the palette entry of the
    // state in force; a list's belongs to the segment open in it.
    const float seg = (float)(is_list ? L.compiled_segments : immediate_entry());
    const size_t offset = g.v.size() - g.base, first_index = g.i.size();
    for (vertex &v : L.primitive)
        v.seg = seg;
    size_t t[3];
    if (is_list || L.begin_mode == GL_QUADS) {
        // A list's draw is made smaller as a whole when it closes (lists.cpp); immediate
        // quads keep their corners, which the clipper's split (quad_split.cpp) counts on.
        g.v.insert(g.v.end(), L.primitive.begin(), L.primitive.end());
        for (size_t k = 0; triangle(L.begin_mode, is_list, n, k, t); k++)
            for (int j = 0; j < 3; j++)
                g.i.push_back((uint16_t)(offset + t[j]));
    } else {
        // A vertex sent again at once (a fan's rim point twice) is drawn once, and the
        // triangles with two corners at one place, which cover no pixel, are not drawn: the
        // vertex stage and the triangle setup are what software renderers pay most for.
        static std::vector<uint16_t> at;  // kept from primitive to primitive: no allocation
        at.resize(n);
        size_t kept = 0;
        for (size_t k = 0; k < n; k++) {
            if (k > 0 && memcmp(&L.primitive[k], &L.primitive[k - 1], sizeof(vertex)) == 0) {
                at[k] = at[k - 1];
                continue;
            }
            at[k] = (uint16_t)kept++;
            g.v.push_back(L.primitive[k]);
        }
        const vertex *v = &g.v[g.base + offset];
        for (size_t k = 0; triangle(L.begin_mode, is_list, n, k, t); k++) {
            const uint16_t a = at[t[0]], b = at[t[1]], c = at[t[2]];
            if (same(v[a].p, v[b].p, 3) || same(v[b].p, v[c].p, 3) || same(v[a].p, v[c].p, 3))
                continue;
            g.i.push_back((uint16_t)(offset + a));
            g.i.push_back((uint16_t)(offset + b));
            g.i.push_back((uint16_t)(offset + c));
        }
    }
    if (!is_list) {
        if (L.begin_mode == GL_QUADS)
            continue_quad_run(g, first_index);
        else
            end_quad_run();
    }
}

}  // namespace es2

using namespace es2;

extern "C" {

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

}  // extern "C"
