// The ES 2.0 layer's matrices: the modelview and projection stacks, computed in single
// precision in the desktop driver's order of operations so that brick seams come out alike,
// and the matrices the shaders take.
#include "es2/es2_internal.h"

#include <math.h>

namespace es2 {

void identity(float *m)
{
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(m, id, sizeof id);
}

// product = a * b, in single precision as the desktop driver does it.
void multiply(float *product, const float *a, const float *b)
{
    // The product is built in a local array and copied out at the end, so `product` may be the
    // same array as `a` or `b`; glFrustum and glRotatef pass the current matrix as both.
    float p[16];
    for (int i = 0; i < 4; i++) {
        const float ai0 = M(a, i, 0), ai1 = M(a, i, 1), ai2 = M(a, i, 2), ai3 = M(a, i, 3);
        M(p, i, 0) = ai0 * M(b, 0, 0) + ai1 * M(b, 1, 0) + ai2 * M(b, 2, 0) + ai3 * M(b, 3, 0);
        M(p, i, 1) = ai0 * M(b, 0, 1) + ai1 * M(b, 1, 1) + ai2 * M(b, 2, 1) + ai3 * M(b, 3, 1);
        M(p, i, 2) = ai0 * M(b, 0, 2) + ai1 * M(b, 1, 2) + ai2 * M(b, 2, 2) + ai3 * M(b, 3, 2);
        M(p, i, 3) = ai0 * M(b, 0, 3) + ai1 * M(b, 1, 3) + ai2 * M(b, 2, 3) + ai3 * M(b, 3, 3);
    }
    memcpy(product, p, sizeof p);
}

float *current_matrix(void)
{
    // glMatrixMode stores only GL_MODELVIEW or GL_PROJECTION, so any mode but projection means the
    // modelview stack's top.
    if (L.st.matrix_mode == GL_PROJECTION)
        return L.st.projection[L.st.projection_top];
    return L.st.modelview[L.st.modelview_top];
}

float *modelview(void)
{
    return L.st.modelview[L.st.modelview_top];
}

// The angle is in degrees. Rotations about one axis take early returns; any other axis is
// normalised and goes through the general formula.
void rotation(float *r, float angle, float x, float y, float z)
{
    // As the desktop driver: the angle in radians rounded to single precision first.
    const float s = sinf((float)(angle * M_PI / 180.0)), c = cosf((float)(angle * M_PI / 180.0));
    identity(r);
    // Rotations about one axis get exact zeros and ones, as in the desktop driver.
    if (x == 0 && y == 0 && z != 0) {
        M(r, 0, 0) = c; M(r, 1, 1) = c;
        // A negative z turns the rotation the other way, so only the signs of the sine terms swap;
        // the axis's length is otherwise ignored on these paths.
        M(r, 0, 1) = z < 0 ? s : -s; M(r, 1, 0) = z < 0 ? -s : s;
        return;
    }
    if (x == 0 && z == 0 && y != 0) {
        M(r, 0, 0) = c; M(r, 2, 2) = c;
        M(r, 0, 2) = y < 0 ? -s : s; M(r, 2, 0) = y < 0 ? s : -s;
        return;
    }
    if (y == 0 && z == 0 && x != 0) {
        M(r, 1, 1) = c; M(r, 2, 2) = c;
        M(r, 1, 2) = x < 0 ? s : -s; M(r, 2, 1) = x < 0 ? -s : s;
        return;
    }
    // An axis of length at most 1e-4 leaves `r` as the identity set above, rather than dividing by
    // a near-zero magnitude.
    const float mag = sqrtf(x * x + y * y + z * z);
    if (mag <= 1.0e-4f)
        return;  // no axis: the identity
    x /= mag; y /= mag; z /= mag;
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
    const float xs = x * s, ys = y * s, zs = z * s, one_c = 1.0f - c;
    M(r, 0, 0) = (one_c * xx) + c; M(r, 0, 1) = (one_c * xy) - zs; M(r, 0, 2) = (one_c * zx) + ys;
    M(r, 1, 0) = (one_c * xy) + zs; M(r, 1, 1) = (one_c * yy) + c; M(r, 1, 2) = (one_c * yz) - xs;
    M(r, 2, 0) = (one_c * zx) - ys; M(r, 2, 1) = (one_c * yz) + xs; M(r, 2, 2) = (one_c * zz) + c;
}

void matrix_changed(void)
{
    // The serial lets update_matrix_uniforms recompute only after some matrix has changed.
    L.matrix_serial++;
    segment_changed();
}

void update_matrix_uniforms(void)
{
    // Nothing has changed since the last upload, so the cached mv, mvp and normal matrices still
    // hold.
    if (L.mu.serial == L.matrix_serial)
        return;
    L.mu.serial = L.matrix_serial;
    const float *m = modelview();
    memcpy(L.mu.mv, m, sizeof L.mu.mv);
    // The mvp is projection times modelview, so a vertex is taken through the modelview first.
    multiply(L.mu.mvp, L.st.projection[L.st.projection_top], m);
    // Normals go through the inverse transpose of the modelview's upper 3x3, and are not
    // normalised again. Column-major inverse transpose = the inverse stored row by row.
    const float a = M(m, 0, 0), b = M(m, 0, 1), c = M(m, 0, 2);
    const float d = M(m, 1, 0), e = M(m, 1, 1), f = M(m, 1, 2);
    const float g = M(m, 2, 0), h = M(m, 2, 1), i = M(m, 2, 2);
    const float A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A singular upper 3x3 gives k = 0 and so a normal matrix of all zeros, instead of a division
    // by zero.
    const float k = det != 0 ? 1.0f / det : 0.0f;
    const float inv[9] = {  // row-major inverse
        A * k, (c * h - b * i) * k, (b * f - c * e) * k,
        B * k, (a * i - c * g) * k, (c * d - a * f) * k,
        C * k, (b * g - a * h) * k, (a * e - b * d) * k,
    };
    memcpy(L.mu.nm, inv, sizeof inv);
}

}  // namespace es2

