// Moves the song to any frame, with exactly the state a straight run from its start has there.
#include <string.h>

#include "synth/tables.h"

// The song is rendered silently from its start with the mixer's own arithmetic:
// every voice, echo ring, filter, volume, slide and note count is then what a
// run that played all those frames has, so the music goes on as it would have.
void syna_seek(int frame)
{
    syna_seek_reset();
    syna_play_silently(frame);
}

void syna_seek_reset(void)
{
    reset_playback();
    for (int j = 0; j < SYNA_TRACKS; j++)
        if (song.echo[j] && song.ekolen > 0)
            memset(song.echo[j], 0, (size_t)song.ekolen * sizeof(float));
}

void syna_play_silently(int frame)
{
    static short scratch[2 * 4096];  // rendered and thrown away
    while (counter < frame) {
        int n = frame - counter;
        syna_play(scratch, n < 4096 ? n : 4096);
    }
}
