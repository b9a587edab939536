#!/bin/bash
# The web page in headless Chromium (web/tests/page.mjs): it loads without a console
# error and shows the start screen, starts on a click or a key, ends on Escape, and
# explains a bad link parameter or a browser without WebGL or Web Audio; the song
# position follows the clock and the keys; 5 s recorded in the page from a `from`
# position equal tavio-song's render byte for byte.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"
"$TAVIO_BIN/tavio-song" -o "$dir/song.wav" >/dev/null 2>&1 || fail "tavio-song cannot render the song"
timeout 300 node "$TAVIO_SRC/web/tests/page.mjs" "$TAVIO_SRC/build-web" "$dir/song.wav" ||
    fail "the page's tests failed"