using namespace es2;

extern "C" {

void es2_glMatrixMode(GLenum mode)
{
    if (L.compiling) { record(C_MATRIX_MODE, mode); return; }
    // Any other mode is ignored. A list records the mode as given, and it is checked only when the
    // list is run.
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION)
        L.st.matrix_mode = mode;
}

void es2_glLoadIdentity(void)
{
    if (L.compiling) { record(C_LOAD_IDENTITY); return; }
    identity(current_matrix());
    matrix_changed();
}

void es2_glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                   GLdouble near_val, GLdouble far_val)
{
    if (L.compiling) {
        const float v[6] = {(float)left, (float)right, (float)bottom, (float)top,
                            (float)near_val, (float)far_val};
        record(C_FRUSTUM, 0, 0, v, 6);
        return;
    }
    const float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top;
    const float n = (float)near_val, f = (float)far_val;
    // A degenerate frustum leaves the matrix and the serial as they are. For example, near 0 or
    // left equal to right would divide by zero below.
    if (n <= 0 || f <= 0 || l == r || b == t || n == f)
        return;
    float m[16] = {};
    // Worked example: l=-1, r=1, b=-1, t=1, n=1, f=10 gives M00=1, M11=1, M02=M12=0, M22=-11/9
    // (about -1.222) and M23=-20/9 (about -2.222).
    M(m, 0, 0) = (2.0f * n) / (r - l);
    M(m, 1, 1) = (2.0f * n) / (t - b);
    M(m, 0, 2) = (r + l) / (r - l);
    M(m, 1, 2) = (t + b) / (t - b);
    M(m, 2, 2) = -(f + n) / (f - n);
    M(m, 2, 3) = -(2.0f * f * n) / (f - n);
    M(m, 3, 2) = -1.0f;
    // The frustum is multiplied on the right, so it acts before the transforms already in the
    // current matrix.
    multiply(current_matrix(), current_matrix(), m);
    matrix_changed();
}

void es2_glPushMatrix(void)
{
    if (L.compiling) { record(C_PUSH); return; }
    if (L.st.matrix_mode == GL_PROJECTION) {
        // A refused push keeps the top index within 0 to PROJECTION_DEPTH-1; the matching pop is
        // then refused only if the stack is empty.
        if (L.st.projection_top + 1 >= PROJECTION_DEPTH) {
            warn_once(LIMIT_STACK, "a glPushMatrix beyond the stack's depth is refused");
            return;
        }
        // The slot above is filled with a copy of the top, so the new top starts out equal to the
        // old one.
        memcpy(L.st.projection[L.st.projection_top + 1], L.st.projection[L.st.projection_top],
               sizeof L.st.projection[0]);
        L.st.projection_top++;
    } else {
        if (L.st.modelview_top + 1 >= MODELVIEW_DEPTH) {
            warn_once(LIMIT_STACK, "a glPushMatrix beyond the stack's depth is refused");
            return;
        }
        memcpy(L.st.modelview[L.st.modelview_top + 1], L.st.modelview[L.st.modelview_top],
               sizeof L.st.modelview[0]);
        L.st.modelview_top++;
    }
}

void es2_glPopMatrix(void)
{
    if (L.compiling) { record(C_POP); return; }
    const bool projection = L.st.matrix_mode == GL_PROJECTION;
    int &top = projection ? L.st.projection_top : L.st.modelview_top;
    if (top == 0) {
        warn_once(LIMIT_STACK_EMPTY, "a glPopMatrix of an empty stack is refused");
        return;
    }
    float(*stack)[16] = projection ? L.st.projection : L.st.modelview;
    // Popping to a matrix equal to the one on top skips matrix_changed, so the serial stays the
    // same and the cached uniforms remain valid.
    if (memcmp(stack[top], stack[top - 1], sizeof stack[0]) == 0) {
        top--;  // the same matrix: no new drawing state (the driver goes on with its draw)
        return;
    }
    top--;
    matrix_changed();
}

void es2_glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (L.compiling) {
        const float v[3] = {x, y, z};
        record(C_TRANSLATE, 0, 0, v, 3);
        return;
    }
    float *m = current_matrix();
    // Only column 3 changes, as in m times a translation: each new entry is the row of m times (x,
    // y, z, 1). Each line reads only columns 0 to 2 and its own old entry, so the order of these
    // four lines does not matter.
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
    matrix_changed();
}

void es2_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (L.compiling) {
        const float v[4] = {angle, x, y, z};
        record(C_ROTATE, 0, 0, v, 4);
        return;
    }
    float r[16];
    rotation(r, angle, x, y, z);
    multiply(current_matrix(), current_matrix(), r);
    matrix_changed();
}

void es2_glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    if (L.compiling) {
        const float v[3] = {x, y, z};
        record(C_SCALE, 0, 0, v, 3);
        return;
    }
    float *m = current_matrix();
    // Columns 0, 1 and 2 are scaled by x, y and z, which equals m times diag(x, y, z, 1). Column 3
    // is left as it is.
    m[0] *= x; m[4] *= y; m[8] *= z;
    m[1] *= x; m[5] *= y; m[9] *= z;
    m[2] *= x; m[6] *= y; m[10] *= z;
    m[3] *= x; m[7] *= y; m[11] *= z;
    matrix_changed();
}

}  // extern "C"
