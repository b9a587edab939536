#!/bin/bash
# What a listener hears from the page in headless Chromium (web/tests/listener.mjs): the
# samples sent to the output, kept by a tap, are tavio-song's render block for block while
# frames take 100 and 250 ms, from the faces and the spiral, after a Right, after a Left
# to a scene start the worker kept in the background, after a pause, muted and unmuted;
# the positions drawn follow the sound heard; without AudioWorklet a script
# processor plays the song; a song text given to loadSong records as tavio-song renders it.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"
small=$TAVIO_SRC/tests/fuzz/seeds/song/short-instruments.txt
"$TAVIO_BIN/tavio-song" -o "$dir/song.wav" >/dev/null 2>&1 || fail "tavio-song cannot render the song"
"$TAVIO_BIN/tavio-song" "$small" -o "$dir/small.wav" >/dev/null 2>&1 ||
    fail "tavio-song cannot render $small"
timeout 400 node "$TAVIO_SRC/web/tests/listener.mjs" "$TAVIO_SRC/build-web" "$dir/song.wav" \
    "$small" "$dir/small.wav" || fail "the page's sound is not the song"
