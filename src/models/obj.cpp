// OBJ and MTL import: the subset, and the layouts exporters write mapped onto it.
//
// Longer than most files here (about 730 lines) because it is one piece: the rules that
// map exporters' layouts onto objects and groups share one reading state (obj_state),
// which every kind of record reads and changes; cut apart, each part would need all of
// it. What is not the reader is elsewhere: the normals (normals.cpp), the export
// (obj_write.cpp).
#include "models/obj.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "models/normals.h"


enum { MAX_WORDS = 1024 };  // words on one line, so corners of one face

namespace {

// Hands out the lines of a text one by one, ending each with a NUL in place.
// CR LF, LF and a lone CR all end a line; numbering follows an editor's.
struct line_reader {
    char *p;        // the start of the next line
    long line = 1;  // its number, from 1
};

char *next_line(line_reader *r, long *number)
{
    if (!*r->p)
        return nullptr;
    char *start = r->p;
    char *end = start + strcspn(start, "\r\n");
    *number = r->line++;
    if (end[0] == '\r' && end[1] == '\n') {
        *end = 0;
        r->p = end + 2;
    } else if (*end) {
        *end = 0;
        r->p = end + 1;
    } else {
        r->p = end;
    }
    return start;
}

// Splits a line at runs of blanks and tabs; returns the number of words
// (at most MAX_WORDS + 1, so that an overlong line shows).
int split_words(char *line, char **words)
{
    int n = 0;
    char *p = line;
    for (;;) {
        p += strspn(p, " \t");
        if (!*p || n > MAX_WORDS)
            return n;
        words[n++] = p;
        p += strcspn(p, " \t");
        if (*p)
            *p++ = 0;
    }
}

// A finite number: "nan" and "inf" read as numbers but place nothing anywhere.
bool parse_float(const char *w, float *out)
{
    char *end;
    errno = 0;
    *out = strtof(w, &end);
    return end != w && !*end && errno == 0 && isfinite(*out);
}

bool parse_int(const char *w, const char *end_at, long *out)
{
    char *end;
    errno = 0;
    *out = strtol(w, &end, 10);
    return end != w && end == end_at && errno == 0;
}

// Three numbers from words[1..3]; further words are ignored.
bool parse_triple(char **words, int n, float *out)
{
    if (n < 4)
        return false;
    for (int k = 0; k < 3; k++)
        if (!parse_float(words[k + 1], &out[k]))
            return false;
    return true;
}

struct mtl_state {
    scene *s;
    load_error *err;
    material *current;  // of the last "newmtl", null before the first
};

bool mtl_line(mtl_state &st, char *line, long number)
{
    char *words[MAX_WORDS + 1];
    int n = split_words(line, words);
    if (n == 0 || words[0][0] == '#')
        return true;
    const char *key = words[0];
    if (strcmp(key, "newmtl") == 0) {
        if (n < 2) {
            set_load_error(st.err, number, "newmtl without a material name");
            return false;
        }
        if (strlen(words[1]) > NAME_MAX_LEN) {
            set_load_error(st.err, number, "material name longer than 999 bytes");
            return false;
        }
        st.current = new_material(st.s, words[1]);
        if (!st.current) {
            set_load_error(st.err, number, "out of memory");
            return false;
        }
        return true;
    }
    float *colour = nullptr, *value = nullptr;
    if (strcmp(key, "Ka") == 0 || strcmp(key, "Kd") == 0 || strcmp(key, "Ks") == 0) {
        if (!st.current) {
            set_load_error(st.err, number, "%s before any newmtl", key);
            return false;
        }
        colour = key[1] == 'a' ? st.current->ambient
                 : key[1] == 'd' ? st.current->diffuse : st.current->specular;
        if (!parse_triple(words, n, colour)) {
            set_load_error(st.err, number, "%s needs three numbers (red green blue)", key);
            return false;
        }
        return true;
    }
    if (strcmp(key, "Ns") == 0 || strcmp(key, "d") == 0) {
        if (!st.current) {
            set_load_error(st.err, number, "%s before any newmtl", key);
            return false;
        }
        value = key[0] == 'N' ? &st.current->ns : &st.current->d;
        if (n < 2 || !parse_float(words[1], value)) {
            set_load_error(st.err, number, "%s needs a number", key);
            return false;
        }
    }
    return true;
}

}  // namespace

