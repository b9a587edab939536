#!/bin/bash
# The page as a player in headless Chromium (web/tests/player.mjs): the controls bar on a
# desktop (shows and fades, its timeline's scene marks, keys, Tab, share's link), a phone's
# taps, ?kiosk, the preview tags and poster, and the service worker's offline copy.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"
timeout 300 node "$TAVIO_SRC/web/tests/player.mjs" "$TAVIO_SRC/build-web" ||
    fail "the player's tests failed"
