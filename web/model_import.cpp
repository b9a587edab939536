// The model import of tavio-model alone, built for node: the web build turns the figures'
// OBJ/MTL text into the dumps the show embeds, with the same code and no native compiler.
//   node model_import.js OBJ MTL DUMP
#include <stdio.h>
#include <stdlib.h>

#include "models/dump.h"
#include "models/obj.h"

static int fail(const char *path, const load_error &err)
{
    const char *file = err.file[0] ? err.file : path;
    if (err.where > 0)
        fprintf(stderr, "model_import: %s:%ld: %s\n", file, err.where, err.what);
    else
        fprintf(stderr, "model_import: %s: %s\n", file, err.what);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: model_import OBJ MTL DUMP\n");
        return 2;
    }
    load_error err = {};
    char *mtl = read_model_text(argv[2], "MTL library", &err);
    if (!mtl)
        return fail(argv[2], err);
    char *obj = read_model_text(argv[1], "OBJ model", &err);
    if (!obj)
        return fail(argv[1], err);
    scene s = {};
    if (get_scene(&s, obj, mtl, argv[1], &err, stderr) < 0)
        return fail(err.in_library ? argv[2] : argv[1], err);
    if (dump_scene(&s, argv[3], &err) < 0)
        return fail(argv[3], err);
    delete_scene(&s);
    free(obj);
    free(mtl);
    return 0;
}
