// tavio-model: imports OBJ/MTL models into dumps, lists and draws models, exports dumps back to OBJ/MTL.
#include <errno.h>
#include <getopt.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "models/dump.h"
#include "models/obj.h"
#include "models/picture.h"
#include "offline/offscreen.h"
#include "offline/output.h"
#include "offline/png.h"
#include "tavio_version.h"

static const char usage[] =
    "usage: tavio-model import OBJ [--mtl MTL] -o DUMP\n"
    "       tavio-model info FILE\n"
    "       tavio-model render FILE [--mtl MTL] -o PICTURE.png [--size WxH] [--turn DEG]\n"
    "       tavio-model export DUMP -o OBJ\n"
    "       tavio-model --help | --version\n"
    "\n"
    "import  reads a Wavefront OBJ model and its MTL materials (the libraries its\n"
    "        mtllib lines name, looked up as written and beside the OBJ file, or\n"
    "        MTL when given) and writes it as a model dump.\n"
    "info    lists a dump or an OBJ file (by its .obj ending): scale, counts,\n"
    "        materials (in the OBJ text's order, as a dump keeps them), objects\n"
    "        with their groups, pivots and lights.\n"
    "render  draws a dump or an OBJ file (with MTL as for import) offscreen as the\n"
    "        show draws it and writes a PNG picture (640x480 unless --size; at most\n"
    "        8192 a side): a model with light objects under its own lights (the\n"
    "        walker as the show's walkers), one without under a white light from\n"
    "        the upper right front and no ambient light but the scene's 0.2, so a\n"
    "        material with Ka 1 1 1 (Blender's) still shows its shading; seen from\n"
    "        the front (+z) and 15 degrees above through a narrow lens, from above\n"
    "        the top of every part, framed to fit, turned by --turn degrees about\n"
    "        the vertical; black background, back faces not drawn.\n"
    "export  writes a dump as OBJ text and its MTL library (OBJ with .mtl in place\n"
    "        of its ending), ready for a modelling program and a new import.\n"
    "\n"
    "-o - writes the dump of import or the picture of render to standard output;\n"
    "export writes two files and needs a name. A file is written under a temporary\n"
    "name and renamed when complete; a symbolic link is written through to its\n"
    "target, a device or FIFO directly.\n"
    "\n"
    "OBJ read: v, vn, f (corners v, v/t, v//n, v/t/n; negative indices count back),\n"
    "o, g, usemtl, mtllib; MTL read: newmtl, Ka, Kd, Ks, Ns, d. Ignored: texture\n"
    "coordinates, smoothing groups, lines, points, free-form geometry, vertex\n"
    "colours and a fourth coordinate, and every other keyword and MTL value.\n"
    "Layouts mapped (each told on stderr as FILE:LINE: note: ..., the first three\n"
    "of a kind, then a count):\n"
    "  g with no o line           an object of the group's name (g alone: 'default')\n"
    "  usemtl with no group, or   a group OBJECT_MATERIAL in the current object,\n"
    "  a new material after faces   so every group keeps one material\n"
    "  faces before any o or g    an object named after the file\n"
    "  a group with no usemtl     the material of the last usemtl before it, else\n"
    "                             the material 'default': the library's if it has\n"
    "                             one, else ambient 0.2, diffuse 0.8, no specular\n"
    "  usemtl naming a material   a material of that name with those same values\n"
    "  that no library defines\n"
    "  a face without normals     its own unit normal (Newell's method; zero for a\n"
    "                             degenerate face), added after the file's normals\n"
    "  g or usemtl and no faces   no group (an o line's own g groups are kept)\n"
    "\n"
    "Refused, as FILE:LINE: reason (a byte offset for dumps) with exit status 1 and\n"
    "nothing written: binary data or text with no OBJ line (FILE: not an OBJ model),\n"
    "an index of 0 or out of range, a face of fewer than three corners, a corner or\n"
    "number that does not read, names over 999 bytes, a pivot without marker, a\n"
    "light without faces, more than eight lights, a material library that cannot\n"
    "be read or has a bad line. Bad arguments exit with 2.\n";

