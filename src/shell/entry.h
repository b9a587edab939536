// The show's entry: opens audio and the window, prepares everything, runs the frame loop.
#pragma once

// Returns the process's exit status: 0 after the show, 1 on a failure to start.
int SDL_main(int argc, char **argv);

// Keeps the C library's heap from being handed back to the system and faulted in again
// at every draw of the software renderer (glibc's thresholds; nothing elsewhere): speed
// only, nothing drawn changes. The desktop's and the capture's start-up call it before
// the effects are prepared, and so do the drawing tests and the scene benchmark, which
// draw through the same renderer.
void keep_heap(void);
