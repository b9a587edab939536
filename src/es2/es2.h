// The show's OpenGL 1.x subset drawn on OpenGL ES 2.0 (as far as WebGL 1 guarantees it).
//
// Every entry point is the OpenGL 1.x function of the same name without the prefix and
// follows its semantics: per-vertex lighting in eye space with up to 8 lights (directional,
// positional with attenuation, spot), two-sided lighting, materials, the matrix stacks,
// immediate mode and display lists. gl_on_es2.h maps the plain names onto these.
// The layer needs only a current ES 2.0 context; it makes no platform calls of its own.
#pragma once

#include <GL/gl.h>

extern "C" {

// Limits, and what happens at each (the first time, it is said once on stderr):
// - 8 lights, GL_LIGHT0 to GL_LIGHT7; a call for another light changes nothing.
// - Matrix stacks of 32 modelview and 4 projection matrices; a glPushMatrix beyond is
//   refused (the matrix stays as it is), as is a glPopMatrix of an empty stack.
// - Display lists calling lists 64 deep; a deeper call is not run.
// - 65535 vertices in one primitive (what a 16-bit index reaches); a larger one is not drawn.
// - Shader variants: 64 kept at once; the oldest is deleted and compiled again when needed.
// - A draw gathers at most 32 segments (fewer where the context's vertex uniforms hold
//   fewer); more make more draws, and the pictures are the same.
// - glNewList takes GL_COMPILE only, and no list inside a list; glShadeModel(GL_FLAT) is
//   kept but drawn smooth; other capabilities than lighting, the lights, culling and the
//   depth test change nothing.

// Looks up an ES 2.0 entry point by name (eglGetProcAddress, or es2_linked_proc).
typedef void *(*es2_loader)(const char *name);

// Starts the layer afresh in the ES 2.0 context that is current: forgets every display
// list and all state (the context's defaults of OpenGL 1.x), looks up the ES 2.0 entry
// points it calls and sets up the drawing state. Returns 0, or -1 with the reason in
// es2_error() (an entry point the loader does not know). Call again for a new context.
int es2_init(es2_loader load);
const char *es2_error(void);

// A loader for programs that link the ES 2.0 functions themselves (WebGL through
// emscripten, or libGLESv2): the layer's entry points by their linked addresses.
void *es2_linked_proc(const char *name);

// While off, every state command runs as usual but nothing is drawn or cleared; display
// lists are still compiled in full. On at es2_init.
void es2_set_drawing(int on);

// Draws whatever geometry is still gathered into a draw. Call before reading pixels and
// at the end of a frame.
void es2_flush(void);

// The context was lost and is back (WebGL's webglcontextrestored), current again: makes
// the layer's buffers, programs and display lists anew from what it keeps, with the state
// of OpenGL 1.x as it was. Returns 0, or -1 before es2_init.
int es2_restore(void);

// How far draws are gathered: 2 (the default) segments into one draw and consecutive
// calls of one list into instances, where the context draws instances; 1 segments only;
// 0 one draw per segment. The pictures are the same at every level.
void es2_set_batching(int level);

// Shader variants are compiled when first drawn with, which stalls that frame (in a
// browser, for tens of milliseconds each). es2_warm_up compiles the variants named and
// draws once with each (then clears the colour and depth buffers), so that the driver has
// all it needs before the show starts. Variants are named by the keys es2_variants gives:
// it writes the keys of the variants compiled in this context so far, in order, at most
// `room` of them, and returns how many there are. After a warm-up, each variant compiled
// while drawing is said on stderr, by its key, as missing from the warm-up.
void es2_warm_up(const unsigned *keys, int count);
int es2_variants(unsigned *keys, int room);

// What the layer sent to ES 2.0 since the last call (or es2_init): every call, and of
// them the draws, uniform uploads, buffer uploads, and the rest (state changes: binds,
// enables, the program, attribute pointers, clears); and the bytes the uploads carried
// (a browser copies each into its command buffer or a transfer buffer). Take it once a
// frame.
typedef struct es2_stats {
    unsigned long calls, draws, uniform_uploads, buffer_uploads, state_changes;
    unsigned long uniform_bytes, buffer_bytes;
} es2_stats;
void es2_take_stats(es2_stats *stats);

// The OpenGL 1.x subset the layer draws, as one list: result, name, parameters. It
// declares the entry points here (the name with the prefix es2_), and gl_on_es2.h checks
// against it that every name is mapped onto the layer.
#define ES2_GL_SUBSET(X) \
    X(void, glBegin, (GLenum mode)) \
    X(void, glEnd, (void)) \
    X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z)) \
    X(void, glNormal3f, (GLfloat x, GLfloat y, GLfloat z)) \
    X(GLuint, glGenLists, (GLsizei range)) \
    X(void, glNewList, (GLuint list, GLenum mode)) \
    X(void, glEndList, (void)) \
    X(void, glCallList, (GLuint list)) \
    X(void, glDeleteLists, (GLuint list, GLsizei range)) \
    X(void, glMatrixMode, (GLenum mode)) \
    X(void, glLoadIdentity, (void)) \
    X(void, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, \
                        GLdouble near_val, GLdouble far_val)) \
    X(void, glPushMatrix, (void)) \
    X(void, glPopMatrix, (void)) \
    X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z)) \
    X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z)) \
    X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z)) \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat *params)) \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param)) \
    X(void, glLightModeli, (GLenum pname, GLint param)) \
    X(void, glLightModelfv, (GLenum pname, const GLfloat *params)) \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat *params)) \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param)) \
    X(void, glEnable, (GLenum cap)) \
    X(void, glDisable, (GLenum cap)) \
    X(GLboolean, glIsEnabled, (GLenum cap)) \
    X(void, glCullFace, (GLenum mode)) \
    X(void, glShadeModel, (GLenum mode)) \
    X(void, glClear, (GLbitfield mask)) \
    X(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a)) \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height))

#define ES2_DECLARE(result, name, params) result es2_##name params;
ES2_GL_SUBSET(ES2_DECLARE)
#undef ES2_DECLARE

}  // extern "C"
