// Wavefront OBJ and MTL text: the import of modelled figures, and the export of a scene.
//
// OBJ lines read: "v x y z", "vn x y z", "mtllib path...", "o name", "g name",
// "usemtl name", "f c c c ..." with corners "v", "v/t", "v//n" or "v/t/n" (1-based
// indices; negative ones count back from the last vertex or normal read so far).
// MTL lines read: "newmtl name", "Ka r g b", "Kd r g b", "Ks r g b" (0..1),
// "Ns exponent" (0..128), "d opacity". Comments ("#...") and other keywords
// (texture coordinates, smoothing groups, lines, points, free-form geometry) are
// skipped. Names have no blanks and at most 999 bytes.
//
// The layouts exporters write are mapped onto objects of groups of one material:
// a "g" line outside any "o" line opens an object of its name; a "usemtl" outside
// any group, or one changing the material after a group's faces, opens a group
// OBJECT_MATERIAL; faces outside any object go into an object named after the
// file ("model" for a text without a file); a group without "usemtl" of its own
// keeps the material of the last "usemtl", else gets the material "default" (the
// library's, else OpenGL's defaults), and a material the library lacks is made
// with those default values; a face whose corners name no normal
// gets its own (Newell's method; zero for a degenerate face), added after the
// text's normals. Groups the mapping opened that get no faces are left out.
// Each mapping is told on `notes` as "FILE:LINE: note: ..." (the first three of a
// kind, then "FILE: note: N ... in all").
//
// Refused with the file and line in err: an index of 0 or out of range, a face of
// fewer than three corners, a corner or number that does not read, a name longer
// than 999 bytes, a pivot without marker, a light without faces, more than eight
// lights, a material library that cannot be read or is faulty, and a text with no
// OBJ record at all ("not an OBJ model").
#pragma once

#include <stdio.h>

#include "models/scene.h"

// Builds a scene from OBJ text (cut into lines in place). The materials come
// from `mtl` when given, else from the files its "mtllib" lines name, looked up
// as written and then beside `obj_path`. -1 with s untouched on any fault.
int get_scene(scene *s, char *text, char *mtl = nullptr, const char *obj_path = nullptr,
              load_error *err = nullptr, FILE *notes = nullptr);

// Adds the materials of an MTL text (cut in place) at the head of the scene's list.
int get_mtl(scene *s, char *text, load_error *err = nullptr);

// Reads and imports an OBJ file; -1 with s untouched on any fault.
int load_scene(scene *s, const char *path, load_error *err = nullptr, FILE *notes = nullptr);

// A whole OBJ or MTL file as NUL-terminated text; null with the reason in err
// when it cannot be read or holds a NUL byte ("not an KIND (...)").
char *read_model_text(const char *path, const char *kind, load_error *err);

// Writes the scene as OBJ text and its MTL library, records in list order: a
// scene decoded from a dump comes out as the text that imports to that same
// dump. Both files are whole or absent afterwards.
int export_obj(const scene *s, const char *obj_path, const char *mtl_path, load_error *err = nullptr);

// A whole file in a NUL-terminated heap buffer, or null.
char *read_text_file(const char *path);
