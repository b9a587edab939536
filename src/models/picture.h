// One model drawn on its own and framed to fit: the pictures the model tool writes.
#pragma once

#include "models/scene.h"

enum { PICTURE_MAX_SIDE = 8192 };  // widest and tallest picture, in pixels

// Clears the viewport (0, 0, width, height) to black and draws the scene as the
// show does: its own lights when it has light objects, else one white light from
// the upper right front, with no ambient light of its own; lighting, depth test and
// back-face culling on. The camera looks from the front (+z) and 15 degrees above,
// through a narrow lens (about 10 degrees up from its axis), and is placed so that
// the sphere around every drawn face fits the picture, which puts it above the top
// of every part; the model turns by `turn` degrees about the vertical through that
// sphere's centre.
// Returns 0, or -1 (drawing nothing) when the scene has no face to draw.
int draw_model_picture(scene *s, int width, int height, float turn);
