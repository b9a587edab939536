// The sound device's side of the show in tests: one call of its callback.
#pragma once

#include <vector>

#include "shell/audio_link.h"

// One callback of 1024 frames; whether it was handed any sound.
inline bool device_hears_sound(void)
{
    std::vector<unsigned char> buf(4096, 0x55);
    show_audio_callback(nullptr, buf.data(), (int)buf.size());
    for (unsigned char b : buf)
        if (b)
            return true;
    return false;
}
