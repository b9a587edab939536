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

es2_layout es2_palette_layout(unsigned key)
{
    const bool lit = key & ES2_KEY_LIT, two = lit && (key & ES2_KEY_TWO_SIDE);
    const bool cull = key & (ES2_KEY_CULL_BACK | ES2_KEY_CULL_FRONT);
    const bool matrices = !(key & ES2_KEY_ONE_MATRIX);
    const bool eye_only = matrices && (key & ES2_KEY_EYE);
    bool positional = false;
    for (int i = 0; i < 8; i++)
        positional |= light_kind(key, i) >= ES2_LIGHT_POSITIONAL;
    es2_layout l = {};
    l.part[ES2_PART_MVP] = {ES2_PAL_MVP, 4, matrices, 0};
    l.part[ES2_PART_NORMAL] = {ES2_PAL_NORMAL, (lit && !eye_only) || cull ? 3 : 0, matrices || cull, 0};
    l.part[ES2_PART_MODELVIEW] = {ES2_PAL_MODELVIEW, lit && positional && !eye_only ? 3 : 0, matrices, 0};
    l.part[ES2_PART_COLOURS] = {ES2_PAL_FRONT, lit ? (two ? 8 : 4) : 0,
                                lit && !(key & ES2_KEY_ONE_MATERIAL), 0};
    for (es2_part &q : l.part) {
        int &end = q.indexed ? l.stride : l.shared;
        q.at = end;
        end += q.vectors;
    }
    return l;
}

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
    // instance's share (instance number times segments per instance), plus the draw's base.
    // What every segment of the draw shares it reads from entry 0 of that part.
    const es2_layout layout = es2_palette_layout(key);
    const es2_part *part = layout.part;
    const bool indexed = layout.stride > 0;
    put(v, "attribute vec4 a_pos;\nattribute vec3 a_nrm;\nattribute float a_inst;\n"
           "uniform vec4 u_pal[%d];\n", layout.shared + (indexed ? slots : 0) * layout.stride);
    put(v, "uniform float u_base;\nuniform float u_stride;\nuniform vec4 u_frustum;\n"
           "varying vec4 v_front;\n");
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
    // at[k]: where part k's vectors for this vertex start in u_pal, as the start of its index.
    char at[ES2_PARTS][24] = {};
    if (indexed)
        put(v, "  int s = int(a_inst * u_stride + a_pos.w + u_base + 0.5) * %d + %d;\n",
            layout.stride, layout.shared);
    for (int k = 0; k < ES2_PARTS; k++)
        snprintf(at[k], sizeof at[k], part[k].indexed ? "s + %d + " : "%d + ", part[k].at);
    const char *mat = at[ES2_PART_MVP], *nrm = at[ES2_PART_NORMAL], *mv = at[ES2_PART_MODELVIEW];
    const char *col = at[ES2_PART_COLOURS];
    const bool eye_only = part[ES2_PART_MVP].indexed && (key & ES2_KEY_EYE);
    put(v, "  vec4 p = vec4(a_pos.xyz, 1.0);\n");
    if (eye_only) {
        // The modelview's rows taken back out of projection * modelview, the projection a
        // frustum (u_frustum: 1 / P00, P02, 1 / P11, P12; its last row 0 0 -1 0): the clip
        // position as the desktop driver works it out, and the rest without reading more.
        put(v, "  vec4 c0 = u_pal[%s0], c1 = u_pal[%s1], c2 = u_pal[%s2], c3 = u_pal[%s3];\n"
               "  gl_Position = mat4(c0, c1, c2, c3) * p;\n"
               "  vec4 m2 = -vec4(c0.w, c1.w, c2.w, c3.w);\n"
               "  vec4 m0 = (vec4(c0.x, c1.x, c2.x, c3.x) - u_frustum.y * m2) * u_frustum.x;\n"
               "  vec4 m1 = (vec4(c0.y, c1.y, c2.y, c3.y) - u_frustum.w * m2) * u_frustum.z;\n"
               "  vec3 eye = vec3(dot(m0, p), dot(m1, p), dot(m2, p));\n",
            mat, mat, mat, mat);
    } else {
        put(v, "  gl_Position = mat4(u_pal[%s0], u_pal[%s1], u_pal[%s2], u_pal[%s3]) * p;\n",
            mat, mat, mat, mat);
    }
    if (cull_back || cull_front)
        put(v, "  v_cull = u_pal[%s0].w;\n", nrm);
    if (!lit) {
        put(v, "  v_front = vec4(1.0);\n}\n");  // the current colour, never changed: white
        return;
    }
    if (eye_only)
        put(v, "  vec3 n = vec3(dot(m0.xyz, a_nrm), dot(m1.xyz, a_nrm), dot(m2.xyz, a_nrm));\n");
    else
        put(v, "  vec3 n = mat3(u_pal[%s0].xyz, u_pal[%s1].xyz, u_pal[%s2].xyz) * a_nrm;\n",
            nrm, nrm, nrm);
    // The colours: the front material's 4 vectors, then the back's.
    if (one_side) {
        // The back: the normal turned round and the back material, in the front's place.
        // Indexed, the side picks where the material is read, so only one side is read.
        put(v, "  bool back = fract(a_pos.w) %s 0.125;\n  if (back) n = -n;\n",
            key & ES2_KEY_SHOWS_BACK ? "<" : ">");
        if (part[ES2_PART_COLOURS].indexed)
            put(v, "  int m = %s(back ? 4 : 0);\n"
                   "  vec4 fa = u_pal[m], fd = u_pal[m + 1], fs = u_pal[m + 2], fe = u_pal[m + 3];\n",
                col);
        else
            put(v, "  vec4 fa = back ? u_pal[%s4] : u_pal[%s0], fd = back ? u_pal[%s5] : u_pal[%s1],"
                   " fs = back ? u_pal[%s6] : u_pal[%s2], fe = back ? u_pal[%s7] : u_pal[%s3];\n",
                col, col, col, col, col, col, col, col);
    } else {
        put(v, "  vec4 fa = u_pal[%s0], fd = u_pal[%s1], fs = u_pal[%s2], fe = u_pal[%s3];\n",
            col, col, col, col);
    }
    put(v, "  vec3 cf = fe.rgb + fa.rgb * u_ambient.rgb;\n");
    if (two && !one_side) {
        put(v, "  vec4 ba = u_pal[%s4], bd = u_pal[%s5], bs = u_pal[%s6], be = u_pal[%s7];\n",
            col, col, col, col);
        put(v, "  vec3 cb = be.rgb + ba.rgb * u_ambient.rgb;\n");
        put(v, "  v_turned = fract(a_pos.w);\n");
    }
    put(v, "  float nl; float nh;\n");
    if (positional && !eye_only)
        put(v, "  vec3 eye = vec3(dot(u_pal[%s0], p), dot(u_pal[%s1], p), dot(u_pal[%s2], p));\n",
            mv, mv, mv);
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
