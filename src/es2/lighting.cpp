// The ES 2.0 layer's lights and materials: lights fixed in eye space when set, front and
// back materials (which go per segment into the palette), the light model, and the lights'
// uniforms.
#include "es2/es2_internal.h"
#include "es2/gl_params.h"

#include <math.h>

namespace es2 {

// Works out the new value in t first, then finds where it goes and how many floats it spans; it
// writes only when the value is in range and differs, so an unchanged or rejected parameter
// neither calls before_change nor bumps lighting_serial.
void set_light_param(light_state &l, GLenum pname, const GLfloat *p)
{
    float t[4];
    const float *m = modelview();
    switch (pname) {
    case GL_AMBIENT: copy4(t, p); break;
    case GL_DIFFUSE: copy4(t, p); break;
    case GL_SPECULAR: copy4(t, p); break;
    // The full 4x4 modelview applies, w included. With modelview a translation by (0,0,-5),
    // (1,2,3,1) becomes (1,2,-2,1); a directional light (w 0) multiplies the translation column by
    // 0 and is only turned.
    case GL_POSITION:
        // A light's position is kept in eye space: the modelview current now places it.
        for (int r = 0; r < 4; r++)
            t[r] = M(m, r, 0) * p[0] + M(m, r, 1) * p[1] + M(m, r, 2) * p[2] + M(m, r, 3) * p[3];
        break;
    // A direction takes no translation: only the upper 3x3 applies, and t[3] is never copied since
    // n is 3.
    case GL_SPOT_DIRECTION:
        for (int r = 0; r < 3; r++)
            t[r] = M(m, r, 0) * p[0] + M(m, r, 1) * p[1] + M(m, r, 2) * p[2];
        t[3] = 0;
        break;
    case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION:
        t[0] = p[0];
        break;
    default:
        return;  // not a light parameter: ignored, as the driver ignores it with an error
    }
    float *target = nullptr;
    int n = 4;
    switch (pname) {
    case GL_AMBIENT: target = l.ambient; break;
    case GL_DIFFUSE: target = l.diffuse; break;
    case GL_SPECULAR: target = l.specular; break;
    case GL_POSITION: target = l.position; break;
    case GL_SPOT_DIRECTION: target = l.spot_direction; n = 3; break;
    case GL_SPOT_EXPONENT: target = &l.spot_exponent; n = 1; break;
    case GL_SPOT_CUTOFF: target = &l.spot_cutoff; n = 1; break;
    case GL_CONSTANT_ATTENUATION: target = &l.attenuation[0]; n = 1; break;
    case GL_LINEAR_ATTENUATION: target = &l.attenuation[1]; n = 1; break;
    case GL_QUADRATIC_ATTENUATION: target = &l.attenuation[2]; n = 1; break;
    }
    // An exponent outside 0..128 or a cutoff outside 0..90 other than 180 leaves the light as it
    // was.
    if (pname == GL_SPOT_EXPONENT && (t[0] < 0 || t[0] > 128))
        return;
    if (pname == GL_SPOT_CUTOFF && t[0] != 180 && (t[0] < 0 || t[0] > 90))
        return;
    // Compares only the n floats the parameter occupies, so the unused tail of t is never read.
    if (same(target, t, n))
        return;
    before_change();
    memcpy(target, t, (size_t)n * sizeof(float));
    // Makes update_lighting_uniforms work the lights out again at its next call.
    L.lighting_serial++;
}

// A material colour: a new drawing state only when it differs.
static void set_material_color(float *color, const GLfloat *p)
{
    // segment_changed is called before the colour is overwritten, and only when some component
    // differs.
    if (!same(color, p, 4)) {
        segment_changed();
        copy4(color, p);
    }
}

void set_material_param(material_state &m, GLenum pname, const GLfloat *p)
{
    switch (pname) {
    case GL_AMBIENT:
        set_material_color(m.ambient, p);
        break;
    case GL_DIFFUSE:
        set_material_color(m.diffuse, p);
        break;
    case GL_SPECULAR:
        set_material_color(m.specular, p);
        break;
    case GL_EMISSION:
        set_material_color(m.emission, p);
        break;
    // Each half compares on its own, so a call that matches ambient but not diffuse changes only
    // diffuse.
    case GL_AMBIENT_AND_DIFFUSE:
        set_material_param(m, GL_AMBIENT, p);
        set_material_param(m, GL_DIFFUSE, p);
        break;
    case GL_SHININESS:
        // A NaN fails both range tests and is ignored like any out-of-range value.
        if (p[0] >= 0 && p[0] <= 128 && m.shininess != p[0]) {
            segment_changed();
            m.shininess = p[0];
        }
        break;
    default:
        break;
    }
}

void normalize3(float *out, const float *v)
{
    const float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of becoming NaN.
    const float k = len > 0 ? 1.0f / len : 0.0f;
    out[0] = v[0] * k; out[1] = v[1] * k; out[2] = v[2] * k;
}

void update_lighting_uniforms(void)
{
    // lu starts zeroed while lighting_serial starts at 1, so the first call always fills lu.
    if (L.lu.serial == L.lighting_serial)
        return;
    L.lu.serial = L.lighting_serial;
    copy4(L.lu.ambient, L.st.model_ambient);
    for (int i = 0; i < MAX_LIGHTS; i++) {
        const light_state &l = L.st.light[i];
        memcpy(L.lu.lamb[i], l.ambient, sizeof L.lu.lamb[i]);
        memcpy(L.lu.ldif[i], l.diffuse, sizeof L.lu.ldif[i]);
        memcpy(L.lu.lspe[i], l.specular, sizeof L.lu.lspe[i]);
        copy4(L.lu.lpos[i], l.position);
        // Directional light: lpos becomes the unit direction towards it with w 0, and the half
        // vector is normalize(dir + (0,0,1)), the eye direction of an infinite viewer. Light
        // (1,0,0,0) gives h (1,0,1), normalized to (0.707,0,0.707).
        if (l.position[3] == 0) {
            normalize3(L.lu.lpos[i], l.position);
            const float h[3] = {L.lu.lpos[i][0], L.lu.lpos[i][1], L.lu.lpos[i][2] + 1};
            normalize3(L.lu.lhalf[i], h);
        } else {
            L.lu.lhalf[i][0] = L.lu.lhalf[i][1] = L.lu.lhalf[i][2] = 0;
        }
        memcpy(L.lu.latt[i], l.attenuation, sizeof L.lu.latt[i]);
        normalize3(L.lu.spot[i], l.spot_direction);
        // Stores the cone's cosine: a cutoff of 180 gives -1, which every direction passes.
        L.lu.spot[i][3] = (float)cos(l.spot_cutoff * M_PI / 180.0);
        L.lu.spotexp[i] = l.spot_exponent;
    }
}

}  // namespace es2

