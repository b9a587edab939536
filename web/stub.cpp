// The page's program until the show's frame step is connected: on the page's request
// it prepares the synthesizer (its tables and every instrument of the built-in song).
#include <emscripten.h>

#include "synth/synth.h"

extern "C" EMSCRIPTEN_KEEPALIVE int tavio_web_prepare(void)
{
    syna_init(44100);
    if (syna_get((char *)piisi) < 0) {
        syna_report_error("embedded song");
        return -1;
    }
    return 0;
}

int main(void)
{
    return 0;
}
