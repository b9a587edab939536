// The show's entry: opens audio and the window, prepares everything, runs the frame loop.
#pragma once

// Returns the process's exit status: 0 after the show, 1 on a failure to start.
int SDL_main(int argc, char **argv);
