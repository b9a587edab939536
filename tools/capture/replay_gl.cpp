// Playing frames nobody sees: the show's OpenGL commands with the drawing taken out.
//
// A later start must play every frame before it, because frames leave state for the
// next: the light an effect sets is the light the text after it is lit by, even in a
// later frame. On a software renderer nearly all of a frame's cost lies in drawing
// (vertex work for every display list and brick, then the pixels), and skipping only
// the pixels saves little. So this program defines the OpenGL entry points the show
// uses itself: they pass every command on to the driver, but while replaying they
// drop vertices and clears, and run a display list as a shadow that holds only the
// list's state commands, recorded from the same calls when the list was compiled.
// With --gles they pass every command to the OpenGL ES 2.0 layer instead, which drops
// the drawing itself while replaying.
//
// The state left behind is the same as after drawing: every state command runs, in its
// order, under the same matrices. An entry point that sets state and that the show
// calls inside a display list must be defined here, or its effect is missing from the
// list's shadow; a drawing entry point left out still draws, which costs time only.
#include "replay_gl.h"

#include "es2/es2.h"
#include "es2/gl_params.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// The driver's own entry point of the same name, looked up once, at its first call.
template <typename F>
F driver(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        fprintf(stderr, "tavio-capture: the OpenGL library has no %s\n", name);
        abort();
    }
    return (F)f;
}
#define DRIVER(name) static const auto real = driver<decltype(&name)>(#name)

enum op_kind {
    OP_TRANSLATE, OP_ROTATE, OP_SCALE, OP_PUSH, OP_POP, OP_LOAD_IDENTITY, OP_MATRIX_MODE,
    OP_LIGHTFV, OP_LIGHTF, OP_LIGHT_MODELI, OP_ENABLE, OP_DISABLE, OP_MATERIALFV,
    OP_MATERIALF, OP_NORMAL, OP_SHADE_MODEL, OP_CULL_FACE, OP_CLEAR_COLOR, OP_CALL,
};

// One state command of a display list, with its arguments.
struct op {
    op_kind kind;
    GLenum a, b;
    GLfloat v[4];
};

bool replaying;
bool on_es2;                        // commands go to the ES 2.0 layer, not the driver
GLuint compiling;                   // the list being compiled, 0 if none
std::vector<std::vector<op>> shadows;  // by list name; empty for a list never compiled here
std::vector<bool> known;            // whether shadows[name] was recorded

void record(op_kind kind, GLenum a = 0, GLenum b = 0, const GLfloat *v = nullptr, int n = 0)
{
    if (!compiling)
        return;
    op o = {kind, a, b, {0, 0, 0, 0}};
    if (n)
        memcpy(o.v, v, sizeof(GLfloat) * (size_t)n);
    std::vector<op> &s = shadows[compiling];
    // A normal that no later state command depends on before the next normal is
    // replaced by it: without vertices only the last one counts.
    if (kind == OP_NORMAL && !s.empty() && s.back().kind == OP_NORMAL)
        s.back() = o;
    else
        s.push_back(o);
}

// Drawing is dropped only while replaying, and never from a list being compiled.
bool dropping(void)
{
    return replaying && !compiling;
}

void run_shadow(GLuint list);

}  // namespace

void replay_gl_set(bool on)
{
    replaying = on;
    if (on_es2)
        es2_set_drawing(!on);
}

void replay_gl_use_es2(void)
{
    on_es2 = true;
}

