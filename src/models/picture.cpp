// A model framed to fit the picture, under the show's renderer and lights.
#include "models/picture.h"

#include <GL/gl.h>
#include <math.h>

#include "models/render.h"

static const float show_top = 0.75f;    // the show's frustum: 0.75 up at distance 1
static const float look_down = 15.0f;   // degrees above the model's front
static const float margin = 1.05f;      // room around the model's sphere

// The box around the faces of the parts, where a part with angle 0 stands.
static bool part_bounds(const scene *s, float *lo, float *hi)
{
    bool any = false;
    for (const object *o = s->objects; o; o = o->next) {
        if (o->type != OBJECT_PART)
            continue;
        for (const group *g = o->groups; g; g = g->next)
            for (const face *f = g->faces; f; f = f->next)
                for (int k = 0; k < f->n; k++) {
                    const float *v = s->verts + 3 * f->vi[k];
                    for (int c = 0; c < 3; c++) {
                        lo[c] = any && lo[c] < v[c] ? lo[c] : v[c];
                        hi[c] = any && hi[c] > v[c] ? hi[c] : v[c];
                    }
                    any = true;
                }
    }
    return any;
}

// Light 0 as the serf's light: white, a third ambient, from the upper right
// front of the model; it stays with the viewer when the model turns.
static void serf_like_light(float distance, float radius)
{
    static const GLfloat diffuse[] = {1, 1, 1, 1};
    static const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1};
    static const GLfloat specular[] = {1, 1, 1, 1};
    // The serf's light stands at (2, 6, 10) from a figure about 5 units across.
    float k = radius / 5;
    const GLfloat position[] = {2 * k, 6 * k, 10 * k - distance, 1};
    for (int light = 0; light < 8; light++)
        glDisable(GL_LIGHT0 + light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
    glEnable(GL_LIGHT0);
}

int draw_model_picture(scene *s, int width, int height, float turn)
{
    float lo[3], hi[3];
    if (!part_bounds(s, lo, hi))
        return -1;
    float centre[3], radius = 0;
    for (int c = 0; c < 3; c++) {
        centre[c] = (lo[c] + hi[c]) / 2;
        radius += (hi[c] - lo[c]) * (hi[c] - lo[c]) / 4;
    }
    radius = radius > 0 ? sqrtf(radius) : 1;

    float aspect = (float)width / (float)height;
    float half = atanf(aspect < 1 ? show_top * aspect : show_top);  // the narrower half-angle
    float distance = margin * radius / sinf(half);
    float near_plane = distance - 1.5f * radius > distance / 1000 ? distance - 1.5f * radius
                                                                  : distance / 1000;
    float far_plane = distance + 1.5f * radius;

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float top = show_top * near_plane;
    glFrustum(-top * aspect, top * aspect, -top, top, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The show's drawing state: both sides lit, back faces culled; the rest as a
    // fresh context has it, whatever was drawn before in this one.
    static const GLfloat scene_ambient[] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene_ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    if (!s->has_lights)
        serf_like_light(distance, radius);

    glPushMatrix();
    glTranslatef(0, 0, -distance);
    glRotatef(look_down, 1, 0, 0);
    glRotatef(turn, 0, 1, 0);
    glTranslatef(-centre[0], -centre[1], -centre[2]);
    render_scene(s);
    glPopMatrix();
    return 0;
}
