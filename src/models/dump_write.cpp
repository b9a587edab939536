// Model dump writer: a scene as a dump, written as one of the tools' outputs.
#include "models/dump.h"

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "offline/output.h"

// Writes the low nbytes bytes, least significant first: 0x1234 with nbytes 2 writes 0x34 then
// 0x12, and higher bits are dropped. A negative coordinate cast to unsigned therefore leaves its
// 16-bit two's complement, which the reader sign-extends back.
void writeint(FILE *f, unsigned value, int nbytes)
{
    for (int i = 0; i < nbytes; i++)
        fputc((int)((value >> (8 * i)) & 0xff), f);
}

void writefloat(FILE *f, float x)
{
    uint32_t bits;
    memcpy(&bits, &x, 4);
    writeint(f, bits, 4);
}

static void writename(FILE *f, const char *name)
{
    // The terminating NUL is written too, because the reader finds the end of the name by it.
    fwrite(name, 1, strlen(name) + 1, f);
}

static float largest_coordinate(const float *v, int count)
{
    // With count 0 the result is 0.
    float m = 0;
    for (int i = 0; i < count; i++)
        if (fabsf(v[i]) > m)
            m = fabsf(v[i]);
    return m;
}

// Everything the field widths of the format limit, checked before a byte is written.
static int check_dumpable(const scene *s, load_error *err)
{
    // Each group needs a material. Each face needs 3 to 255 corners, to fit one byte. Each index
    // must lie within its array and fit 16 bits, and each group may have at most 65535 faces, to
    // fit two bytes.
    for (const object *o = s->objects; o; o = o->next)
        for (const group *g = o->groups; g; g = g->next) {
            if (!g->material) {
                set_load_error(err, 0, "group '%s' of object '%s' has no material", g->name, o->name);
                return -1;
            }
            long faces = 0;
            for (const face *f = g->faces; f; f = f->next, faces++) {
                if (f->n < 3 || f->n > 255) {
                    set_load_error(err, 0, "a face of group '%s' has %d corners (3 to 255 fit)",
                                   g->name, f->n);
                    return -1;
                }
                for (int k = 0; k < f->n; k++)
                    if (f->vi[k] < 0 || f->vi[k] >= s->nverts || f->vi[k] > 65535 ||
                        f->ni[k] < 0 || f->ni[k] >= s->nnormals || f->ni[k] > 65535) {
                        set_load_error(err, 0, "a face of group '%s' has an index out of range",
                                       g->name);
                        return -1;
                    }
            }
            if (faces > 65535) {
                set_load_error(err, 0, "group '%s' has %ld faces (65535 fit)", g->name, faces);
                return -1;
            }
        }
    return 0;
}

// Each coordinate is stored as trunc(value * scale), the product taken in
// single precision. A value read back from a dump is the float nearest to
// k / scale, and its product with scale can fall a hair short of k; when the
// next step away from zero decodes to exactly this value, that step is stored,
// so a decoded scene dumps to the same bytes. No other value is moved.
static int quantise(float value, float scale)
{
    // Suppose scale is 100 and the product comes out as 28.99998: k is 28 and next is 29, and 29
    // is stored only if 29 / 100 in single precision gives back the same value. Zero has no next
    // step.
    float product = value * scale;
    // The int conversion truncates toward zero, as the format stores it.
    int k = (int)product;
    int next = value > 0 ? k + 1 : value < 0 ? k - 1 : k;
    if (next != k && (float)next / scale == value)
        return next;
    return k;
}

static void write_coordinates(FILE *f, const float *v, int count, float scale)
{
    for (int i = 0; i < count; i++)
        writeint(f, (unsigned)quantise(v[i], scale), 2);
}

static bool all_finite(const float *v, int count)
{
    for (int i = 0; i < count; i++)
        if (!isfinite(v[i]))
            return false;
    return true;
}

static void write_records(FILE *f, const scene *s)
{
    // All materials go first, so each group's material is already defined when the reader meets
    // the group.
    for (const material *m = s->materials; m; m = m->next) {
        fputc('m', f);
        writename(f, m->name);
        for (int c = 0; c < 3; c++)
            writefloat(f, m->ambient[c]);
        for (int c = 0; c < 3; c++)
            writefloat(f, m->diffuse[c]);
        for (int c = 0; c < 3; c++)
            writefloat(f, m->specular[c]);
        writefloat(f, m->d);
        writefloat(f, m->ns);
    }
    for (const object *o = s->objects; o; o = o->next) {
        fputc('o', f);
        writename(f, o->name);
        for (const group *g = o->groups; g; g = g->next) {
            fputc('g', f);
            writename(f, g->name);
            writename(f, g->material->name);
            // The face count is written before the faces, so the list is walked twice.
            unsigned faces = 0;
            for (const face *fc = g->faces; fc; fc = fc->next)
                faces++;
            writeint(f, faces, 2);
            for (const face *fc = g->faces; fc; fc = fc->next) {
                // After check_dumpable, n is 3 to 255, so it fits one byte.
                fputc(fc->n, f);
                for (int k = 0; k < fc->n; k++)
                    writeint(f, (unsigned)fc->vi[k], 2);
                for (int k = 0; k < fc->n; k++)
                    writeint(f, (unsigned)fc->ni[k], 2);
            }
        }
    }
    fputc('q', f);
}

int dump_scene(const scene *s, const char *path, load_error *err)
{
    if (!s) {
        set_load_error(err, 0, "no scene to write");
        return -1;
    }
    if (check_dumpable(s, err) < 0)
        return -1;
    // Checked before the scale is derived from the largest magnitude.
    if (!all_finite(s->verts, 3 * s->nverts) || !all_finite(s->normals, 3 * s->nnormals)) {
        set_load_error(err, 0, "a coordinate is not a finite number");
        return -1;
    }
    float vm = largest_coordinate(s->verts, 3 * s->nverts);
    float nm = largest_coordinate(s->normals, 3 * s->nnormals);
    double m = vm > nm ? vm : nm;
    // The scale leaves room for the largest magnitude plus one: with m = 9, the scale is 32767 /
    // 10 = 3276, and 9 * 3276 = 29484 fits a signed 16-bit value. Any m above 32766 gives 0.
    long scale = (long)(32767.0 / (m + 1));
    if (!(scale >= 1)) {
        set_load_error(err, 0, "a coordinate of magnitude %g is too large (32766 fit)", m);
        return -1;
    }

    output_file out;
    // Every check is done before the output is opened, so a refused scene leaves no file behind.
    if (output_open(out, path, OUTPUT_STDOUT_OK, true) != 0) {
        set_load_error(err, 0, "cannot write '%.900s': %s", path, out.error.c_str());
        return -1;
    }
    FILE *f = out.f;
    writeint(f, (unsigned)scale, 2);
    writeint(f, (unsigned)s->nverts, 4);
    write_coordinates(f, s->verts, 3 * s->nverts, (float)scale);
    writeint(f, (unsigned)s->nnormals, 4);
    write_coordinates(f, s->normals, 3 * s->nnormals, (float)scale);
    write_records(f, s);
    // A failed write aborts the output instead of committing it.
    if (ferror(f)) {
        set_load_error(err, 0, "cannot write '%.900s': %s", path, strerror(errno));
        output_abort(out);
        return -1;
    }
    // output_close reports its own failure in out.error, which goes into err.
    if (output_close(out) != 0) {
        set_load_error(err, 0, "cannot write '%.900s': %s", path, out.error.c_str());
        return -1;
    }
    return 0;
}
