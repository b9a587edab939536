#!/bin/bash
# tavio-capture: the sound in lockstep with the frames over the whole show, at a whole and
# a fractional number of audio frames per picture frame, and equal to tavio-song's render.
. "$(dirname "$0")/lib/common.bash"
cap="$TAVIO_BIN/tavio-capture"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Sound in lockstep over a whole show: after K frames exactly floor(K * 44100 / fps)
# audio frames, at a whole and at a fractional number of audio frames per video frame.
for fps in 60 24; do
    "$cap" --size 16x16 --fps $fps --wav "$dir/s$fps.wav" --stats "$dir/s$fps.csv" >/dev/null 2>&1 \
        || fail "whole-show capture at $fps fps"
    frames=$(( $(wc -l <"$dir/s$fps.csv") - 1 ))
    audio=$(( ($(stat -c %s "$dir/s$fps.wav") - 44) / 4 ))
    [ "$audio" -eq $(( frames * 44100 / fps )) ] || fail "$fps fps: $frames frames but $audio audio frames"
    last_beat=$(tail -1 "$dir/s$fps.csv" | cut -d, -f3)
    awk -v b="$last_beat" 'BEGIN { exit !(b >= 72.9 && b < 73.1) }' || fail "$fps fps: the capture ended at beat $last_beat"
    echo "ok: $fps fps, $frames frames, $audio audio frames"
done

# The sound of a whole-show capture is exactly what tavio-song renders over the same time.
"$TAVIO_BIN/tavio-song" -o "$dir/song.wav" >/dev/null 2>&1 || fail "tavio-song"
n=$(( $(stat -c %s "$dir/s60.wav") - 44 ))
cmp -s <(tail -c +45 "$dir/s60.wav" | head -c $n) <(tail -c +45 "$dir/song.wav" | head -c $n) \
    || fail "the capture's sound differs from tavio-song's render"
echo "ok: the capture's sound equals tavio-song's render"
