// OBJ and MTL export: a scene as OBJ text and its material library, written as tools' outputs.
#include "models/obj.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "offline/output.h"

// Records go out in list order. A scene decoded from a dump has its lists in
// the order of the OBJ text it was made from, so its export is that text again
// and importing it gives back the same dump.
static void write_mtl(FILE *f, const scene *s)
{
    fputs("# Materials: colours are red green blue, 0..1; Ns is the specular exponent.\n", f);
    for (const material *m = s->materials; m; m = m->next) {
        fprintf(f, "\nnewmtl %s\n", m->name);
        fprintf(f, "Ka %.9g %.9g %.9g\n", m->ambient[0], m->ambient[1], m->ambient[2]);
        fprintf(f, "Kd %.9g %.9g %.9g\n", m->diffuse[0], m->diffuse[1], m->diffuse[2]);
        fprintf(f, "Ks %.9g %.9g %.9g\n", m->specular[0], m->specular[1], m->specular[2]);
        fprintf(f, "Ns %.9g\nd %.9g\n", m->ns, m->d);
    }
}

static void write_obj(FILE *f, const scene *s, const char *mtl_name)
{
    fprintf(f, "mtllib %s\n", mtl_name);
    for (int i = 0; i < s->nverts; i++)
        fprintf(f, "v %.9g %.9g %.9g\n", s->verts[3 * i], s->verts[3 * i + 1], s->verts[3 * i + 2]);
    for (int i = 0; i < s->nnormals; i++)
        fprintf(f, "vn %.9g %.9g %.9g\n", s->normals[3 * i], s->normals[3 * i + 1],
                s->normals[3 * i + 2]);
    for (const object *o = s->objects; o; o = o->next) {
        fprintf(f, "o %s\n", o->name);
        for (const group *g = o->groups; g; g = g->next) {
            fprintf(f, "g %s\nusemtl %s\n", g->name, g->material ? g->material->name : "");
            for (const face *fc = g->faces; fc; fc = fc->next) {
                fputc('f', f);
                for (int k = 0; k < fc->n; k++)
                    fprintf(f, " %d//%d", fc->vi[k] + 1, fc->ni[k] + 1);
                fputc('\n', f);
            }
        }
    }
}

// Opens an output and fills it; on failure nothing is left of it and err says why.
static bool write_whole(output_file &out, const char *path, void (*fill)(FILE *, const void *),
                        const void *arg, load_error *err)
{
    if (output_open(out, path, OUTPUT_FILE_ONLY, false) != 0) {
        set_load_error(err, 0, "cannot write '%.900s': %s", path, out.error.c_str());
        return false;
    }
    fill(out.f, arg);
    if (ferror(out.f)) {
        set_load_error(err, 0, "cannot write '%.900s': %s", path, strerror(errno));
        output_abort(out);
        return false;
    }
    return true;
}

struct obj_args {
    const scene *s;
    const char *mtl_name;
};

int export_obj(const scene *s, const char *obj_path, const char *mtl_path, load_error *err)
{
    if (err)
        *err = load_error{};
    for (const object *o = s->objects; o; o = o->next)
        for (const group *g = o->groups; g; g = g->next)
            if (!g->material) {
                set_load_error(err, 0, "group '%s' has no material", g->name);
                return -1;
            }
    struct stat st;
    const char *outputs[2] = {obj_path, mtl_path};
    for (const char *path : outputs)
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            set_load_error(err, 0, "cannot write '%.900s': it is a directory", path);
            return -1;
        }
    const char *slash = strrchr(mtl_path, '/');
    obj_args args;
    args.s = s;
    args.mtl_name = slash ? slash + 1 : mtl_path;
    output_file obj, mtl;
    if (!write_whole(mtl, mtl_path,
                     [](FILE *f, const void *a) { write_mtl(f, (const scene *)a); }, s, err))
        return -1;
    if (!write_whole(obj, obj_path, [](FILE *f, const void *a) {
            const obj_args *oa = (const obj_args *)a;
            write_obj(f, oa->s, oa->mtl_name);
        }, &args, err)) {
        output_abort(mtl);
        return -1;
    }
    // The OBJ goes into place first: a library renamed before a failing OBJ would be left behind.
    bool obj_renamed = !obj.temp.empty();
    if (output_close(obj) != 0) {
        output_abort(mtl);
        set_load_error(err, 0, "cannot write '%.900s': %s", obj_path, obj.error.c_str());
        return -1;
    }
    if (output_close(mtl) != 0) {
        if (obj_renamed)
            remove(obj.target.c_str());
        set_load_error(err, 0, "cannot write '%.900s': %s", mtl_path, mtl.error.c_str());
        return -1;
    }
    return 0;
}
