// What imitates the desktop driver's quad split: the driver draws consecutive
// immediate-mode GL_QUADS as one draw and, once a vertex of it lies outside the view
// volume, its clipper splits every quad of it along the other diagonal.
#include "es2/es2_internal.h"

namespace es2 {

void end_quad_run(void)
{
    L.quad_run_first = NO_RUN;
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

}  // namespace es2
