// Model dump reader; it checks every byte it takes against the data's length.
#include "models/dump.h"

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A bounds-checked reading position in the dump.
struct cursor {
    // base is where reported offsets count from, p is the next byte to read, and end is one past
    // the last byte.
    const unsigned char *base, *p, *end;
    load_error *err;
    // Sticky: once set, every later read returns 0 or false without moving p.
    bool bad;
};

long offset(const cursor &c)
{
    return (long)(c.p - c.base);
}

// Only the first fault is recorded, so err names the offset where the data first went wrong, not a
// later read that failed as a result. It always returns false, so callers can return its result.
bool fail(cursor &c, long at, const char *what)
{
    if (!c.bad)
        set_load_error(c.err, at, "%s", what);
    c.bad = true;
    return false;
}

bool have(cursor &c, size_t n, const char *what)
{
    // Already bad: nothing more is recorded, so a chain of reads after one fault keeps the first
    // message.
    if (c.bad)
        return false;
    if ((size_t)(c.end - c.p) < n)
        return fail(c, offset(c), what);
    return true;
}

}  // namespace

// Reads nbytes at the cursor, least significant first; 0 past the end (and the cursor is marked bad).
static unsigned getint(cursor *c, int nbytes)
{
    // nbytes is 1, 2 or 4 in this file; bytes 0x34 0x12 read with nbytes 2 give 0x1234.
    if (!have(*c, (size_t)nbytes, "data ends inside a number (truncated dump)"))
        return 0;
    unsigned v = 0;
    for (int i = 0; i < nbytes; i++)
        v |= (unsigned)c->p[i] << (8 * i);
    c->p += nbytes;
    return v;
}

static float getfloat(cursor *c)
{
    // The four bytes are the float's bit pattern; after a truncation this is 0.0f.
    uint32_t bits = getint(c, 4);
    float x;
    memcpy(&x, &bits, 4);
    return x;
}

static bool getname(cursor *c, char *out)
{
    if (!have(*c, 1, "data ends where a name should start (truncated dump)"))
        return false;
    // The search for the terminating NUL stops at end, so an unterminated name never reads past
    // the data.
    const unsigned char *nul = (const unsigned char *)memchr(c->p, 0, (size_t)(c->end - c->p));
    if (!nul)
        return fail(*c, offset(*c), "a name runs past the end of the data (truncated dump)");
    // The length excludes the NUL, so out must hold NAME_MAX_LEN + 1 bytes; a name of exactly
    // NAME_MAX_LEN bytes is accepted.
    if (nul - c->p > NAME_MAX_LEN)
        return fail(*c, offset(*c), "a name is longer than 999 bytes");
    memcpy(out, c->p, (size_t)(nul - c->p) + 1);
    c->p = nul + 1;
    return true;
}

static float *read_coordinates(cursor *c, float scale, int *count, const char *what)
{
    long at = offset(*c);
    // A fault is reported at the offset of this count, not at the coordinates.
    unsigned n = getint(c, 4);
    if (c->bad)
        return nullptr;
    // Each entry is three 2-byte values, 6 bytes. Checking the whole block here means the getint
    // calls below cannot run short. The cap keeps n * 6 and 3 * n within int range.
    if (n > 0x7fffffff / 6 || (size_t)(c->end - c->p) < (size_t)n * 6) {
        fail(*c, at, what);
        return nullptr;
    }
    // At least one triple is allocated, so a count of 0 still gives a non-null array.
    float *v = (float *)malloc(sizeof(float) * 3 * (n ? n : 1));
    if (!v) {
        fail(*c, at, "out of memory");
        return nullptr;
    }
    // Each value is sign-extended from 16 bits and divided by the scale: with scale 100, bytes
    // 0x9c 0xff are -100 and give -1.0.
    for (unsigned i = 0; i < 3 * n; i++)
        v[i] = (float)(int16_t)getint(c, 2) / scale;
    *count = (int)n;
    return v;
}

static bool read_material(cursor *c, scene *s)
{
    char name[NAME_MAX_LEN + 1];
    if (!getname(c, name))
        return false;
    // The material enters the scene before its floats are read; if they are truncated, it stays in
    // the temporary scene that get_dump discards.
    material *m = new_material(s, name);
    if (!m)
        return fail(*c, offset(*c), "out of memory");
    for (int k = 0; k < 3; k++)
        m->ambient[k] = getfloat(c);
    for (int k = 0; k < 3; k++)
        m->diffuse[k] = getfloat(c);
    for (int k = 0; k < 3; k++)
        m->specular[k] = getfloat(c);
    m->d = getfloat(c);
    m->ns = getfloat(c);
    return !c->bad;
}

