#!/bin/bash
# The page's songs in headless Chromium (web/tests/song.mjs): ?song=URL, a #song= link and
# a dropped file record as tavio-song renders them; mistakes said as tavio-song says them;
# the song editor, whose Ctrl+Enter is heard as the new song from the same beat; a slow
# song's far move shows its progress; Share's link carries the song; the browser's song
# links against tavio-song's.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"
timeout 400 node "$TAVIO_SRC/web/tests/song.mjs" "$TAVIO_SRC/build-web" "$TAVIO_SRC" \
    "$TAVIO_BIN/tavio-song" || fail "the page's song tests failed"