extern "C" {

void glBegin(GLenum mode)
{
    if (on_es2) {
        es2_glBegin(mode);
        return;
    }
    DRIVER(glBegin);
    if (!dropping())
        real(mode);
}

void glEnd(void)
{
    if (on_es2) {
        es2_glEnd();
        return;
    }
    DRIVER(glEnd);
    if (!dropping())
        real();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (on_es2) {
        es2_glVertex3f(x, y, z);
        return;
    }
    DRIVER(glVertex3f);
    if (!dropping())
        real(x, y, z);
}

void glClear(GLbitfield mask)
{
    if (on_es2) {
        es2_glClear(mask);
        return;
    }
    DRIVER(glClear);
    if (!dropping())
        real(mask);
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (on_es2) {
        es2_glNormal3f(x, y, z);
        return;
    }
    DRIVER(glNormal3f);
    real(x, y, z);  // the current normal is state: it outlives the vertices
    const GLfloat v[3] = {x, y, z};
    record(OP_NORMAL, 0, 0, v, 3);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (on_es2) {
        es2_glTranslatef(x, y, z);
        return;
    }
    DRIVER(glTranslatef);
    real(x, y, z);
    const GLfloat v[3] = {x, y, z};
    record(OP_TRANSLATE, 0, 0, v, 3);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (on_es2) {
        es2_glRotatef(angle, x, y, z);
        return;
    }
    DRIVER(glRotatef);
    real(angle, x, y, z);
    const GLfloat v[4] = {angle, x, y, z};
    record(OP_ROTATE, 0, 0, v, 4);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    if (on_es2) {
        es2_glScalef(x, y, z);
        return;
    }
    DRIVER(glScalef);
    real(x, y, z);
    const GLfloat v[3] = {x, y, z};
    record(OP_SCALE, 0, 0, v, 3);
}

void glPushMatrix(void)
{
    if (on_es2) {
        es2_glPushMatrix();
        return;
    }
    DRIVER(glPushMatrix);
    real();
    record(OP_PUSH);
}

void glPopMatrix(void)
{
    if (on_es2) {
        es2_glPopMatrix();
        return;
    }
    DRIVER(glPopMatrix);
    real();
    record(OP_POP);
}

void glLoadIdentity(void)
{
    if (on_es2) {
        es2_glLoadIdentity();
        return;
    }
    DRIVER(glLoadIdentity);
    real();
    record(OP_LOAD_IDENTITY);
}

void glMatrixMode(GLenum mode)
{
    if (on_es2) {
        es2_glMatrixMode(mode);
        return;
    }
    DRIVER(glMatrixMode);
    real(mode);
    record(OP_MATRIX_MODE, mode);
}

void glLightfv(GLenum light, GLenum pname, const GLfloat *params)
{
    if (on_es2) {
        es2_glLightfv(light, pname, params);
        return;
    }
    DRIVER(glLightfv);
    real(light, pname, params);
    record(OP_LIGHTFV, light, pname, params, gl_light_values(pname));
}

void glLightf(GLenum light, GLenum pname, GLfloat param)
{
    if (on_es2) {
        es2_glLightf(light, pname, param);
        return;
    }
    DRIVER(glLightf);
    real(light, pname, param);
    record(OP_LIGHTF, light, pname, &param, 1);
}

void glLightModeli(GLenum pname, GLint param)
{
    if (on_es2) {
        es2_glLightModeli(pname, param);
        return;
    }
    DRIVER(glLightModeli);
    real(pname, param);
    record(OP_LIGHT_MODELI, pname, (GLenum)param);
}

void glEnable(GLenum cap)
{
    if (on_es2) {
        es2_glEnable(cap);
        return;
    }
    DRIVER(glEnable);
    real(cap);
    record(OP_ENABLE, cap);
}

void glDisable(GLenum cap)
{
    if (on_es2) {
        es2_glDisable(cap);
        return;
    }
    DRIVER(glDisable);
    real(cap);
    record(OP_DISABLE, cap);
}

void glMaterialfv(GLenum face, GLenum pname, const GLfloat *params)
{
    if (on_es2) {
        es2_glMaterialfv(face, pname, params);
        return;
    }
    DRIVER(glMaterialfv);
    real(face, pname, params);
    record(OP_MATERIALFV, face, pname, params, gl_material_values(pname));
}

void glMaterialf(GLenum face, GLenum pname, GLfloat param)
{
    if (on_es2) {
        es2_glMaterialf(face, pname, param);
        return;
    }
    DRIVER(glMaterialf);
    real(face, pname, param);
    record(OP_MATERIALF, face, pname, &param, 1);
}

void glShadeModel(GLenum mode)
{
    if (on_es2) {
        es2_glShadeModel(mode);
        return;
    }
    DRIVER(glShadeModel);
    real(mode);
    record(OP_SHADE_MODEL, mode);
}

void glCullFace(GLenum mode)
{
    if (on_es2) {
        es2_glCullFace(mode);
        return;
    }
    DRIVER(glCullFace);
    real(mode);
    record(OP_CULL_FACE, mode);
}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    if (on_es2) {
        es2_glClearColor(r, g, b, a);
        return;
    }
    DRIVER(glClearColor);
    real(r, g, b, a);
    const GLfloat v[4] = {r, g, b, a};
    record(OP_CLEAR_COLOR, 0, 0, v, 4);
}

