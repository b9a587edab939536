// The ES 2.0 entry points the layer calls, as one list (looked up by name at es2_init).
#pragma once

#include <GLES2/gl2.h>

#define ES2_CALLS(X) \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) \
    X(glBufferData) X(glBufferSubData) X(glClear) X(glClearColor) X(glClearDepthf) \
    X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glCullFace) \
    X(glDeleteBuffers) X(glDeleteProgram) X(glDeleteShader) X(glDepthFunc) X(glDisable) \
    X(glDisableVertexAttribArray) X(glDrawElements) X(glEnable) \
    X(glEnableVertexAttribArray) X(glFrontFace) X(glGenBuffers) X(glGetProgramInfoLog) \
    X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetUniformLocation) \
    X(glLinkProgram) X(glShaderSource) X(glUniform1fv) X(glUniform3fv) X(glUniform4fv) \
    X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttribPointer) X(glViewport)
