// Included before every source of the show's library built for OpenGL ES 2.0 (-include):
// the OpenGL 1.x names the show calls become the layer's entry points.
#pragma once

#include "es2/es2.h"

#define glBegin es2_glBegin
#define glEnd es2_glEnd
#define glVertex3f es2_glVertex3f
#define glNormal3f es2_glNormal3f
#define glGenLists es2_glGenLists
#define glNewList es2_glNewList
#define glEndList es2_glEndList
#define glCallList es2_glCallList
#define glDeleteLists es2_glDeleteLists
#define glMatrixMode es2_glMatrixMode
#define glLoadIdentity es2_glLoadIdentity
#define glFrustum es2_glFrustum
#define glPushMatrix es2_glPushMatrix
#define glPopMatrix es2_glPopMatrix
#define glTranslatef es2_glTranslatef
#define glRotatef es2_glRotatef
#define glScalef es2_glScalef
#define glLightfv es2_glLightfv
#define glLightf es2_glLightf
#define glLightModeli es2_glLightModeli
#define glLightModelfv es2_glLightModelfv
#define glMaterialfv es2_glMaterialfv
#define glMaterialf es2_glMaterialf
#define glEnable es2_glEnable
#define glDisable es2_glDisable
#define glIsEnabled es2_glIsEnabled
#define glCullFace es2_glCullFace
#define glShadeModel es2_glShadeModel
#define glClear es2_glClear
#define glClearColor es2_glClearColor
#define glViewport es2_glViewport

// Every name of the layer's list is mapped above: one left out would reach the desktop's
// OpenGL, which a browser does not have.
#define ES2_MAPPED(result, name, params) \
    static_assert(&name == &es2_##name, #name " is not mapped onto the ES 2.0 layer");
ES2_GL_SUBSET(ES2_MAPPED)
#undef ES2_MAPPED