// The usage line of a command as the help writes it ("tavio-model render FILE ..."), or
// "" when cmd is null or names no command.
static std::string command_usage(const char *cmd)
{
    if (!cmd || cmd[0] == '-')  // a word after "--": not the --help line
        return "";
    // The trailing space keeps one command's name from matching a longer one that starts with it;
    // for "render" the key "tavio-model render " matches only the third help line.
    const std::string start = std::string("tavio-model ") + cmd + " ";
    // The search ends at the help's first blank line, so words in the descriptions below it can
    // never be taken for a usage line.
    const char *lines_end = strstr(usage, "\n\n");
    // Each line before the blank line ends in a newline, so strchr always finds one there and the
    // step lands on the next line's first byte.
    for (const char *line = usage; line < lines_end; line = strchr(line, '\n') + 1) {
        const char *end = strchr(line, '\n');
        const char *at = strstr(line, "tavio-model ");  // after "usage: " or the indent
        // The at < end test keeps a match inside this line; the result runs from "tavio-model" to
        // the line's end, without the "usage: " prefix or the indent.
        if (at && at < end && strncmp(at, start.c_str(), start.size()) == 0)
            return std::string(at, end);
    }
    return "";
}

// A usage error: what is wrong; the usage line of the command given, or without one
// the usage lines of every command (up to the help's first blank line); and where the
// rest is.
static int bad_usage(const char *why, const char *cmd)
{
    // With a known command, one usage line is printed; otherwise (no command, an unknown one, or a
    // word starting with '-') every command's usage line is printed.
    const std::string line = command_usage(cmd);
    if (!line.empty())
        fprintf(stderr, "tavio-model: %s\nusage: %s\nsee tavio-model --help\n", why, line.c_str());
    else
        fprintf(stderr, "tavio-model: %s\n%.*ssee tavio-model --help\n", why,
                (int)(strstr(usage, "\n\n") + 1 - usage), usage);
    // Bad arguments always exit with 2, as the help states, apart from the 1 used for failed input
    // or output.
    return 2;
}

// Prints "FILE:WHERE: reason" when the error has a position (a line, or a byte offset for dumps)
// and "FILE: reason" otherwise, then gives the exit status 1.
static int report(const char *path, const load_error &err)
{
    // A file named in the error, such as a material library, is reported in place of the path the
    // caller passed.
    const char *file = err.file[0] ? err.file : path;
    if (err.where > 0)
        fprintf(stderr, "%s:%ld: %s\n", file, err.where, err.what);
    else
        fprintf(stderr, "%s: %s\n", file, err.what);
    return 1;
}

static bool is_obj_name(const char *path)
{
    size_t n = strlen(path);
    // The ending is compared without regard to case, so "CAR.OBJ" counts too; names shorter than
    // four bytes never count.
    return n >= 4 && strcasecmp(path + n - 4, ".obj") == 0;
}

// Reads an OBJ model with the library MTL in place of those its mtllib lines name
// (MTL null: those); returns 0, or the exit status after reporting the failure.
static int load_obj(scene *s, const char *obj, const char *mtl)
{
    load_error err = {};
    char *mtl_text = nullptr;
    // The given library is read before the OBJ text, so a library that cannot be read fails before
    // the model is opened.
    if (mtl) {
        mtl_text = read_model_text(mtl, "MTL library", &err);
        if (!mtl_text)
            return report(mtl, err);
    }
    char *text = read_model_text(obj, "OBJ model", &err);
    if (!text) {
        free(mtl_text);
        return report(obj, err);
    }
    // Notes about mapped layouts go to stderr while reading; a negative result means the model is
    // refused and err holds the reason.
    int r = get_scene(s, text, mtl_text, obj, &err, stderr);
    free(text);
    free(mtl_text);
    if (r < 0) {
        // When the failing line is in the library given by --mtl, that file is named; otherwise
        // err.file (a library from an mtllib line, if set) or the OBJ path is used.
        if (err.in_library && mtl)
            snprintf(err.file, sizeof err.file, "%s", mtl);
        return report(obj, err);
    }
    return 0;
}

