#!/bin/bash
# The page's stills in headless Chromium against tavio-capture's PNGs of the same frames
# (web/tests/frames.mjs): a frame in every scene window, at 320x240 and 30 frames per
# second, and one at 320x180 (between bars). Prints for each the share of pixels within 2
# and 8 levels and the mean difference; fails above a mean of 1 level or below 99% within
# 8. Also: the figures' dumps in the web build are the desktop's, byte for byte.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build_web_or_skip "$dir/build.log"

# A beat in each window: titles, parade, tunnel, faces, slogan, walkers, spiral, finale.
# A range of 0.02 beats (38 ms) holds one or two frames at 30 per second.
fps=30 size=320x240
for b in 4 14 26 40 52 60 67.5 72; do
    "$TAVIO_BIN/tavio-capture" --fps $fps --size $size --from $b \
        --to "$(awk -v b=$b 'BEGIN { print b + 0.02 }')" --png "$dir/ref" >/dev/null 2>&1 ||
        fail "tavio-capture --from $b failed"
done
frames=$(cd "$dir/ref" && ls | sed 's/\.png$//; s/^0*//')
[ "$(wc -w <<<"$frames")" -ge 8 ] || fail "tavio-capture wrote only frames $frames"
timeout 600 node "$TAVIO_SRC/web/tests/frames.mjs" "$TAVIO_SRC/build-web" "$dir/ref" $fps $size \
    $frames || fail "the page's stills differ from tavio-capture's frames"

# Another shape: the picture between bars, as the capture places it.
"$TAVIO_BIN/tavio-capture" --fps $fps --size 320x180 --from 14 --to 14.02 --png "$dir/wide" \
    >/dev/null 2>&1 || fail "tavio-capture --size 320x180 failed"
timeout 300 node "$TAVIO_SRC/web/tests/frames.mjs" "$TAVIO_SRC/build-web" "$dir/wide" $fps 320x180 \
    $(cd "$dir/wide" && ls | sed 's/\.png$//; s/^0*//') ||
    fail "the page's still at 320x180 differs from tavio-capture's"

# The figures embedded in the page come from the model import built for node: the same
# dumps as the desktop's tavio-model makes.
for figure in walker serf; do
    cmp "$TAVIO_SRC/build-web-obj/models/$figure.dump" "$TAVIO_BIN/models/$figure.dump" >&2 ||
        fail "the web build's $figure.dump differs from the desktop's"
done
