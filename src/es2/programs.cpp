// The ES 2.0 layer's shader variants: one program per combination of lighting state,
// compiled when first drawn with (the texts: shader.cpp).
#include "es2/es2_internal.h"

namespace es2 {

// The variant for the current state: lighting, two-sided, and every light's kind.
unsigned state_key(void)
{
    // With lighting off every other light setting is ignored, so all unlit states share key 0 and
    // one variant.
    if (!L.st.lighting)
        return 0;
    // Two bits per light follow the flag bits: light i's kind sits at bit ES2_KEY_LIGHT_SHIFT +
    // 2i, so light 1 being directional puts ES2_LIGHT_DIRECTIONAL at ES2_KEY_LIGHT_SHIFT + 2.
    unsigned key = ES2_KEY_LIT | (L.st.two_side ? ES2_KEY_TWO_SIDE : 0);
    for (int i = 0; i < MAX_LIGHTS; i++) {
        const light_state &l = L.st.light[i];
        unsigned kind = ES2_LIGHT_OFF;
        // A w of 0 in the light's position makes it directional; otherwise a cutoff of exactly 180
        // means no cone, so the light is positional, and any other cutoff makes it a spot.
        if (l.on)
            kind = l.position[3] == 0 ? ES2_LIGHT_DIRECTIONAL
                   : l.spot_cutoff == 180 ? ES2_LIGHT_POSITIONAL : ES2_LIGHT_SPOT;
        key |= kind << (2 * i + ES2_KEY_LIGHT_SHIFT);
    }
    return key;
}

// Compiles one stage from one NUL-terminated text. A failed compile is only reported, with the
// info log and the whole text. The handle is returned either way, so make_program goes on to
// attach and link it.
GLuint compile_shader(GLenum type, const char *source)
{
    GLuint s = es.glCreateShader(type);
    es.glShaderSource(s, 1, &source, nullptr);
    es.glCompileShader(s);
    GLint ok = 0;
    es.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        es.glGetShaderInfoLog(s, sizeof log, nullptr, log);
        fprintf(stderr, "es2: shader does not compile: %s\n%s\n", log, source);
    }
    return s;
}

program *make_program(unsigned key)
{
    // The cache is full: the oldest variant, at index 0, is deleted and the rest move down one
    // place. The array stays in order of creation, and any pointer into it now names the
    // next-newer entry.
    if (L.gpu.program_count == MAX_PROGRAMS) {
        es.glDeleteProgram(L.gpu.programs[0].id);
        memmove(&L.gpu.programs[0], &L.gpu.programs[1], sizeof(program) * (MAX_PROGRAMS - 1));
        L.gpu.program_count--;
    }
    // es2_warm_up clears warmed_up while it runs and sets it afterwards, so only compiles outside
    // warm-up are reported.
    if (L.warmed_up)
        fprintf(stderr, "es2: shader variant 0x%x compiled while drawing: it is not warmed up\n", key);
    // These buffers are shared between calls; each call overwrites both texts before compiling
    // them.
    static char vs[ES2_SHADER_TEXT], fs[ES2_SHADER_TEXT];
    es2_shader_text(key, L.palette_room, vs, fs);
    const GLuint v = compile_shader(GL_VERTEX_SHADER, vs);
    const GLuint f = compile_shader(GL_FRAGMENT_SHADER, fs);
    // Zeroing leaves lighting_serial at 0 and frustum_set false, so use_program and es2_warm_up
    // treat the new variant as having been sent no lighting uniforms and no frustum.
    program &p = L.gpu.programs[L.gpu.program_count++];
    memset(&p, 0, sizeof p);
    p.id = es.glCreateProgram();
    p.key = key;
    // Base and stride start at -1, not 0, so they differ from a first value of 0.
    p.base = p.stride = -1;
    es.glAttachShader(p.id, v);
    es.glAttachShader(p.id, f);
    // Attribute locations take effect only at link time, so they are bound before glLinkProgram.
    es.glBindAttribLocation(p.id, A_POS, "a_pos");
    es.glBindAttribLocation(p.id, A_NRM, "a_nrm");
    es.glBindAttribLocation(p.id, A_INST, "a_inst");
    es.glLinkProgram(p.id);
    // The shaders are only flagged for deletion here; GL keeps them while they are attached and
    // frees them with the program.
    es.glDeleteShader(v);
    es.glDeleteShader(f);
    GLint ok = 0;
    es.glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        es.glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        fprintf(stderr, "es2: shader does not link: %s\n", log);
    }
    // A uniform that the variant's text does not declare gets location -1; u_latt, u_spot and
    // u_spotexp are declared only when some light is positional or spot.
    p.pal = es.glGetUniformLocation(p.id, "u_pal");
    p.ubase = es.glGetUniformLocation(p.id, "u_base");
    p.ustride = es.glGetUniformLocation(p.id, "u_stride");
    p.ufrustum = es.glGetUniformLocation(p.id, "u_frustum");
    p.ambient = es.glGetUniformLocation(p.id, "u_ambient");
    p.lamb = es.glGetUniformLocation(p.id, "u_lamb");
    p.ldif = es.glGetUniformLocation(p.id, "u_ldif");
    p.lspe = es.glGetUniformLocation(p.id, "u_lspe");
    p.lpos = es.glGetUniformLocation(p.id, "u_lpos");
    p.lhalf = es.glGetUniformLocation(p.id, "u_lhalf");
    p.latt = es.glGetUniformLocation(p.id, "u_latt");
    p.spot = es.glGetUniformLocation(p.id, "u_spot");
    p.spotexp = es.glGetUniformLocation(p.id, "u_spotexp");
    return &p;
}

