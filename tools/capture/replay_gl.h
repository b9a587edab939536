// Playing frames nobody sees: the show's OpenGL commands with the drawing taken out.
#pragma once

// While on, the OpenGL commands of the show made in this program set their state as
// usual (lights, materials, enables, matrices, the current normal), but nothing is
// drawn or cleared: vertices and clears are dropped, and a display list runs as its
// state commands only. Lists are always compiled in full, whatever the setting.
void replay_gl_set(bool on);

// From now on every OpenGL command of the show goes to the OpenGL ES 2.0 layer (es2/es2.h)
// instead of the driver; call once, after es2_init, before the show draws.
void replay_gl_use_es2(void);
