// The ES 2.0 entry points the layer calls, as one list (looked up by name at es2_init),
// and the optional ones of instanced drawing (looked up when the context offers it).
#pragma once

#include <GLES2/gl2.h>

#define ES2_CALLS(X) \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) \
    X(glBufferData) X(glBufferSubData) X(glClear) X(glClearColor) X(glClearDepthf) \
    X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glCullFace) \
    X(glDeleteBuffers) X(glDeleteProgram) X(glDeleteShader) X(glDepthFunc) X(glDisable) \
    X(glDisableVertexAttribArray) X(glDrawElements) X(glEnable) \
    X(glEnableVertexAttribArray) X(glFrontFace) X(glGenBuffers) X(glGetIntegerv) \
    X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) \
    X(glGetString) X(glGetUniformLocation) X(glLinkProgram) X(glShaderSource) X(glUniform1f) \
    X(glUniform1fv) X(glUniform3fv) X(glUniform4fv) X(glUseProgram) X(glVertexAttribPointer) \
    X(glViewport)

// Instanced drawing (ANGLE_instanced_arrays, EXT_instanced_arrays, or ES 3.0), by the
// names of ES 3.0; the loader is asked for the extension's suffixed names.
typedef void (*es2_draw_instanced_fn)(GLenum mode, GLsizei count, GLenum type,
                                      const void *indices, GLsizei instances);
typedef void (*es2_attrib_divisor_fn)(GLuint index, GLuint divisor);
