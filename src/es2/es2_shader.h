// The layer's shaders: one vertex and fragment shader per combination of lighting state.
#pragma once

// A variant's key: lighting on, two-sided, and for light i the kind in bits 2i+2, 2i+3.
enum {
    ES2_KEY_LIT = 1,
    ES2_KEY_TWO_SIDE = 2,
    ES2_KEY_LIGHT_SHIFT = 2,
};
enum { ES2_LIGHT_OFF, ES2_LIGHT_DIRECTIONAL, ES2_LIGHT_POSITIONAL, ES2_LIGHT_SPOT };

enum { ES2_SHADER_TEXT = 12288 };  // bytes of room for either text

// Writes the GLSL ES 1.00 texts of the variant `key` into vs and fs.
void es2_shader_text(unsigned key, char *vs, char *fs);
