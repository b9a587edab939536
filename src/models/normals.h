// Normals for the faces of an imported model whose corners name none.
#pragma once

#include "models/scene.h"

// Gives every face with a corner that names no normal (index -1) its own: Newell's
// normal of the face, unit length or zero for a degenerate one, stored after the
// scene's normals, equal ones once. The scene's normal array must have room for one
// more normal per face; `faces` is the number of faces. False when out of memory.
bool compute_missing_normals(scene *s, long faces);
