// How many values the OpenGL 1.x calls that take a parameter vector read, by parameter
// name, as OpenGL 1.x defines them. Whoever records such a call keeps that many: the ES 2.0
// layer's display lists and the capture's list shadows.
#pragma once

#include <GL/gl.h>

// glLightfv: the colours and the position 4, the spot direction 3, the rest 1.
inline int gl_light_values(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;
    }
}

// glMaterialfv: the colours 4, the colour indexes 3, the shininess 1.
inline int gl_material_values(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_COLOR_INDEXES: return 3;
    default: return 1;
    }
}

// glLightModelfv: the scene's ambient colour 4, the rest 1.
inline int gl_light_model_values(GLenum pname)
{
    return pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1;
}
