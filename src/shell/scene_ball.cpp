// Brick ball window, beats 0 to 19: flashes with the snare, then frames the serf parade.
// The timeline picks one of the two with the same reading of the song position as the clock.
#include <GL/gl.h>

#include "effects/effects.h"
#include "shell/scenes.h"
#include "shell/sync.h"

// Shown only while a track-4 pulse runs; its tumbling follows the clock.
void scene_ball_flash(float t)
{
    glPushMatrix();
    if (musasynk(4, t) != 0)
        ball1(t);
    glPopMatrix();
}

// Around the serf parade the ball always tumbles, jerking back by up to 0.4 with every
// note of track 3; this call is the one that sees the note.
void scene_ball_tumble(float t2)
{
    glPushMatrix();
    ball1(t2 - 0.4f * musasynk(3, t2));
    glPopMatrix();
}