// A dump, or an OBJ model by its .obj ending (with MTL as load_obj takes it).
static int load_any(scene *s, const char *path, const char *mtl)
{
    // The choice rests only on the name's ending, not on the file's contents.
    if (is_obj_name(path))
        return load_obj(s, path, mtl);
    load_error err = {};
    return load_dump(s, path, &err) < 0 ? report(path, err) : 0;
}

static int cmd_import(const char *obj, const char *mtl, const char *out)
{
    scene s = {};
    load_error err = {};
    // load_obj has already reported any failure, so its status is passed straight on.
    if (int status = load_obj(&s, obj, mtl))
        return status;
    // The scene is freed whether or not the dump was written; a write failure is reported against
    // the OBJ path unless the error names another file.
    int r = dump_scene(&s, out, &err);
    delete_scene(&s);
    if (r < 0)
        return report(obj, err);
    return 0;
}

static const char *type_name(int type)
{
    // Every type other than pivot and light prints as a part.
    return type == OBJECT_PIVOT ? "pivot" : type == OBJECT_LIGHT ? "light" : "part";
}

static int count_faces(const group *g)
{
    int n = 0;
    // Faces form a singly linked list, so counting walks the whole list.
    for (const face *f = g->faces; f; f = f->next)
        n++;
    return n;
}

// The materials in the order of the OBJ text they came from. A scene read from OBJ
// text holds them newest first; one read from a dump, in the text's order.
static std::vector<const material *> materials_in_file_order(const scene *s, bool from_obj)
{
    std::vector<const material *> list;
    for (const material *m = s->materials; m; m = m->next)
        list.push_back(m);
    // Reversing a list built newest first gives the text's order; a dump's list is already in that
    // order.
    if (from_obj)
        std::reverse(list.begin(), list.end());
    return list;
}

static void print_info(const scene *s, long stored_scale, bool from_obj)
{
    int materials = 0, objects = 0, faces = 0;
    for (const material *m = s->materials; m; m = m->next)
        materials++;
    // The object count is kept in the outer loop's step, so objects with no groups are still
    // counted.
    for (const object *o = s->objects; o; o = o->next, objects++)
        for (const group *g = o->groups; g; g = g->next)
            faces += count_faces(g);
    // A dump's scale is the value stored in it; for OBJ text, the scale a dump would store is
    // worked out from the largest absolute vertex or normal coordinate.
    if (stored_scale > 0) {
        printf("scale %ld\n", stored_scale);
    } else {
        float m = 0;
        for (int i = 0; i < 3 * s->nverts; i++)
            m = fabsf(s->verts[i]) > m ? fabsf(s->verts[i]) : m;
        for (int i = 0; i < 3 * s->nnormals; i++)
            m = fabsf(s->normals[i]) > m ? fabsf(s->normals[i]) : m;
        // For example, a largest coordinate of 2.5 gives 32767 / 3.5 = 9362 after truncation; a
        // scene with no vertices or normals gives 32767.
        printf("scale %ld (as a dump)\n", (long)(32767.0 / ((double)m + 1)));
    }
    printf("vertices %d, normals %d, materials %d, objects %d, faces %d\n", s->nverts, s->nnormals,
           materials, objects, faces);
    printf("materials (in the OBJ text's order):\n");
    for (const material *m : materials_in_file_order(s, from_obj))
        printf("  %-10s ambient %.4g %.4g %.4g  diffuse %.4g %.4g %.4g  specular %.4g %.4g %.4g"
               "  d %.4g  ns %.4g\n",
               m->name, m->ambient[0], m->ambient[1], m->ambient[2], m->diffuse[0], m->diffuse[1],
               m->diffuse[2], m->specular[0], m->specular[1], m->specular[2], m->d, m->ns);
    printf("objects (list order):\n");
    for (const object *o = s->objects; o; o = o->next) {
        printf("  %-12s %-5s", o->name, type_name(o->type));
        if (o->pivot)
            printf(" on %s", o->pivot->name);
        printf("\n");
        for (const group *g = o->groups; g; g = g->next)
            printf("    group %-16s material %-10s faces %d\n", g->name,
                   g->material ? g->material->name : "(none)", count_faces(g));
    }
    printf("pivots (origin; axis):\n");
    for (const object *o = s->objects; o; o = o->next)
        if (o->type == OBJECT_PIVOT)
            printf("  %-12s %.4f %.4f %.4f; %.4f %.4f %.4f\n", o->name, o->origin[0], o->origin[1],
                   o->origin[2], o->axis[0], o->axis[1], o->axis[2]);
    // Slots are numbered from 0 in object list order, counting only lights.
    printf("lights (OpenGL slot: object, direction, material):\n");
    int slot = 0;
    for (const object *o = s->objects; o; o = o->next)
        if (o->type == OBJECT_LIGHT) {
            const group *g = o->groups;
            // The light's position printed is the first corner of the first face of its first
            // group, and its material is that group's.
            const float *v = s->verts + 3 * g->faces->vi[0];
            printf("  %d: %-10s %.4f %.4f %.4f  %s\n", slot++, o->name, v[0], v[1], v[2],
                   g->material->name);
        }
}

