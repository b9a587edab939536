#!/bin/bash
# tavio-capture's picture shapes and video quality: letterbox, --stretch and --crf.
. "$(dirname "$0")/lib/common.bash"
cap="$TAVIO_BIN/tavio-capture"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
command -v ffmpeg >/dev/null || { echo "skip: no ffmpeg"; exit 0; }

# Any other shape than 4:3 gets the 4:3 picture centred between black bars, the same
# picture as a capture at the 4:3 size; --stretch fills the whole frame instead.

# crop W H X Y FILE: the pixels of a rectangle of a PNG as raw RGB
crop() { ffmpeg -nostdin -v error -i "$5" -vf "crop=$1:$2:$3:$4" -f rawvideo -pix_fmt rgb24 -; }
shot() { "$cap" --from 2.3 --to 2.32 --png "$dir/$1" "${@:2}" >/dev/null 2>&1 || fail "capture $*"; }
shot plain --size 64x48
shot wide --size 96x48
shot tall --size 64x64
shot stretched --size 96x48 --stretch
f=$(ls "$dir/plain" | head -1)
[ -n "$f" ] || fail "no frame at beat 2.3"
while IFS='|' read -r name picture bar1 bar2; do
    # shellcheck disable=SC2086
    cmp -s <(crop 64 48 0 0 "$dir/plain/$f") <(crop $picture "$dir/$name/$f") \
        || fail "$name: the picture inside the bars differs from the 4:3 capture"
    for bar in "$bar1" "$bar2"; do
        # shellcheck disable=SC2086
        set -- $bar
        cmp -s <(crop "$@" "$dir/$name/$f") <(head -c $(( $1 * $2 * 3 )) /dev/zero) \
            || fail "$name: the bar at $bar is not black"
    done
done <<SHAPES
wide|64 48 16 0|16 48 0 0|16 48 80 0
tall|64 48 0 8|64 8 0 0|64 8 0 56
SHAPES
cmp -s <(crop 64 48 16 0 "$dir/stretched/$f") <(crop 64 48 0 0 "$dir/plain/$f") \
    && fail "--stretch drew the same picture as the letterbox"
crop 16 48 0 0 "$dir/stretched/$f" | cmp -s - <(head -c $(( 16 * 48 * 3 )) /dev/zero) \
    && fail "--stretch left a black bar"
echo "ok: letterbox and --stretch"

# --crf sets the video's quality: the best takes more bytes than the worst.
"$cap" --size 64x48 --from 2.3 --to 2.5 --crf 0 --video "$dir/best.mp4" >/dev/null 2>&1 || fail "--crf 0"
"$cap" --size 64x48 --from 2.3 --to 2.5 --crf 51 --video "$dir/worst.mp4" >/dev/null 2>&1 || fail "--crf 51"
[ "$(stat -c %s "$dir/best.mp4")" -gt "$(stat -c %s "$dir/worst.mp4")" ] || fail "--crf changes nothing"
echo "ok: --crf"
