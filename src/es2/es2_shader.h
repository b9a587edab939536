// The layer's shaders: one vertex and fragment shader per combination of lighting state.
#pragma once

// A variant's key: lighting on, two-sided, and for light i the kind in bits 2i+2, 2i+3;
// then whether the fragment stage culls (for draws whose segments cull unlike each other):
// back faces, front faces, or both; then whether every segment of the draw has the same
// matrices, or the same material colours. What all segments share is read from palette
// entry 0 at a fixed place: looking an entry up per vertex is what makes software
// renderers slow, so a draw indexes only what differs in it. Last, for a two-sided draw that
// ES 2.0 culls: each vertex lights only the side its triangles show (ES2_KEY_ONE_SIDE),
// the front unless it is turned round, or the other way round where front faces are
// culled (ES2_KEY_SHOWS_BACK). Every triangle drawn then faces the viewer, so a vertex is
// only ever seen from one side: half the lighting of both sides, and the same colours.
// ES2_KEY_EYE: a draw whose segments' matrices are indexed, every modelview a rotation and
// translation (no scale, no shear: its normal matrix is its upper 3x3) under one frustum
// projection, reads only projection * modelview per vertex, and works the modelview out of
// it (u_frustum) for the eye-space position and the normal.
enum {
    ES2_KEY_LIT = 1,
    ES2_KEY_TWO_SIDE = 2,
    ES2_KEY_LIGHT_SHIFT = 2,
    ES2_KEY_CULL_BACK = 1u << 18,
    ES2_KEY_CULL_FRONT = 1u << 19,
    ES2_KEY_ONE_MATRIX = 1u << 20,
    ES2_KEY_ONE_MATERIAL = 1u << 21,
    ES2_KEY_ONE_SIDE = 1u << 22,
    ES2_KEY_SHOWS_BACK = 1u << 23,
    ES2_KEY_EYE = 1u << 24,
    // The shininess of every material in the draw, where it is the same whole number
    // 1..127 throughout: x^shininess is then multiplied out in the shader text, exact to a
    // few rounding steps, in place of pow (exp2 and log2, which software renderers
    // approximate at length). 0: pow, with the shininess read per segment.
    ES2_KEY_SHINE_SHIFT = 25,
    ES2_KEY_SHINE_MAX = 127,
};
enum { ES2_LIGHT_OFF, ES2_LIGHT_DIRECTIONAL, ES2_LIGHT_POSITIONAL, ES2_LIGHT_SPOT };

enum { ES2_SHADER_TEXT = 16384 };  // bytes of room for either text

// One segment's entry in the palette, in vec4s: what a draw of many segments takes per
// segment (the modelview and material colours it was drawn under, and its culling).
enum {
    ES2_PAL_MVP = 0,       // 4 columns of projection * modelview
    ES2_PAL_NORMAL = 4,    // 3 columns of the normal matrix (xyz); w of the first: 1 culled
    ES2_PAL_MODELVIEW = 7, // the first 3 rows of the modelview
    ES2_PAL_FRONT = 10,    // front material: ambient (w: shininess), diffuse, specular, emission
    ES2_PAL_BACK = 14,     // back material, likewise
    ES2_PAL_VECTORS = 18,
};

// The palette as a draw uploads it (u_pal): only the parts of an entry that its variant
// reads. First the parts every segment shares, once (entry 0's), then per entry the parts
// that differ from segment to segment. Most draws so send a quarter of an entry or less.
enum {
    ES2_PART_MVP,        // ES2_PAL_MVP's 4 vectors
    ES2_PART_NORMAL,     // ES2_PAL_NORMAL's 3, with the culling flag
    ES2_PART_MODELVIEW,  // ES2_PAL_MODELVIEW's 3
    ES2_PART_COLOURS,    // ES2_PAL_FRONT's 4, and ES2_PAL_BACK's 4 where lit two-sided
    ES2_PARTS,
};
struct es2_part {
    int first;     // its first vector in a palette entry, 0..ES2_PAL_VECTORS - 1
    int vectors;   // vectors the variant reads; 0: none
    bool indexed;  // one per segment, else entry 0's, which every segment shares
    int at;        // where it lies: indexed, in an entry's share; else from u_pal's start
};
struct es2_layout {
    es2_part part[ES2_PARTS];
    int shared;  // vectors of the shared parts, at u_pal's start
    int stride;  // vectors per entry after them (0: the variant indexes nothing)
};
es2_layout es2_palette_layout(unsigned key);

// Writes the GLSL ES 1.00 texts of the variant `key` into vs and fs, for a palette of
// `slots` entries (at least 1; a variant that indexes nothing declares one).
void es2_shader_text(unsigned key, int slots, char *vs, char *fs);