using namespace es2;

extern "C" {

void es2_glLightfv(GLenum light, GLenum pname, const GLfloat *params)
{
    // While compiling, the call is only recorded, with as many floats as gl_light_values gives for
    // pname; no state changes.
    if (L.compiling) { record(C_LIGHTFV, light, pname, params, gl_light_values(pname)); return; }
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + MAX_LIGHTS)
        return;
    set_light_param(L.st.light[light - GL_LIGHT0], pname, params);
}

void es2_glLightf(GLenum light, GLenum pname, GLfloat param)
{
    if (L.compiling) { record(C_LIGHTF, light, pname, &param, 1); return; }
    if (gl_light_values(pname) != 1)
        return;  // a vector parameter cannot be set from one value
    es2_glLightfv(light, pname, &param);
}

void es2_glLightModeli(GLenum pname, GLint param)
{
    if (L.compiling) { record(C_LIGHT_MODELI, pname, (uint32_t)param); return; }
    // Compares as booleans, so 2 after 1 is no change.
    if (pname == GL_LIGHT_MODEL_TWO_SIDE && L.st.two_side != (param != 0)) {
        before_change();
        L.st.two_side = param != 0;
    }
}

void es2_glLightModelfv(GLenum pname, const GLfloat *params)
{
    if (L.compiling) {
        record(C_LIGHT_MODELFV, pname, 0, params, gl_light_model_values(pname));
        return;
    }
    // Only the ambient colour is in lighting_uniforms, so only it bumps lighting_serial;
    // two-sidedness is left to before_change and L.st.two_side.
    if (pname == GL_LIGHT_MODEL_AMBIENT && !same(L.st.model_ambient, params, 4)) {
        before_change();
        copy4(L.st.model_ambient, params);
        L.lighting_serial++;
    } else if (pname == GL_LIGHT_MODEL_TWO_SIDE) {
        // Passes 0 or 1 on, however the float was given.
        es2_glLightModeli(pname, params[0] != 0);
    }
}

void es2_glMaterialfv(GLenum face, GLenum pname, const GLfloat *params)
{
    if (L.compiling) { record(C_MATERIALFV, face, pname, params, gl_material_values(pname)); return; }
    end_quad_run();  // the driver ends its draw at every material call, even one that changes nothing
    // GL_FRONT_AND_BACK matches both tests and sets material[0] and material[1] in turn.
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        set_material_param(L.st.material[0], pname, params);
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        set_material_param(L.st.material[1], pname, params);
}

void es2_glMaterialf(GLenum face, GLenum pname, GLfloat param)
{
    if (L.compiling) { record(C_MATERIALF, face, pname, &param, 1); return; }
    // Only shininess is a single value; any other parameter is dropped here.
    if (pname == GL_SHININESS)
        es2_glMaterialfv(face, pname, &param);
}

}  // extern "C"