void glNewList(GLuint list, GLenum mode)
{
    if (on_es2) {
        es2_glNewList(list, mode);
        return;
    }
    DRIVER(glNewList);
    real(list, mode);
    if (compiling || list == 0)
        return;  // the driver refuses a list inside a list
    if (shadows.size() <= list) {
        shadows.resize(list + 1);
        known.resize(list + 1);
    }
    shadows[list].clear();
    known[list] = true;
    compiling = list;
}

void glEndList(void)
{
    if (on_es2) {
        es2_glEndList();
        return;
    }
    DRIVER(glEndList);
    real();
    compiling = 0;
}

void glDeleteLists(GLuint list, GLsizei range)
{
    if (on_es2) {
        es2_glDeleteLists(list, range);
        return;
    }
    DRIVER(glDeleteLists);
    real(list, range);
    for (GLuint l = list; range > 0 && l < list + (GLuint)range && l < known.size(); l++) {
        known[l] = false;  // a deleted list draws nothing and sets nothing
        shadows[l].clear();
    }
}

GLuint glGenLists(GLsizei range)
{
    if (on_es2)
        return es2_glGenLists(range);
    DRIVER(glGenLists);
    return real(range);
}

GLboolean glIsEnabled(GLenum cap)
{
    if (on_es2)
        return es2_glIsEnabled(cap);
    DRIVER(glIsEnabled);
    return real(cap);
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
               GLdouble far_val)
{
    if (on_es2) {
        es2_glFrustum(left, right, bottom, top, near_val, far_val);
        return;
    }
    DRIVER(glFrustum);
    real(left, right, bottom, top, near_val, far_val);
}

void glCallList(GLuint list)
{
    if (on_es2) {
        es2_glCallList(list);
        return;
    }
    DRIVER(glCallList);
    record(OP_CALL, list);
    if (dropping() && list < known.size() && known[list])
        run_shadow(list);
    else
        real(list);
}

}  // extern "C"

namespace {

// Runs a list's state commands straight through the wrappers above; replaying, nothing
// is recorded, and nested lists run as their shadows too.
void run_shadow(GLuint list)
{
    for (const op &o : shadows[list]) {
        const GLfloat *v = o.v;
        switch (o.kind) {
        case OP_TRANSLATE: glTranslatef(v[0], v[1], v[2]); break;
        case OP_ROTATE: glRotatef(v[0], v[1], v[2], v[3]); break;
        case OP_SCALE: glScalef(v[0], v[1], v[2]); break;
        case OP_PUSH: glPushMatrix(); break;
        case OP_POP: glPopMatrix(); break;
        case OP_LOAD_IDENTITY: glLoadIdentity(); break;
        case OP_MATRIX_MODE: glMatrixMode(o.a); break;
        case OP_LIGHTFV: glLightfv(o.a, o.b, v); break;
        case OP_LIGHTF: glLightf(o.a, o.b, v[0]); break;
        case OP_LIGHT_MODELI: glLightModeli(o.a, (GLint)o.b); break;
        case OP_ENABLE: glEnable(o.a); break;
        case OP_DISABLE: glDisable(o.a); break;
        case OP_MATERIALFV: glMaterialfv(o.a, o.b, v); break;
        case OP_MATERIALF: glMaterialf(o.a, o.b, v[0]); break;
        case OP_NORMAL: glNormal3f(v[0], v[1], v[2]); break;
        case OP_SHADE_MODEL: glShadeModel(o.a); break;
        case OP_CULL_FACE: glCullFace(o.a); break;
        case OP_CLEAR_COLOR: glClearColor(v[0], v[1], v[2], v[3]); break;
        case OP_CALL: glCallList(o.a); break;
        }
    }
}

}  // namespace