// Reads the first two bytes of the file as a little-endian number, giving 0 when the file cannot
// be opened or has fewer than two bytes.
static long stored_dump_scale(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    int lo = fgetc(f), hi = fgetc(f);
    fclose(f);
    // Shift binds tighter than or, so bytes 0x12 then 0x34 give 0x3412, which is 13330.
    return lo < 0 || hi < 0 ? 0 : lo | hi << 8;
}

static int cmd_info(const char *path)
{
    scene s = {};
    if (int status = load_any(&s, path, nullptr))
        return status;
    bool from_obj = is_obj_name(path);
    // Passing 0 for an OBJ model makes print_info compute the scale a dump would hold.
    print_info(&s, from_obj ? 0 : stored_dump_scale(path), from_obj);
    delete_scene(&s);
    return 0;
}

static int cmd_render(const char *path, const char *mtl, const char *out, int width, int height,
                      float turn)
{
    scene s = {};
    if (int status = load_any(&s, path, mtl))
        return status;
    // The model is loaded before OpenGL is opened, so a bad model is refused without needing an
    // offscreen context.
    if (offscreen_open(width, height) != 0) {
        delete_scene(&s);
        fprintf(stderr, "tavio-model: no offscreen OpenGL: %s\n", offscreen_error());
        return 1;
    }
    // A result of 0 means the picture was drawn; a negative one means no part had a face. The
    // scene is no longer needed once the pixels are in the offscreen buffer.
    int drawn = draw_model_picture(&s, width, height, turn);
    delete_scene(&s);
    // The size is computed in size_t so the product of the two sides and three bytes never passes
    // through int.
    std::vector<unsigned char> rgb((size_t)width * (size_t)height * 3);
    if (drawn == 0)
        offscreen_read_rgb(width, height, rgb.data());
    offscreen_close();
    if (drawn < 0) {
        fprintf(stderr, "%s: nothing to draw (no part has a face)\n", path);
        return 1;
    }
    if (png_write(out, width, height, rgb.data()) != 0) {
        fprintf(stderr, "%s: cannot write the picture: %s\n", out, png_error());
        return 1;
    }
    return 0;
}