// Makes the variant `key` current, with the lights' uniforms as they are now.
void use_program(unsigned key)
{
    // Only a change of key searches the cache and switches program; otherwise only the lighting
    // check below runs.
    if (!L.gpu.active || L.gpu.active->key != key) {
        L.gpu.active = nullptr;
        for (int i = 0; i < L.gpu.program_count; i++)
            if (L.gpu.programs[i].key == key)
                L.gpu.active = &L.gpu.programs[i];
        if (!L.gpu.active)
            L.gpu.active = make_program(key);
        es.glUseProgram(L.gpu.active->id);
    }
    program &p = *L.gpu.active;
    // Each variant remembers the lighting_serial it last received. A change of lights is therefore
    // uploaded to each lit variant once, when it is next used. Unlit variants never read these
    // uniforms.
    if (p.lighting_serial != L.lighting_serial && (key & ES2_KEY_LIT)) {
        p.lighting_serial = L.lighting_serial;
        update_lighting_uniforms();
        es.glUniform4fv(p.ambient, 1, L.lu.ambient);
        es.glUniform3fv(p.lamb, MAX_LIGHTS, &L.lu.lamb[0][0]);
        es.glUniform3fv(p.ldif, MAX_LIGHTS, &L.lu.ldif[0][0]);
        es.glUniform3fv(p.lspe, MAX_LIGHTS, &L.lu.lspe[0][0]);
        es.glUniform4fv(p.lpos, MAX_LIGHTS, &L.lu.lpos[0][0]);
        es.glUniform3fv(p.lhalf, MAX_LIGHTS, &L.lu.lhalf[0][0]);
        // Skipped when the location is -1, that is, when the variant has no positional light.
        if (p.latt >= 0) es.glUniform3fv(p.latt, MAX_LIGHTS, &L.lu.latt[0][0]);
        if (p.spot >= 0) es.glUniform4fv(p.spot, MAX_LIGHTS, &L.lu.spot[0][0]);
        if (p.spotexp >= 0) es.glUniform1fv(p.spotexp, MAX_LIGHTS, L.lu.spotexp);
    }
}

}  // namespace es2

using namespace es2;

