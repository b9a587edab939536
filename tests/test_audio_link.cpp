// The show's side of the audio thread: the callback renders only while nobody else holds
// the synthesizer, pause keeps the song where it is, mute lets it play on unheard, and
// when the callback stops coming the song goes on from the clock until it comes back.
#include <gtest/gtest.h>

#include "device_callback.h"
#include "shell/audio_link.h"
#include "test_synth_helpers.h"

TEST(AudioLink, HoldPauseAndTheStandInForAStuckDevice)
{
    ASSERT_EQ(parse_embedded_song(), 0);
    syna_seek(20 * 16 * 5292);  // in the tunnel: music in every buffer
    song_moved(0);
    audio_watch_start(0);

    const int at = counter;
    EXPECT_TRUE(device_hears_sound());
    EXPECT_EQ(counter, at + 1024);
    EXPECT_EQ(song_frame(), at + 1024);

    synth_hold();  // a seek or a new song: the callback keeps out
    EXPECT_FALSE(device_hears_sound());
    EXPECT_EQ(counter, at + 1024);
    synth_release();
    EXPECT_TRUE(device_hears_sound());
    audio_watch(100);  // saw the callback at 100 ms
    EXPECT_FALSE(audio_stalled());

    audio_watch(599);  // 499 ms without a callback: still waiting
    EXPECT_FALSE(audio_stalled());
    EXPECT_EQ(counter, at + 2048);
    audio_watch(700);  // 600 ms: the clock takes over from where the device stopped
    EXPECT_TRUE(audio_stalled());
    EXPECT_EQ(song_frame(), at + 2048 + 600 * 441 / 10);
    audio_watch(800);
    EXPECT_EQ(song_frame(), at + 2048 + 700 * 441 / 10);

    // The device asks again: its first callback plays on from where the clock brought the
    // song, before the main thread's next frame; that frame then ends the stand-in
    // without moving the song further.
    int back = counter;
    EXPECT_TRUE(device_hears_sound());
    EXPECT_EQ(counter, back + 1024);
    audio_watch(1500);
    EXPECT_FALSE(audio_stalled());
    EXPECT_EQ(counter, back + 1024);
    back = counter;
    EXPECT_TRUE(device_hears_sound());
    EXPECT_EQ(counter, back + 1024);

    audio_set_paused(1);  // paused: silence, the song stands, and no stand-in
    EXPECT_FALSE(device_hears_sound());
    audio_watch(5000);
    audio_watch(9000);
    EXPECT_FALSE(audio_stalled());
    EXPECT_EQ(counter, back + 1024);
    audio_set_paused(0);
    EXPECT_TRUE(device_hears_sound());
    EXPECT_EQ(counter, back + 2048);

    audio_set_muted(1);  // muted: silence, but the song plays on as if heard
    EXPECT_FALSE(device_hears_sound());
    EXPECT_EQ(counter, back + 3072);
    EXPECT_EQ(song_frame(), back + 3072);
    audio_set_muted(0);
    EXPECT_TRUE(device_hears_sound());
}
