// The layer's ES 2.0 entry points as linked into the program (for builds that link an
// ES 2.0 library or WebGL directly, and have no interposed OpenGL names).
#include "es2/es2.h"
#include "es2/es2_calls.h"

#include <GLES3/gl3.h>
#include <string.h>

extern "C" void *es2_linked_proc(const char *name)
{
#define ES2_ENTRY(f) if (strcmp(name, #f) == 0) return (void *)&::f;
    ES2_CALLS(ES2_ENTRY)
#undef ES2_ENTRY
    // Instanced drawing: ES 3.0's functions, which also serve WebGL 1's extension.
    static const char *const draw_names[] = {"glDrawElementsInstanced",
        "glDrawElementsInstancedANGLE", "glDrawElementsInstancedEXT"};
    static const char *const divisor_names[] = {"glVertexAttribDivisor",
        "glVertexAttribDivisorANGLE", "glVertexAttribDivisorEXT"};
    for (const char *n : draw_names)
        if (strcmp(name, n) == 0) return (void *)&::glDrawElementsInstanced;
    for (const char *n : divisor_names)
        if (strcmp(name, n) == 0) return (void *)&::glVertexAttribDivisor;
    return nullptr;
}
