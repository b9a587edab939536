#!/bin/bash
# tavio-capture: option errors, determinism, the range rule, the contact sheet and the video.
# (Sound in lockstep over the whole show: capture_lockstep.slow.sh.)
. "$(dirname "$0")/lib/common.bash"
cap="$TAVIO_BIN/tavio-capture"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Bad options print the mistake, the usage line and "see tavio-capture --help" (three
# lines) and exit 2; outputs that cannot be written exit 1.
while IFS='|' read -r want args; do
    # shellcheck disable=SC2086
    "$cap" $args >"$dir/out" 2>&1
    got=$?
    [ "$got" -eq "$want" ] || { cat "$dir/out"; fail "'$args': exit $got, expected $want"; }
    [ "$want" -ne 2 ] || { [ "$(wc -l <"$dir/out")" -eq 3 ] && grep -q "^usage: tavio-capture" "$dir/out" \
        && [ "$(tail -1 "$dir/out")" = "see tavio-capture --help" ]; } || fail "'$args': not the short usage error: $(cat "$dir/out")"
done <<CASES
2|--fps 0
2|--fps sixty
2|--size 1024
2|--size 8x8
2|--from -1
2|--from 73
2|--from 2 --to 1
2|--supersample 9
2|--crf 52
2|--crf -1
2|--crf best
2|--size 65x48 --video $dir/odd.mp4
2|--bogus
2|--png
2|stray
2|--fps=0
2|--size=64x48 stray
2|--stretch=1
2|--help=1
2|-x
0|--size=16x16 --to=0.1 --stretch
0|--size 16x16 --to 0.1 --song=$TAVIO_SRC/data/piisi.txt
1|--wav /nonexistent/dir/x.wav --to 0.1
1|--sheet $dir --to 0.1
CASES
[ ! -e "$dir/x.wav" ] || fail "a failed run left a file behind"
"$cap" --help | grep -q "^usage: tavio-capture" || fail "--help"
# Refused at once, naming what would do.
"$cap" --from 73 2>&1 | grep -q "from 0 to below 73" || fail "--from 73 does not name the range"
"$cap" --size 65x49 --video "$dir/odd.mp4" 2>&1 | grep -q "nearest even size is 64x48" \
    || fail "an odd video size does not name the nearest even one"

# Two captures of the same range are byte-identical, and a frame comes out the same
# whether the capture started at the show's start or later.
"$cap" --size 64x48 --from 0 --to 2.6 --png "$dir/a" --wav "$dir/a.wav" >/dev/null 2>&1 || fail "capture a"
"$cap" --size 64x48 --from 2 --to 2.6 --png "$dir/b" --wav "$dir/b.wav" >/dev/null 2>&1 || fail "capture b"
"$cap" --size 64x48 --from 2 --to 2.6 --png "$dir/c" --wav "$dir/c.wav" >/dev/null 2>&1 || fail "capture c"
n=$(ls "$dir/b" | wc -l)
[ "$n" -gt 30 ] || fail "range 2 to 2.6 gave $n frames"
for f in "$dir"/b/*.png; do
    name=$(basename "$f")
    cmp -s "$f" "$dir/c/$name" || fail "$name differs between two identical captures"
    cmp -s "$f" "$dir/a/$name" || fail "$name differs between captures started at 0 and at 2"
done
cmp -s "$dir/b.wav" "$dir/c.wav" || fail "the WAVs of two identical captures differ"
first=$(ls "$dir/b" | head -1)
[ "$first" = "000231.png" ] || fail "the first frame of beat 2 at 60 fps is $first, expected 000231.png"
echo "ok: determinism and the range rule"

# The contact sheet draws only its cells and plays the frames between them for their
# state: its cells equal those of a capture that draws every frame (here beats 18 to 21,
# across the tunnel's start, which takes the light the text before it leaves).
"$cap" --size 64x48 --from 18 --to 22 --sheet "$dir/cells.png" >"$dir/cells.out" 2>/dev/null \
    || fail "sheet capture"
# Five cells: the last frame before beat 22 renders the sound into beat 22 and shows it.
grep -q "^drew 5 frames and replayed [0-9]* between them" "$dir/cells.out" \
    || fail "the sheet's summary: $(head -2 "$dir/cells.out")"
"$cap" --size 64x48 --from 18 --to 22 --sheet "$dir/full.png" --png "$dir/full" >"$dir/full.out" 2>/dev/null \
    || fail "sheet capture with every frame"
grep -q "^wrote [0-9]* frames in" "$dir/full.out" || fail "the PNG capture's summary: $(head -2 "$dir/full.out")"
cmp -s "$dir/cells.png" "$dir/full.png" || fail "the sheet's cells differ from the frames of a full capture"
"$cap" --size 16x16 --to 0.2 2>/dev/null | grep -q "^drew [0-9]* frames in" || fail "a run without outputs does not say 'drew'"
echo "ok: the contact sheet"

# A video with its sound, made only when complete.
if command -v ffmpeg >/dev/null; then
    "$cap" --size 64x48 --to 0.5 --video "$dir/v.mp4" >/dev/null 2>&1 || fail "video capture"
    streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$dir/v.mp4" | sort | tr '\n' ' ')
    [ "$streams" = "aac h264 " ] || fail "the video holds '$streams'"
    ls "$dir" | grep -q part && fail "temporary files left behind"
    echo "ok: video"
fi

