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

// One light's share for one side: side 0 with the normal n and the front material, side 1
// with -n and the back material. Each colour is the light's times the material's, as the
// lighting equation multiplies them.
void light_term(text &t, unsigned kind, int i, int side)
{
    const char *sign = side ? "-" : "";
    const char *acc = side ? "cb" : "cf";
    const char m = side ? 'b' : 'f';
    if (kind == ES2_LIGHT_DIRECTIONAL)
        put(t, "  nl = %sdot(n, u_lpos[%d].xyz); nh = %sdot(n, u_lhalf[%d]);\n", sign, i, sign, i);
    else
        put(t, "  nl = %sdot(n, L%d); nh = %sdot(n, H%d);\n", sign, i, sign, i);
    char att[16] = "";
    if (kind != ES2_LIGHT_DIRECTIONAL)
        snprintf(att, sizeof att, "att%d * ", i);
    put(t, "  %s += %s(u_lamb[%d] * %ca.rgb + max(nl, 0.0) * (u_ldif[%d] * %cd.rgb)"
           " + (nl > 0.0 ? shine(nh, %ca.w) : 0.0) * (u_lspe[%d] * %cs.rgb));\n",
        acc, att, i, m, i, m, m, i, m);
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

void es2_shader_text(unsigned key, int slots, char *vs, char *fs)
{
    text v = {vs, ES2_SHADER_TEXT};
    text f = {fs, ES2_SHADER_TEXT};
    const bool lit = key & ES2_KEY_LIT, two = lit && (key & ES2_KEY_TWO_SIDE);
    const bool cull_back = key & ES2_KEY_CULL_BACK, cull_front = key & ES2_KEY_CULL_FRONT;

    // One side per vertex: the colour of the side shown arrives as v_front.
    const bool one_side = two && (key & ES2_KEY_ONE_SIDE);
    put(f, "precision mediump float;\nvarying vec4 v_front;\n");
    if (two && !one_side)  // v_turned: a triangle turned round shows the other side's colour
        put(f, "varying vec4 v_back;\nvarying float v_turned;\n");
    if (cull_back || cull_front) {
        // Culling per segment: a culled segment's faces turned away are dropped here, as
        // the rasteriser would drop them, so that segments culled and not share a draw.
        put(f, "varying float v_cull;\n");
        put(f, "void main() {\n  if (v_cull > 0.5 && %s) discard;\n",
            cull_back && cull_front ? "true" : cull_back ? "!gl_FrontFacing" : "gl_FrontFacing");
    } else {
        put(f, "void main() {\n");
    }
    put(f, two && !one_side ? "  gl_FragColor = gl_FrontFacing == (v_turned < 0.125) ? v_front : v_back;\n}\n"
                            : "  gl_FragColor = v_front;\n}\n");

    // A vertex finds its segment's entry in the palette: its segment number (a_pos.w), plus the
    // instance's share (instance number times segments per instance), plus the draw's base;
    // what every segment of the draw shares it reads from entry 0 (mat: the matrices, col:
    // the material colours).
    const bool mat_indexed = !(key & ES2_KEY_ONE_MATRIX), col_indexed = lit && !(key & ES2_KEY_ONE_MATERIAL);
    const bool indexed = mat_indexed || col_indexed || cull_back || cull_front;
    put(v, "attribute vec4 a_pos;\nattribute vec3 a_nrm;\n"
           "attribute float a_inst;\nuniform vec4 u_pal[%d];\nuniform float u_base;\n"
           "uniform float u_stride;\nuniform vec4 u_frustum;\nvarying vec4 v_front;\n",
        (indexed ? slots : 1) * ES2_PAL_VECTORS);
    if (cull_back || cull_front)
        put(v, "varying float v_cull;\n");
    if (two && !one_side)
        put(v, "varying vec4 v_back;\nvarying float v_turned;\n");
    bool positional = false;
    for (int i = 0; i < 8; i++)
        positional |= light_kind(key, i) >= ES2_LIGHT_POSITIONAL;
    if (lit) {
        put(v, "uniform vec4 u_ambient;\nuniform vec3 u_lamb[8];\nuniform vec3 u_ldif[8];\n"
               "uniform vec3 u_lspe[8];\nuniform vec4 u_lpos[8];\nuniform vec3 u_lhalf[8];\n");
        if (positional)
            put(v, "uniform vec3 u_latt[8];\nuniform vec4 u_spot[8];\nuniform float u_spotexp[8];\n");
        // x^s for the specular term; 0^0 counts as 1, as in the lighting equation. With the
        // shininess in the key: x^s multiplied out by squaring (s is at least 1).
        const unsigned shine = key >> ES2_KEY_SHINE_SHIFT;
        if (shine == 0) {
            put(v, "float shine(float x, float s) { return s == 0.0 ? 1.0 : pow(max(x, 0.0), s); }\n");
        } else {
            put(v, "float shine(float x, float s) {\n  float q = max(x, 0.0), r = 1.0;\n");
            for (unsigned bits = shine; bits; bits >>= 1) {
                if (bits & 1)
                    put(v, "  r *= q;\n");
                if (bits > 1)
                    put(v, "  q *= q;\n");
            }
            put(v, "  return r;\n}\n");
        }
    }
    put(v, "void main() {\n");
    if (indexed)
        put(v, "  int s = int(a_inst * u_stride + a_pos.w + u_base + 0.5) * %d;\n", ES2_PAL_VECTORS);
    const char *mat = mat_indexed ? "s + " : "", *col = col_indexed ? "s + " : "";
    const bool eye_only = mat_indexed && (key & ES2_KEY_EYE);
    put(v, "  vec4 p = vec4(a_pos.xyz, 1.0);\n");
    if (eye_only) {
        // The modelview's rows taken back out of projection * modelview, the projection a
        // frustum (u_frustum: 1 / P00, P02, 1 / P11, P12; its last row 0 0 -1 0): the clip
        // position as the desktop driver works it out, and the rest without reading more.
        put(v, "  vec4 c0 = u_pal[s + %d], c1 = u_pal[s + %d], c2 = u_pal[s + %d], c3 = u_pal[s + %d];\n"
               "  gl_Position = mat4(c0, c1, c2, c3) * p;\n"
               "  vec4 m2 = -vec4(c0.w, c1.w, c2.w, c3.w);\n"
               "  vec4 m0 = (vec4(c0.x, c1.x, c2.x, c3.x) - u_frustum.y * m2) * u_frustum.x;\n"
               "  vec4 m1 = (vec4(c0.y, c1.y, c2.y, c3.y) - u_frustum.w * m2) * u_frustum.z;\n"
               "  vec3 eye = vec3(dot(m0, p), dot(m1, p), dot(m2, p));\n",
            ES2_PAL_MVP, ES2_PAL_MVP + 1, ES2_PAL_MVP + 2, ES2_PAL_MVP + 3);
    } else {
        put(v, "  gl_Position = mat4(u_pal[%s%d], u_pal[%s%d], u_pal[%s%d], u_pal[%s%d]) * p;\n",
            mat, ES2_PAL_MVP, mat, ES2_PAL_MVP + 1, mat, ES2_PAL_MVP + 2, mat, ES2_PAL_MVP + 3);
    }
    if (cull_back || cull_front)
        put(v, "  v_cull = u_pal[s + %d].w;\n", ES2_PAL_NORMAL);
    if (!lit) {
        put(v, "  v_front = vec4(1.0);\n}\n");  // the current colour, never changed: white
        return;
    }
    if (eye_only)
        put(v, "  vec3 n = vec3(dot(m0.xyz, a_nrm), dot(m1.xyz, a_nrm), dot(m2.xyz, a_nrm));\n");
    else
        put(v, "  vec3 n = mat3(u_pal[%s%d].xyz, u_pal[%s%d].xyz, u_pal[%s%d].xyz) * a_nrm;\n",
            mat, ES2_PAL_NORMAL, mat, ES2_PAL_NORMAL + 1, mat, ES2_PAL_NORMAL + 2);
    if (one_side) {
        // The back: the normal turned round and the back material, in the front's place.
        // Indexed, the side picks where the material is read, so only one side is read.
        put(v, "  bool back = fract(a_pos.w) %s 0.125;\n  if (back) n = -n;\n",
            key & ES2_KEY_SHOWS_BACK ? "<" : ">");
        if (col_indexed)
            put(v, "  int m = s + (back ? %d : %d);\n"
                   "  vec4 fa = u_pal[m], fd = u_pal[m + 1], fs = u_pal[m + 2], fe = u_pal[m + 3];\n",
                ES2_PAL_BACK, ES2_PAL_FRONT);
        else
            put(v, "  vec4 fa = back ? u_pal[%d] : u_pal[%d], fd = back ? u_pal[%d] : u_pal[%d],"
                   " fs = back ? u_pal[%d] : u_pal[%d], fe = back ? u_pal[%d] : u_pal[%d];\n",
                ES2_PAL_BACK, ES2_PAL_FRONT, ES2_PAL_BACK + 1, ES2_PAL_FRONT + 1,
                ES2_PAL_BACK + 2, ES2_PAL_FRONT + 2, ES2_PAL_BACK + 3, ES2_PAL_FRONT + 3);
    } else {
        put(v, "  vec4 fa = u_pal[%s%d], fd = u_pal[%s%d], fs = u_pal[%s%d], fe = u_pal[%s%d];\n",
            col, ES2_PAL_FRONT, col, ES2_PAL_FRONT + 1, col, ES2_PAL_FRONT + 2, col, ES2_PAL_FRONT + 3);
    }
    put(v, "  vec3 cf = fe.rgb + fa.rgb * u_ambient.rgb;\n");
    if (two && !one_side) {
        put(v, "  vec4 ba = u_pal[%s%d], bd = u_pal[%s%d], bs = u_pal[%s%d], be = u_pal[%s%d];\n",
            col, ES2_PAL_BACK, col, ES2_PAL_BACK + 1, col, ES2_PAL_BACK + 2, col, ES2_PAL_BACK + 3);
        put(v, "  vec3 cb = be.rgb + ba.rgb * u_ambient.rgb;\n");
        put(v, "  v_turned = fract(a_pos.w);\n");
    }
    put(v, "  float nl; float nh;\n");
    if (positional && !eye_only)
        put(v, "  vec3 eye = vec3(dot(u_pal[%s%d], p), dot(u_pal[%s%d], p), dot(u_pal[%s%d], p));\n",
            mat, ES2_PAL_MODELVIEW, mat, ES2_PAL_MODELVIEW + 1, mat, ES2_PAL_MODELVIEW + 2);
    for (int i = 0; i < 8; i++) {
        const unsigned kind = light_kind(key, i);
        if (kind == ES2_LIGHT_OFF)
            continue;
        if (kind != ES2_LIGHT_DIRECTIONAL)
            light_geometry(v, kind, i);
        light_term(v, kind, i, 0);
        if (two && !one_side)
            light_term(v, kind, i, 1);
    }
    put(v, "  v_front = vec4(clamp(cf, 0.0, 1.0), clamp(fd.a, 0.0, 1.0));\n");
    if (two && !one_side)
        put(v, "  v_back = vec4(clamp(cb, 0.0, 1.0), clamp(bd.a, 0.0, 1.0));\n");
    put(v, "}\n");
}