int get_mtl(scene *s, char *text, load_error *err)
{
    mtl_state st = {};
    st.s = s;
    st.err = err;
    line_reader r;
    r.p = text;
    long number;
    while (char *line = next_line(&r, &number))
        if (!mtl_line(st, line, number))
            return -1;
    return 0;
}

char *read_text_file(const char *path)
{
    return read_file(path, MAX_MODEL_FILE, nullptr, nullptr);
}

char *read_model_text(const char *path, const char *kind, load_error *err)
{
    size_t size = 0;
    char *text = read_file(path, MAX_MODEL_FILE, &size, err);
    if (!text)
        return nullptr;
    // A NUL would end the text early and lose what follows it without a word.
    const char *nul = (const char *)memchr(text, 0, size);
    if (nul) {
        set_load_error(err, 0, "not an %s (a NUL byte at byte %zu: binary data)", kind,
                       (size_t)(nul - text));
        free(text);
        return nullptr;
    }
    return text;
}

namespace {

// What the import mapped onto the scene model, told on the notes stream: the
// first NOTES_SHOWN of each kind with their lines, then a count of the kind.
enum note_kind {
    NOTE_OBJECT_FOR_GROUP,     // a "g" line with no "o" line opens an object
    NOTE_OBJECT_FOR_FILE,      // faces or materials before any "o" or "g" line
    NOTE_GROUP_OPENED,         // a "usemtl" or a face with no group opens one
    NOTE_DEFAULT_MATERIAL,     // a group with no "usemtl" and none in effect
    NOTE_KEPT_MATERIAL,        // a group with no "usemtl" of its own
    NOTE_UNKNOWN_MATERIAL,     // a "usemtl" naming a material no library defines
    NOTE_COMPUTED_NORMAL,      // a face whose corners name no normal
    NOTE_EMPTY_GROUP,          // a group the mapping opened that got no faces
    NOTE_KINDS
};
enum { NOTES_SHOWN = 3 };

const char *const note_totals[NOTE_KINDS] = {
    "objects opened for g lines outside any o line",
    "objects named after the file",
    "groups opened for a material or for faces outside any group",
    "groups without usemtl given the material 'default'",
    "groups without usemtl of their own given the material in effect",
    "materials the library lacks, made with default values",
    "faces without normals given their own normal",
    "groups without faces left out",
};

// The material a group without "usemtl" gets: the library's "default", else one
// with OpenGL's material defaults (a mid grey without highlights).
const char DEFAULT_MATERIAL[] = "default";

struct obj_state {
    scene *s;
    load_error *err;
    const char *obj_path;
    FILE *notes;
    long note_count[NOTE_KINDS];
    object *obj;
    long obj_line;
    bool obj_mapped;    // opened by the mapping, not by an "o" line
    group *grp;
    long grp_line;
    bool grp_mapped;    // opened by the mapping or with a mapped object: dropped if empty
    bool grp_for_material;  // named after its material, renamed if that changes before a face
    material *in_effect;    // of the last "usemtl": it stays in effect across groups and objects
    long in_effect_line;
    int lights;
    int vslot, nslot;   // vertices and normals read so far
    int file_normals;   // normals the text holds; computed ones follow them
    bool records;       // a line was an OBJ record
};

bool obj_fail(obj_state &st, long line, const char *what, const char *name = "")
{
    set_load_error(st.err, line, what, name);
    return false;
}

void note(obj_state &st, note_kind kind, long line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

void note(obj_state &st, note_kind kind, long line, const char *fmt, ...)
{
    if (!st.notes || ++st.note_count[kind] > NOTES_SHOWN)
        return;
    fprintf(st.notes, "%s:%ld: note: ", st.obj_path ? st.obj_path : "(OBJ text)", line);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(st.notes, fmt, ap);
    va_end(ap);
    fputc('\n', st.notes);
}

bool has_faces(const scene *s)
{
    for (const object *o = s->objects; o; o = o->next)
        for (const group *g = o->groups; g; g = g->next)
            if (g->faces)
                return true;
    return false;
}

void note_totals_out(const obj_state &st)
{
    if (!st.notes)
        return;
    if (!has_faces(st.s))
        fprintf(st.notes, "%s: note: the model has no faces (lines, points and curves are not read)\n",
                st.obj_path ? st.obj_path : "(OBJ text)");
    for (int k = 0; k < NOTE_KINDS; k++)
        if (st.note_count[k] > NOTES_SHOWN)
            fprintf(st.notes, "%s: note: %ld %s in all\n", st.obj_path ? st.obj_path : "(OBJ text)",
                    st.note_count[k], note_totals[k]);
}

material *default_material(obj_state &st)
{
    material *m = material_named(st.s, DEFAULT_MATERIAL);
    return m ? m : new_material(st.s, DEFAULT_MATERIAL);
}

// The current group and object are always the heads of their lists.
void drop_current_group(obj_state &st)
{
    group *g = st.obj->groups;
    st.obj->groups = g->next;
    free(g);
}

void drop_current_object(obj_state &st)
{
    object *o = st.s->objects;
    st.lights -= o->type == OBJECT_LIGHT;
    st.s->objects = o->next;
    free(o);
}

bool finish_group(obj_state &st)
{
    group *g = st.grp;
    st.grp = nullptr;
    if (!g)
        return true;
    if (!g->faces && st.grp_mapped) {
        note(st, NOTE_EMPTY_GROUP, st.grp_line, "group '%s' has no faces; left out", g->name);
        drop_current_group(st);
        return true;
    }
    if (!g->material) {
        g->material = default_material(st);
        if (!g->material)
            return obj_fail(st, st.grp_line, "out of memory");
        note(st, NOTE_DEFAULT_MATERIAL, st.grp_line, "group '%s' has no usemtl; it gets the material '%s'",
             g->name, DEFAULT_MATERIAL);
    }
    return true;
}

bool finish_object(obj_state &st)
{
    if (!finish_group(st))
        return false;
    if (st.obj && st.obj_mapped && !st.obj->groups) {
        drop_current_object(st);
    } else if (st.obj) {
        const char *problem = object_problem(st.obj);
        if (problem) {
            set_load_error(st.err, st.obj_line, "object '%s': %s", st.obj->name, problem);
            return false;
        }
    }
    st.obj = nullptr;
    return true;
}

bool open_object(obj_state &st, const char *name, long line, bool mapped)
{
    if (!finish_object(st))
        return false;
    st.obj = new_object(st.s, name);
    st.obj_line = line;
    st.obj_mapped = mapped;
    if (!st.obj)
        return obj_fail(st, line, "out of memory");
    if (st.obj->type == OBJECT_LIGHT && ++st.lights > SCENE_MAX_LIGHTS)
        return obj_fail(st, line, "more than eight light objects");
    return true;
}

bool open_group(obj_state &st, const char *name, long line, bool mapped)
{
    if (!finish_group(st))
        return false;
    st.grp = new_group(st.obj, name);
    st.grp_line = line;
    st.grp_mapped = mapped || st.obj_mapped;
    st.grp_for_material = false;
    return st.grp || obj_fail(st, line, "out of memory");
}

// The file's name without its directory and ending, for faces outside any object.
void file_object_name(const char *path, char *name, size_t size)
{
    const char *base = path ? strrchr(path, '/') : nullptr;
    base = base ? base + 1 : path ? path : "";
    const char *dot = strrchr(base, '.');
    int len = (int)(dot && dot != base ? dot - base : (long)strlen(base));
    snprintf(name, size, "%.*s", len, base);
    if (len == 0)
        snprintf(name, size, "model");
}

bool need_object(obj_state &st, long line, const char *why)
{
    if (st.obj)
        return true;
    char name[NAME_MAX_LEN + 1];
    file_object_name(st.obj_path, name, sizeof name);
    if (!open_object(st, name, line, true))
        return false;
    note(st, NOTE_OBJECT_FOR_FILE, line, "%s before any o or g line: object '%s' opened", why, name);
    return true;
}

// A group named OBJECT_MATERIAL, as the show's own figures name theirs.
bool open_group_for(obj_state &st, const char *material_name, long line, const char *why)
{
    char name[2 * NAME_MAX_LEN + 2];
    snprintf(name, sizeof name, "%s_%s", st.obj->name, material_name);
    if (!open_group(st, name, line, true))
        return false;
    st.grp_for_material = true;
    note(st, NOTE_GROUP_OPENED, line, "%s: group '%.999s' opened in object '%s'", why, st.grp->name,
         st.obj->name);
    return true;
}

// Where the library named on an "mtllib" line is: as written, else beside the
// OBJ file; false (path as written) when neither opens.
bool find_library(const obj_state &st, const char *name, char *path, size_t size)
{
    snprintf(path, size, "%s", name);
    if (access(path, R_OK) == 0 || !st.obj_path || name[0] == '/')
        return access(path, R_OK) == 0;
    const char *slash = strrchr(st.obj_path, '/');
    if (!slash)
        return false;
    snprintf(path, size, "%.*s/%s", (int)(slash - st.obj_path), st.obj_path, name);
    if (access(path, R_OK) == 0)
        return true;
    snprintf(path, size, "%s", name);
    return false;
}

bool load_library(obj_state &st, const char *name, long line)
{
    char path[2100];
    find_library(st, name, path, sizeof path);
    load_error why = {};
    char *text = read_model_text(path, "MTL library", &why);
    if (!text) {
        set_load_error(st.err, line, "cannot open material library '%.900s': %.200s", name, why.what);
        return false;
    }
    int r = get_mtl(st.s, text, st.err);
    free(text);
    if (r < 0 && st.err)
        snprintf(st.err->file, sizeof st.err->file, "%.1000s", path);
    return r == 0;
}

// An "mtllib" line names one library or several. Programs that allow blanks in
// file names write them unquoted, so the whole rest of the line is tried first.
bool libraries_line(obj_state &st, char **words, int n, long line)
{
    if (n > 2) {
        char whole[NAME_MAX_LEN + 1], path[2100];
        size_t len = (size_t)(words[n - 1] + strlen(words[n - 1]) - words[1]);
        if (len < sizeof whole) {
            memcpy(whole, words[1], len);
            whole[len] = 0;
            for (size_t i = 0; i < len; i++)
                whole[i] = whole[i] ? whole[i] : ' ';  // the cuts made by the word split
            if (find_library(st, whole, path, sizeof path))
                return load_library(st, whole, line);
        }
    }
    for (int k = 1; k < n; k++)
        if (!load_library(st, words[k], line))
            return false;
    return true;
}

bool load_handed_library(obj_state &st, char *mtl)
{
    if (get_mtl(st.s, mtl, st.err) == 0)
        return true;
    if (st.err)
        st.err->in_library = 1;
    return false;
}

bool bad_corner(obj_state &st, long line, const char *field)
{
    return obj_fail(st, line, "corner '%s' is not of the form v, v/t, v//n or v/t/n", field);
}

// One corner field "v", "v/t", "v//n" or "v/t/n": 1-based indices, negative
// ones relative; the texture index is checked as a number and not kept.
// *ni is -1 when the corner names no normal.
bool parse_corner(obj_state &st, char *field, long line, int *vi, int *ni)
{
    char *end = field + strlen(field);
    char *s1 = strchr(field, '/');
    char *s2 = s1 ? strchr(s1 + 1, '/') : nullptr;
    if (s2 && strchr(s2 + 1, '/'))
        return bad_corner(st, line, field);
    long v, t, n = 0;
    if (!parse_int(field, s1 ? s1 : end, &v))
        return bad_corner(st, line, field);
    if (s1) {
        char *t_end = s2 ? s2 : end;
        bool texture_given = t_end > s1 + 1;
        if ((!s2 && !texture_given) || (texture_given && !parse_int(s1 + 1, t_end, &t)))
            return bad_corner(st, line, field);
    }
    if (s2 && !parse_int(s2 + 1, end, &n))
        return bad_corner(st, line, field);
    long v0 = v > 0 ? v - 1 : st.vslot + v;
    long vmax = v > 0 ? st.s->nverts : st.vslot;
    if (v == 0 || v0 < 0 || v0 >= vmax)
        return obj_fail(st, line, "corner '%s': vertex index out of range", field);
    *vi = (int)v0;
    *ni = -1;
    if (s2) {
        long n0 = n > 0 ? n - 1 : st.nslot + n;
        long nmax = n > 0 ? st.file_normals : st.nslot;
        if (n == 0 || n0 < 0 || n0 >= nmax)
            return obj_fail(st, line, "corner '%s': normal index out of range", field);
        *ni = (int)n0;
    }
    return true;
}

bool face_line(obj_state &st, char **words, int n, long line)
{
    if (n - 1 < 3)
        return obj_fail(st, line, "a face needs at least three corners");
    if (n > MAX_WORDS)
        return obj_fail(st, line, "a face has too many corners");
    if (!st.grp) {
        const char *material_name = st.in_effect ? st.in_effect->name : DEFAULT_MATERIAL;
        if (!need_object(st, line, "a face") ||
            !open_group_for(st, material_name, line, "a face outside any group"))
            return false;
        st.grp->material = st.in_effect;  // none: "default" when the group is done
    } else if (!st.grp->material && st.in_effect) {
        st.grp->material = st.in_effect;
        note(st, NOTE_KEPT_MATERIAL, line,
             "group '%s' has no usemtl of its own; the material '%s' of line %ld stays in effect",
             st.grp->name, st.in_effect->name, st.in_effect_line);
    }
    face *f = (face *)calloc(1, sizeof *f);
    if (!f)
        return obj_fail(st, line, "out of memory");
    f->next = st.grp->faces;
    st.grp->faces = f;
    f->vi = (int *)malloc(sizeof(int) * (size_t)(n - 1));
    f->ni = (int *)malloc(sizeof(int) * (size_t)(n - 1));
    if (!f->vi || !f->ni)
        return obj_fail(st, line, "out of memory");
    f->n = n - 1;
    bool without_normal = false;
    for (int k = 0; k < f->n; k++) {
        if (!parse_corner(st, words[k + 1], line, &f->vi[k], &f->ni[k]))
            return false;
        without_normal |= f->ni[k] < 0;
    }
    if (without_normal)
        note(st, NOTE_COMPUTED_NORMAL, line, "face without normals: it gets its own normal");
    return true;
}

bool named(obj_state &st, char **words, int n, long line)
{
    if (n < 2)
        return obj_fail(st, line, "%s without a name", words[0]);
    if (strlen(words[1]) > NAME_MAX_LEN)
        return obj_fail(st, line, "%s name longer than 999 bytes", words[0]);
    return true;
}

// Every group keeps one material: a material named where there is no group, or
// changed after a group's faces, opens a group OBJECT_MATERIAL. Before any
// object it is only kept in effect for the faces to come.
bool usemtl_line(obj_state &st, const char *name, long line)
{
    material *m = material_named(st.s, name);
    if (!m) {
        m = new_material(st.s, name);
        if (!m)
            return obj_fail(st, line, "out of memory");
        note(st, NOTE_UNKNOWN_MATERIAL, line,
             "material '%s' is not in the material library; it gets default values", name);
    }
    st.in_effect = m;
    st.in_effect_line = line;
    if (!st.obj)
        return true;
    if (!st.grp) {
        if (!open_group_for(st, name, line, "a usemtl outside any group"))
            return false;
    } else if (st.grp->faces && st.grp->material != m) {
        if (!open_group_for(st, name, line, "a new material after faces"))
            return false;
    } else if (st.grp_for_material && !st.grp->faces) {
        char renamed[2 * NAME_MAX_LEN + 2];
        snprintf(renamed, sizeof renamed, "%s_%s", st.obj->name, name);
        snprintf(st.grp->name, sizeof st.grp->name, "%.999s", renamed);
    }
    st.grp->material = m;
    return true;
}

// Keywords of the OBJ format, read or ignored: a text with none of them is not a model.
bool is_obj_keyword(const char *key)
{
    static const char *const keywords[] = {
        "v", "vt", "vn", "vp", "f", "l", "p", "o", "g", "s", "mg", "usemtl", "mtllib",
        "cstype", "deg", "bmat", "step", "curv", "curv2", "surf", "parm", "trim", "hole",
        "scrv", "sp", "end", "con", "bevel", "c_interp", "d_interp", "lod", "maplib",
        "usemap", "shadow_obj", "trace_obj", "ctech", "stech", "fo",
    };
    for (const char *k : keywords)
        if (strcmp(key, k) == 0)
            return true;
    return false;
}

bool obj_line(obj_state &st, char *line, long number, char *mtl)
{
    char *words[MAX_WORDS + 1];
    int n = split_words(line, words);
    if (n == 0 || words[0][0] == '#')
        return true;
    const char *key = words[0];
    st.records |= is_obj_keyword(key);
    if (strcmp(key, "v") == 0 || strcmp(key, "vn") == 0) {
        bool vertex = key[1] == 0;
        float *slot = vertex ? st.s->verts + 3 * st.vslot++ : st.s->normals + 3 * st.nslot++;
        if (!parse_triple(words, n, slot))
            return obj_fail(st, number, "%s needs three numbers (x y z)", key);
        return true;
    }
    if (strcmp(key, "f") == 0)
        return face_line(st, words, n, number);
    if (strcmp(key, "mtllib") == 0) {
        if (mtl)
            return true;  // the library handed in stands for every mtllib line
        if (!named(st, words, n, number))
            return false;
        return libraries_line(st, words, n, number);
    }
    if (strcmp(key, "o") == 0)
        return named(st, words, n, number) && open_object(st, words[1], number, false);
    if (strcmp(key, "g") == 0) {
        if (n < 2)
            words[n++] = (char *)"default";  // the format's name for the unnamed group
        if (!named(st, words, n, number))
            return false;
        if (st.obj && !st.obj_mapped)
            return open_group(st, words[1], number, false);
        if (!open_object(st, words[1], number, true) || !open_group(st, words[1], number, true))
            return false;
        note(st, NOTE_OBJECT_FOR_GROUP, number, "g line outside any o line: object '%s' opened",
             words[1]);
        return true;
    }
    if (strcmp(key, "usemtl") == 0)
        return named(st, words, n, number) && usemtl_line(st, words[1], number);
    return true;
}

// The first word of a read-only line, compared without cutting the text.
bool first_word_is(const char *line, const char *word)
{
    line += strspn(line, " \t");
    size_t len = strlen(word);
    return strncmp(line, word, len) == 0 && (line[len] == ' ' || line[len] == '\t' ||
                                             line[len] == '\r' || line[len] == '\n' || !line[len]);
}

void count_records(const char *text, int *verts, int *normals, long *faces)
{
    *verts = *normals = 0;
    *faces = 0;
    for (const char *p = text; *p;) {
        *verts += first_word_is(p, "v");
        *normals += first_word_is(p, "vn");
        *faces += first_word_is(p, "f");
        p += strcspn(p, "\r\n");
        p += strspn(p, "\r\n");
    }
}

}  // namespace

int get_scene(scene *s, char *text, char *mtl, const char *obj_path, load_error *err, FILE *notes)
{
    if (err)
        *err = load_error{};
    scene tmp = {};
    long faces;
    count_records(text, &tmp.nverts, &tmp.nnormals, &faces);
    tmp.verts = (float *)calloc(3 * (size_t)tmp.nverts + 1, sizeof(float));
    // Room for one computed normal per face after the text's own.
    tmp.normals = (float *)calloc(3 * ((size_t)tmp.nnormals + (size_t)faces) + 1, sizeof(float));
    obj_state st = {};
    st.s = &tmp;
    st.err = err;
    st.obj_path = obj_path;
    st.notes = notes;
    st.file_normals = tmp.nnormals;
    bool ok = tmp.verts && tmp.normals;
    if (!ok)
        set_load_error(err, 0, "out of memory");
    if (ok && mtl)
        ok = load_handed_library(st, mtl);
    line_reader r;
    r.p = text;
    long number;
    while (ok) {
        char *line = next_line(&r, &number);
        if (!line)
            break;
        ok = obj_line(st, line, number, mtl);
    }
    if (ok)
        ok = finish_object(st);
    if (ok && !st.records)
        ok = obj_fail(st, 0, "not an OBJ model (no line is an OBJ record such as v, f, o or g)");
    if (ok && !(ok = compute_missing_normals(&tmp, faces)))
        set_load_error(err, 0, "out of memory");
    if (!ok) {
        delete_scene(&tmp);
        return -1;
    }
    tmp.has_lights = count_lights(&tmp) > 0;
    link_pivots(&tmp);
    note_totals_out(st);
    *s = tmp;
    return 0;
}

int load_scene(scene *s, const char *path, load_error *err, FILE *notes)
{
    if (err)
        *err = load_error{};
    char *text = read_model_text(path, "OBJ model", err);
    if (!text)
        return -1;
    int r = get_scene(s, text, nullptr, path, err, notes);
    free(text);
    return r;
}