static bool read_face(cursor *c, scene *s, group *g)
{
    long at = offset(*c);
    int n = (int)getint(c, 1);
    if (c->bad)
        return false;
    if (n < 3)
        return fail(*c, at, "a face has fewer than three corners");
    face *f = (face *)calloc(1, sizeof *f);
    if (!f)
        return fail(*c, at, "out of memory");
    // The face is linked in before its arrays are allocated, so it belongs to the group even when
    // a later step fails. Faces end up in the reverse of their order in the dump.
    f->next = g->faces;
    g->faces = f;
    f->vi = (int *)malloc(sizeof(int) * (size_t)n);
    f->ni = (int *)malloc(sizeof(int) * (size_t)n);
    if (!f->vi || !f->ni)
        return fail(*c, at, "out of memory");
    f->n = n;
    for (int k = 0; k < n; k++) {
        long here = offset(*c);
        f->vi[k] = (int)getint(c, 2);
        // Indices are unsigned 16-bit, so only the upper bound needs checking. The vertex and
        // normal counts are already known because both arrays come before all records.
        if (!c->bad && f->vi[k] >= s->nverts)
            return fail(*c, here, "vertex index out of range");
    }
    for (int k = 0; k < n; k++) {
        long here = offset(*c);
        f->ni[k] = (int)getint(c, 2);
        if (!c->bad && f->ni[k] >= s->nnormals)
            return fail(*c, here, "normal index out of range");
    }
    return !c->bad;
}

static bool read_group(cursor *c, scene *s, object *o, long at)
{
    if (!o)
        return fail(*c, at, "a group record comes before any object record");
    char name[NAME_MAX_LEN + 1], mname[NAME_MAX_LEN + 1];
    if (!getname(c, name))
        return false;
    long mat_at = offset(*c);
    if (!getname(c, mname))
        return false;
    group *g = new_group(o, name);
    if (!g)
        return fail(*c, at, "out of memory");
    // The lookup sees only materials already read, so an 'm' record must come before any group
    // that names it.
    g->material = material_named(s, mname);
    if (!g->material) {
        char what[512];
        snprintf(what, sizeof what, "group '%.100s' names material '%.100s', which no earlier record defines",
                 name, mname);
        return fail(*c, mat_at, what);
    }
    unsigned faces = getint(c, 2);
    // The result of read_face is not needed here, because the loop stops on the cursor's bad flag.
    for (unsigned i = 0; i < faces && !c->bad; i++)
        read_face(c, s, g);
    return !c->bad;
}

// An object is checked when the next 'o' or the 'q' closes it, and a fault is reported at the
// offset of that object's own 'o' tag.
static bool finish_object(cursor *c, const object *o, long at)
{
    if (!o)
        return true;
    const char *problem = object_problem(o);
    if (problem) {
        char what[300];
        snprintf(what, sizeof what, "object '%.100s': %s", o->name, problem);
        return fail(*c, at, what);
    }
    return true;
}

static bool read_records(cursor *c, scene *s)
{
    object *current = nullptr;
    long current_at = 0;
    int lights = 0;
    for (;;) {
        long at = offset(*c);
        if (c->p >= c->end)
            return fail(*c, at, "the data ends without its end record 'q' (truncated dump)");
        int tag = *c->p++;
        if (tag == 'q')
            return finish_object(c, current, current_at);
        if (tag == 'm') {
            if (!read_material(c, s))
                return false;
        } else if (tag == 'o') {
            if (!finish_object(c, current, current_at))
                return false;
            char name[NAME_MAX_LEN + 1];
            if (!getname(c, name))
                return false;
            current = new_object(s, name);
            current_at = at;
            if (!current)
                return fail(*c, at, "out of memory");
            // Counting starts at the first light object, so the ninth is refused at its 'o' tag.
            if (current->type == OBJECT_LIGHT && ++lights > SCENE_MAX_LIGHTS)
                return fail(*c, at, "more than eight light objects");
        } else if (tag == 'g') {
            if (!read_group(c, s, current, at))
                return false;
        }
        // any other byte is passed over
    }
}

int get_dump(scene *s, const unsigned char *data, size_t size, load_error *err)
{
    // The scene is built in tmp and copied to s only on success, so a refused dump leaves s
    // untouched.
    scene tmp = {};
    cursor c = {};
    c.base = c.p = data;
    c.end = data + size;
    c.err = err;
    // err is reset first, so a success leaves no earlier message in it.
    if (err)
        *err = load_error{};
    unsigned scale = getint(&c, 2);
    // A scale of 0 would divide every coordinate by zero.
    if (!c.bad && scale == 0)
        fail(c, 0, "scale is 0 (1 to 32767 expected)");
    if (!c.bad) {
        tmp.verts = read_coordinates(&c, (float)scale, &tmp.nverts, "the vertex count runs past the end of the data (truncated dump)");
    }
    if (!c.bad) {
        tmp.normals = read_coordinates(&c, (float)scale, &tmp.nnormals, "the normal count runs past the end of the data (truncated dump)");
    }
    if (!c.bad)
        read_records(&c, &tmp);
    if (c.bad) {
        delete_scene(&tmp);
        return -1;
    }
    // Pivots are linked only for an accepted scene.
    link_pivots(&tmp);
    *s = tmp;
    return 0;
}

int load_dump(scene *s, const char *path, load_error *err)
{
    if (err)
        *err = load_error{};
    size_t size = 0;
    unsigned char *data = (unsigned char *)read_file(path, MAX_MODEL_FILE, &size, err);
    if (!data)
        return -1;
    int r = get_dump(s, data, size, err);
    // data is freed whether get_dump accepts it or not.
    free(data);
    return r;
}
