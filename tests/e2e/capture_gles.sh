#!/bin/bash
# tavio-capture --gles: the show drawn through the OpenGL ES 2.0 layer matches the desktop
# OpenGL 1.x pictures pixel by pixel (at least 99.9% of the pixels of every frame within 2
# levels per channel), one frame a second over the whole show, so every scene window is
# compared many times; and a late --from with --gles writes the same frames as from 0.
. "$(dirname "$0")/lib/common.bash"
cap="$TAVIO_BIN/tavio-capture"
diff_tool="${PICTURE_DIFF:-$TAVIO_BIN/tests/picture_diff}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$cap" --help | grep -q -- '--gles' || fail "--help does not mention --gles"

opts="--size 160x120 --fps 1"
# shellcheck disable=SC2086
"$cap" $opts --png "$dir/gl" >/dev/null 2>"$dir/gl.log" || { cat "$dir/gl.log"; fail "OpenGL 1.x capture"; }
# shellcheck disable=SC2086
"$cap" --gles $opts --png "$dir/es" >/dev/null 2>"$dir/es.log" || { cat "$dir/es.log"; fail "--gles capture"; }
[ "$(ls "$dir/gl" | wc -l)" -ge 140 ] || fail "the OpenGL 1.x capture wrote too few frames"

"$diff_tool" "$dir/gl" "$dir/es" --levels 2 --share 99.9 || fail "frames of --gles differ from OpenGL 1.x"

# A late start through the layer: the frames before it are replayed by the layer without
# drawing, yet the frames written are those of a run from the start.
# shellcheck disable=SC2086
"$cap" --gles $opts --from 50 --to 53 --png "$dir/late" >/dev/null 2>&1 || fail "--gles --from 50"
n=0
for f in "$dir"/late/*.png; do
    [ -e "$f" ] || fail "--gles --from 50: no frame written"
    cmp -s "$f" "$dir/es/$(basename "$f")" || fail "--gles --from 50: frame $(basename "$f") differs from the run from 0"
    n=$((n + 1))
done
[ "$n" -ge 5 ] || fail "--gles --from 50: only $n frames"
echo "ok: --gles frames within the target; a late start equals the run from 0 ($n frames)"
