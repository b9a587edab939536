// A model framed to fit the picture, under the show's renderer and lights.
#include "models/picture.h"

#include <GL/gl.h>
#include <math.h>

#include "models/render.h"

static const float look_down = 15.0f;   // degrees above the model's front
static const float margin = 1.05f;      // room around the model's sphere
// The lens: 0.18 up at distance 1 (a half-angle of about 10 degrees, where the show's
// is 37). Framed to fit with it, the eye stands about 1.5 sphere radii above the
// model's centre, higher than any part's top, so the top of a box is seen; with the
// show's wide lens it would stand close and low, 0.45 radii up, below a cube's top.
static const float lens_top = 0.18f;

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

// Light 0 for a model without lights of its own: white, from far away at the upper
// right front, steep enough that a box's top, front and side come out in three
// shades; it stays with the viewer when the model turns. It adds no ambient light:
// with the scene's 0.2 alone, a material whose ambient colour is its full colour
// (Blender writes Ka 1 1 1) still shows its faces apart instead of a flat white.
static void key_light(void)
{
    static const GLfloat diffuse[] = {1, 1, 1, 1};
    static const GLfloat ambient[] = {0, 0, 0, 1};
    static const GLfloat specular[] = {1, 1, 1, 1};
    static const GLfloat direction[] = {3, 8, 5, 0};  // towards the light, in eye space
    for (int light = 0; light < 8; light++)
        glDisable(GL_LIGHT0 + light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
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
    float half = atanf(aspect < 1 ? lens_top * aspect : lens_top);  // the narrower half-angle
    float distance = margin * radius / sinf(half);
    float near_plane = distance - 1.5f * radius > distance / 1000 ? distance - 1.5f * radius
                                                                  : distance / 1000;
    float far_plane = distance + 1.5f * radius;

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float top = lens_top * near_plane;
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
        key_light();

    glPushMatrix();
    glTranslatef(0, 0, -distance);
    glRotatef(look_down, 1, 0, 0);
    glRotatef(turn, 0, 1, 0);
    glTranslatef(-centre[0], -centre[1], -centre[2]);
    render_scene(s);
    glPopMatrix();
    return 0;
}
