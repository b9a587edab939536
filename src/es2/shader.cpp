// The layer's shaders: OpenGL 1.x lighting per vertex, written out for the lights that are
// on, so that each variant does only the work its state needs.
//
// The vertex stage works in highp (which WebGL 1 guarantees there); the fragment stage only
// picks the front or back colour, in mediump. The terms follow the OpenGL 1.x lighting
// equation with the infinite viewer: per light, attenuation (positional lights only) times
// spot factor times (ambient + diffuse * max(n.L, 0) + specular * max(n.H, 0)^shininess
// when n.L > 0), added to the emission and the scene's ambient share, clamped per vertex.
// The normal is used as the inverse transpose of the modelview gives it, not normalised.
#include "es2/es2_shader.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

struct text {
    char *p;
    size_t left;
};

void put(text &t, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(t.p, t.left, format, ap);
    va_end(ap);
    if (n > 0 && (size_t)n < t.left) {
        t.p += n;
        t.left -= (size_t)n;
    }
}

unsigned light_kind(unsigned key, int i)
{
    return (key >> (ES2_KEY_LIGHT_SHIFT + 2 * i)) & 3;
}

// One light's share for one side: side 0 with the normal n, side 1 with -n.
void light_term(text &t, unsigned kind, int i, int side)
{
    const char *sign = side ? "-" : "";
    const char *acc = side ? "cb" : "cf";
    const int k = 2 * i + side;
    if (kind == ES2_LIGHT_DIRECTIONAL) {
        put(t, "  nl = %sdot(n, u_lpos[%d].xyz); nh = %sdot(n, u_lhalf[%d]);\n", sign, i, sign, i);
        put(t, "  %s += u_amb[%d] + max(nl, 0.0) * u_dif[%d]"
               " + (nl > 0.0 ? shine(nh, u_shin[%d]) : 0.0) * u_spe[%d];\n",
            acc, k, k, side, k);
    } else {
        put(t, "  nl = %sdot(n, L%d); nh = %sdot(n, H%d);\n", sign, i, sign, i);
        put(t, "  %s += att%d * (u_amb[%d] + max(nl, 0.0) * u_dif[%d]"
               " + (nl > 0.0 ? shine(nh, u_shin[%d]) : 0.0) * u_spe[%d]);\n",
            acc, i, k, k, side, k);
    }
}

// The direction, distance attenuation and spot factor of a positional light.
void light_geometry(text &t, unsigned kind, int i)
{
    // In the desktop driver's order of operations: a reciprocal square root normalises the
    // direction, the distance is its reciprocal, and its square the distance squared again.
    // Highlights of shininess 100 magnify any other rounding into visible levels.
    put(t, "  vec3 L%d = u_lpos[%d].xyz - eye;\n", i, i);
    put(t, "  float r%d = inversesqrt(dot(L%d, L%d)); L%d = L%d * r%d; float d%d = 1.0 / r%d;\n",
        i, i, i, i, i, i, i, i);
    put(t, "  float att%d = 1.0 / (u_latt[%d].x + u_latt[%d].y * d%d + u_latt[%d].z * (d%d * d%d));\n",
        i, i, i, i, i, i, i);
    if (kind == ES2_LIGHT_SPOT) {
        put(t, "  float sd%d = dot(-L%d, u_spot[%d].xyz);\n", i, i, i);
        put(t, "  att%d = sd%d < u_spot[%d].w ? 0.0 : att%d * (u_spotexp[%d] == 0.0 ? 1.0"
               " : pow(sd%d, u_spotexp[%d]));\n",
            i, i, i, i, i, i, i);
    }
    put(t, "  vec3 H%d = normalize(L%d + vec3(0.0, 0.0, 1.0));\n", i, i);
}

}  // namespace

void es2_shader_text(unsigned key, char *vs, char *fs)
{
    text v = {vs, ES2_SHADER_TEXT};
    text f = {fs, ES2_SHADER_TEXT};
    const bool lit = key & ES2_KEY_LIT, two = lit && (key & ES2_KEY_TWO_SIDE);

    put(f, "precision mediump float;\nvarying vec4 v_front;\n");
    if (two)
        put(f, "varying vec4 v_back;\n"
               "void main() { gl_FragColor = gl_FrontFacing ? v_front : v_back; }\n");
    else
        put(f, "void main() { gl_FragColor = v_front; }\n");

    put(v, "attribute vec3 a_pos;\nattribute vec3 a_nrm;\nuniform mat4 u_mvp;\n"
           "varying vec4 v_front;\n");
    if (!lit) {
        put(v, "uniform vec4 u_color;\n"
               "void main() { gl_Position = u_mvp * vec4(a_pos, 1.0); v_front = u_color; }\n");
        return;
    }
    bool positional = false;
    for (int i = 0; i < 8; i++)
        positional |= light_kind(key, i) >= ES2_LIGHT_POSITIONAL;
    put(v, "uniform mat3 u_nm;\nuniform vec4 u_scene[2];\nuniform vec3 u_amb[16];\n"
           "uniform vec3 u_dif[16];\nuniform vec3 u_spe[16];\nuniform float u_shin[2];\n"
           "uniform vec4 u_lpos[8];\nuniform vec3 u_lhalf[8];\n");
    if (positional)
        put(v, "uniform mat4 u_mv;\nuniform vec3 u_latt[8];\nuniform vec4 u_spot[8];\n"
               "uniform float u_spotexp[8];\n");
    if (two)
        put(v, "varying vec4 v_back;\n");
    // x^s for the specular term; 0^0 counts as 1, as in the lighting equation.
    put(v, "float shine(float x, float s) { return s == 0.0 ? 1.0 : pow(max(x, 0.0), s); }\n");
    put(v, "void main() {\n  vec4 p = vec4(a_pos, 1.0);\n  gl_Position = u_mvp * p;\n"
           "  vec3 n = u_nm * a_nrm;\n  vec3 cf = u_scene[0].rgb;\n");
    if (two)
        put(v, "  vec3 cb = u_scene[1].rgb;\n");
    put(v, "  float nl; float nh;\n");
    if (positional)
        put(v, "  vec3 eye = (u_mv * p).xyz;\n");
    for (int i = 0; i < 8; i++) {
        const unsigned kind = light_kind(key, i);
        if (kind == ES2_LIGHT_OFF)
            continue;
        if (kind != ES2_LIGHT_DIRECTIONAL)
            light_geometry(v, kind, i);
        light_term(v, kind, i, 0);
        if (two)
            light_term(v, kind, i, 1);
    }
    put(v, "  v_front = vec4(clamp(cf, 0.0, 1.0), clamp(u_scene[0].a, 0.0, 1.0));\n");
    if (two)
        put(v, "  v_back = vec4(clamp(cb, 0.0, 1.0), clamp(u_scene[1].a, 0.0, 1.0));\n");
    put(v, "}\n");
}
