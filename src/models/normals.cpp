// Normals for the faces of an imported model whose corners name none.
#include "models/normals.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Newell's method: the normal of a polygon, also a bent or concave one, as the
// sum of its edges' cross terms. Unit length, or zero for a degenerate face.
void newell_normal(const scene *s, const face *f, float *out)
{
    double n[3] = {0, 0, 0};
    for (int k = 0; k < f->n; k++) {
        const float *a = s->verts + 3 * f->vi[k];
        const float *b = s->verts + 3 * f->vi[(k + 1) % f->n];
        n[0] += ((double)a[1] - b[1]) * ((double)a[2] + b[2]);
        n[1] += ((double)a[2] - b[2]) * ((double)a[0] + b[0]);
        n[2] += ((double)a[0] - b[0]) * ((double)a[1] + b[1]);
    }
    double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 0; c < 3; c++)
        out[c] = len > 0 && isfinite(len) ? (float)(n[c] / len) : 0.0f;
}

// Computed normals follow the text's own; equal ones are stored once, so a
// model of flat sides keeps a short normal array.
struct normal_table {
    int *slot;     // normal index + 1, 0 for empty; allocated at the first face without
    size_t mask;   // the slot count (a power of two) - 1
};

uint32_t normal_hash(const float *v)
{
    uint32_t h = 2166136261u;
    const unsigned char *b = (const unsigned char *)v;
    for (int i = 0; i < 12; i++)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

int add_normal(scene *s, normal_table *t, const float *v)
{
    for (size_t i = normal_hash(v) & t->mask;; i = (i + 1) & t->mask) {
        int k = t->slot[i] - 1;
        if (k < 0) {
            k = s->nnormals++;
            memcpy(s->normals + 3 * k, v, 3 * sizeof(float));
            t->slot[i] = k + 1;
            return k;
        }
        if (memcmp(s->normals + 3 * k, v, 3 * sizeof(float)) == 0)
            return k;
    }
}

}  // namespace

bool compute_missing_normals(scene *s, long faces)
{
    size_t size = 1;
    while (size < 2 * (size_t)faces + 2)
        size *= 2;
    normal_table t = {};
    t.mask = size - 1;
    for (object *o = s->objects; o; o = o->next)
        for (group *g = o->groups; g; g = g->next)
            for (face *f = g->faces; f; f = f->next) {
                bool missing = false;
                for (int k = 0; k < f->n; k++)
                    missing |= f->ni[k] < 0;
                if (!missing)
                    continue;
                if (!t.slot && !(t.slot = (int *)calloc(size, sizeof(int))))
                    return false;
                float n[3];
                newell_normal(s, f, n);
                int index = add_normal(s, &t, n);
                for (int k = 0; k < f->n; k++)
                    if (f->ni[k] < 0)
                        f->ni[k] = index;
            }
    free(t.slot);
    return true;
}