static int cmd_export(const char *dump, const char *obj)
{
    scene s = {};
    load_error err = {};
    if (load_dump(&s, dump, &err) < 0)
        return report(dump, err);
    std::string mtl = obj;
    // Only a dot in the last path component counts as an ending: "out/car.obj" gives
    // "out/car.mtl", while "dir.v2/car" gives "dir.v2/car.mtl".
    size_t dot = mtl.find_last_of('.');
    size_t slash = mtl.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        mtl.erase(dot);
    mtl += ".mtl";
    // The OBJ text and its MTL library are written under the two names worked out above.
    int r = export_obj(&s, obj, mtl.c_str(), &err);
    delete_scene(&s);
    if (r < 0)
        return report(obj, err);
    return 0;
}

// "WxH" with both sides from 1 to PICTURE_MAX_SIDE.
static bool parse_size(const char *text, int *width, int *height)
{
    char *end;
    // strtol accepts leading blanks and a sign; negative or zero sides are refused below by the
    // range test.
    long w = strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X'))
        return false;
    const char *rest = end + 1;
    long h = strtol(rest, &end, 10);
    // Nothing may follow the height, so "640x480px" is refused, as is a side over
    // PICTURE_MAX_SIDE.
    if (end == rest || *end || w < 1 || h < 1 || w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE)
        return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

static bool parse_turn(const char *text, float *turn)
{
    char *end;
    // errno is cleared so that an out-of-range value, flagged by strtod through errno, can be told
    // apart from an earlier error.
    errno = 0;
    double d = strtod(text, &end);
    // Values beyond a million degrees, infinities and NaN are refused before they are reduced.
    if (end == text || *end || errno || !isfinite(d) || fabs(d) > 1e6)
        return false;
    *turn = (float)fmod(d, 360.0);
    return true;
}

// The command line as read: the command, its input and the options' values.
struct arguments {
    // Every field stays null until its word or option appears; an option given twice keeps its
    // last value.
    const char *cmd = nullptr, *input = nullptr;
    const char *out = nullptr, *mtl = nullptr, *size = nullptr, *turn = nullptr;
};

// Values from 256 up cannot clash with short option letters or with the 1, ':' and '?' that
// getopt_long returns.
enum { OPT_HELP = 256, OPT_MTL, OPT_SIZE, OPT_TURN, OPT_VERSION };

static const option long_options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"mtl", required_argument, nullptr, OPT_MTL},
    {"size", required_argument, nullptr, OPT_SIZE},
    {"turn", required_argument, nullptr, OPT_TURN},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// "-o" or "--NAME" for an option getopt_long reports by its value.
static std::string option_name(int value)
{
    // The only short option with a value reported by name is -o; -h takes none.
    if (value == 'o')
        return "-o";
    for (const option *o = long_options; o->name; o++)
        if (o->val == value)
            return std::string("--") + o->name;
    // A value that no option has gives "?".
    return "?";
}

// The command and the input are the first two words that are not options, wherever
// they stand; words after "--" are never options.
static std::string take_word(arguments &a, const char *word)
{
    // A third word that is not an option is an error; the first two fill the command and then the
    // input.
    if (!a.cmd)
        a.cmd = word;
    else if (!a.input)
        a.input = word;
    else
        return "more than one input file given";
    return "";
}

