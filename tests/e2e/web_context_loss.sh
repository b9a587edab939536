#!/bin/bash
# The page survives a lost WebGL context (web/tests/context_loss.mjs in headless Chromium):
# the music plays on while it is lost, the tunnel is drawn again once it is back, and after
# 3 s without it the page offers a link that reopens the show at that moment.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"
timeout 300 node "$TAVIO_SRC/web/tests/context_loss.mjs" "$TAVIO_SRC/build-web" ||
    fail "the page does not survive a lost WebGL context"