extern "C" {

// Copies at most room keys but returns the full count, so a result above room shows the list was
// cut short. With room 0, keys is not touched.
int es2_variants(unsigned *keys, int room)
{
    for (int i = 0; i < L.gpu.program_count && i < room; i++)
        keys[i] = L.gpu.programs[i].key;
    return L.gpu.program_count;
}

// Each variant draws one triangle across the middle of the picture, under a palette entry
// of the state in force, as the show's draws do (culled where the variant lights one
// side); the ES 2.0 state is then as before, and the picture cleared.
void es2_warm_up(const unsigned *keys, int count)
{
    before_change();
    L.warmed_up = false;
    // One palette entry with identity matrices for the projection-times-modelview, normal and
    // modelview parts, so the corners at ±0.5 land in the clip volume unchanged.
    float entry[1][ES2_PAL_VECTORS][4] = {};
    for (int c = 0; c < 4; c++) {
        entry[0][ES2_PAL_MVP + c][c] = 1;
        if (c < 3) {
            entry[0][ES2_PAL_NORMAL + c][c] = 1;
            entry[0][ES2_PAL_MODELVIEW + c][c] = 1;
        }
    }
    for (int side = 0; side < 2; side++) {
        const material_state &m = L.st.material[side];
        // Front and back materials come from the current state: the same four vectors (ambient,
        // diffuse, specular, emission) for each side.
        float(*q)[4] = &entry[0][side ? ES2_PAL_BACK : ES2_PAL_FRONT];
        copy4(q[0], m.ambient);
        copy4(q[1], m.diffuse);
        copy4(q[2], m.specular);
        copy4(q[3], m.emission);
    }
    const vertex corners[3] = {{{-0.5f, -0.5f, 0}, 0, {0, 0, 1}},
                               {{0.5f, -0.5f, 0}, 0, {0, 0, 1}},
                               {{0, 0.5f, 0}, 0, {0, 0, 1}}};
    const uint16_t indices[3] = {0, 1, 2};
    bind_geometry(L.gpu.stream_vbo, L.gpu.stream_ibo, 0);
    es.glEnable(GL_DEPTH_TEST);
    for (int k = 0; k < count; k++) {
        // The stream buffers are shared with other draws; when three more vertices or indices do
        // not fit, orphan_stream provides fresh space.
        if (L.gpu.stream_vertices_used + 3 > STREAM_VERTICES || L.gpu.stream_indices_used + 3 > STREAM_INDICES)
            orphan_stream();
        use_program(keys[k]);
        program &p = *L.gpu.active;
        set_gl_cull(keys[k] & ES2_KEY_ONE_SIDE);
        upload_palette(p, entry, 1);
        // Variants with ES2_KEY_EYE rebuild eye coordinates from u_frustum; {1, 0, 1, 0} gives
        // 1/P00 = 1, P02 = 0, 1/P11 = 1, P12 = 0. It is sent once per variant.
        if ((keys[k] & ES2_KEY_EYE) && !p.frustum_set) {
            const float identity_frustum[4] = {1, 0, 1, 0};
            copy4(p.frustum, identity_frustum);
            p.frustum_set = true;
            es.glUniform4fv(p.ufrustum, 1, p.frustum);
        }
        set_uniform(p.ubase, p.base, 0);
        set_uniform(p.ustride, p.stride, 0);
        es.glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(L.gpu.stream_vertices_used * sizeof(vertex)),
                           sizeof corners, corners);
        uint16_t at[3];
        // The indices point into the shared vertex buffer, so they are offset by the vertices
        // already in it: with 40 used, this triangle's indices are 40, 41, 42.
        for (int j = 0; j < 3; j++)
            at[j] = (uint16_t)(indices[j] + L.gpu.stream_vertices_used);
        es.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)(L.gpu.stream_indices_used * sizeof(uint16_t)),
                           sizeof at, at);
        es.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT,
                          (const void *)(L.gpu.stream_indices_used * sizeof(uint16_t)));
        L.gpu.stream_vertices_used += 3;
        L.gpu.stream_indices_used += 3;
    }
    // Depth test was forced on for the warm-up draws; it stays on only if the layer's state has it
    // on.
    if (!L.st.depth_test)
        es.glDisable(GL_DEPTH_TEST);
    // Clears away the warm-up triangles.
    es.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    L.warmed_up = true;
}

}  // extern "C"
