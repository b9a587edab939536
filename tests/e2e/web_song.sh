#!/bin/bash
# The page's songs in headless Chromium (web/tests/song.mjs): the song editor, a dropped
# file, Open song, ?song=URL and #song= links reaching the page's song hand-over, the
# mistakes explained, and the browser's song links against tavio-song's.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"
timeout 300 node "$TAVIO_SRC/web/tests/song.mjs" "$TAVIO_SRC/build-web" "$TAVIO_SRC" \
    "$TAVIO_BIN/tavio-song" || fail "the page's song tests failed"