// Reads every word of the command line. --help and --version win over any mistake
// elsewhere on the line; otherwise the first mistake is the one told. Returns -1
// when the arguments are read, else the exit status.
static int read_arguments(int argc, char **argv, arguments &a)
{
    std::string mistake;
    bool help = false, version = false;
    opterr = 0;  // the messages below name the problem and add the usage
    int c;
    // "-": words that are not options come back in place, as 1, even under POSIXLY_CORRECT.
    while ((c = getopt_long(argc, argv, "-:ho:", long_options, nullptr)) != -1) {
        std::string why;
        switch (c) {
        // With the leading "-" in the option string, optarg holds the word itself.
        case 1: why = take_word(a, optarg); break;
        case 'h':
        case OPT_HELP: help = true; break;
        case OPT_VERSION: version = true; break;
        case 'o': a.out = optarg; break;
        case OPT_MTL: a.mtl = optarg; break;
        case OPT_SIZE: a.size = optarg; break;
        case OPT_TURN: a.turn = optarg; break;
        case ':': why = "option " + option_name(optopt) + " needs a value"; break;
        default:  // optopt: a short option's letter, a long option's value, or 0 if unknown
            // A value from 256 up here means a long option that takes no value was given one, as
            // in "--help=x".
            if (optopt >= OPT_HELP)
                why = "option " + option_name(optopt) + " takes no value";
            else if (optopt)
                why = std::string("unknown option -") + (char)optopt;
            else
                why = std::string("unknown option ") + argv[optind - 1];
        }
        // Only the first mistake is kept, but the loop goes on so that a later --help or --version
        // is still seen.
        if (mistake.empty())
            mistake = why;
    }
    // Words after "--" are left at optind onward and become the command and input in turn.
    for (int i = optind; i < argc && mistake.empty(); i++)
        mistake = take_word(a, argv[i]);
    // --help is checked before --version, so with both on the line only the help is printed.
    if (help) {
        fputs(usage, stdout);
        return 0;
    }
    if (version) {
        printf("tavio-model %s\n", TAVIO_VERSION);
        return 0;
    }
    if (!mistake.empty())
        return bad_usage(mistake.c_str(), a.cmd);
    // -1 tells main to go on and check the arguments against the command.
    return -1;
}

int main(int argc, char **argv)
{
    arguments a;
    int status = read_arguments(argc, argv, a);
    if (status >= 0)
        return status;
    if (!a.cmd)
        return bad_usage("no command given", nullptr);
    std::string cmd = a.cmd;
    // An unknown command gets every usage line, since none of them is its own.
    if (cmd != "import" && cmd != "info" && cmd != "export" && cmd != "render")
        return bad_usage(("unknown command " + cmd).c_str(), nullptr);
    if (!a.input)
        return bad_usage("no input file given", a.cmd);
    // Each check below is made before any file is opened, so a bad argument always ends with
    // status 2 and nothing read or written.
    if (cmd != "render" && (a.size || a.turn))
        return bad_usage("--size and --turn belong to render", a.cmd);
    if (cmd == "info") {
        if (a.out || a.mtl)
            return bad_usage("info takes no options", a.cmd);
        return cmd_info(a.input);
    }
    if (!a.out)
        return bad_usage((cmd + " needs -o FILE").c_str(), a.cmd);
    // import accepts --mtl with any input name; load_obj reads the input as OBJ text whatever its
    // ending.
    if (cmd == "import")
        return cmd_import(a.input, a.mtl, a.out);
    // For render, --mtl is allowed only when the input is read as an OBJ model by its .obj ending,
    // since dumps carry their materials.
    if (a.mtl && (cmd == "export" || !is_obj_name(a.input)))
        return bad_usage("--mtl goes with an OBJ model (a .obj file)", a.cmd);
    // export writes two files and derives the MTL name from -o, so standard output cannot stand
    // for either.
    if (cmd == "export" && output_is_stdout(a.out))
        return bad_usage("export writes an OBJ and its MTL library: -o needs a file name, not -",
                         a.cmd);
    if (cmd == "render") {
        // Without --size the picture is 640x480, and without --turn the model is seen from the
        // front.
        int width = 640, height = 480;
        float degrees = 0;
        if (a.size && !parse_size(a.size, &width, &height))
            return bad_usage("--size needs WxH, each side 1 to 8192 pixels", a.cmd);
        if (a.turn && !parse_turn(a.turn, &degrees))
            return bad_usage("--turn needs a number of degrees", a.cmd);
        return cmd_render(a.input, a.mtl, a.out, width, height, degrees);
    }
    // Only export is left at this point, with an input, a file name and no other options.
    return cmd_export(a.input, a.out);
}
