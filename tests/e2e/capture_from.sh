#!/bin/bash
# tavio-capture --from: the frames before the range are replayed without drawing, yet every
# frame written equals the same frame of a capture from the show's start, and a video's
# sound starts exactly at its first frame.
. "$(dirname "$0")/lib/common.bash"
cap="$TAVIO_BIN/tavio-capture"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The reference: the whole show from its start, small and at 10 frames a second.
opts="--size 32x24 --fps 10"
# shellcheck disable=SC2086
"$cap" $opts --png "$dir/ref" --wav "$dir/ref.wav" >/dev/null 2>&1 || fail "reference capture"

# Later starts at the first frame of every scene window and inside each: where a clock
# was re-stamped by the window before, where the faces' marks carry from one face to the
# next, and where text is lit by a light that an earlier frame left.
while IFS='|' read -r from to what; do
    rm -rf "$dir/part"
    # shellcheck disable=SC2086
    "$cap" $opts --from "$from" --to "$to" --png "$dir/part" >/dev/null 2>&1 \
        || fail "capture from $from ($what)"
    n=0
    for f in "$dir"/part/*.png; do
        [ -e "$f" ] || fail "from $from ($what): no frame written"
        cmp -s "$f" "$dir/ref/$(basename "$f")" \
            || fail "from $from ($what): frame $(basename "$f") differs from the capture from 0"
        n=$((n + 1))
    done
    [ "$n" -ge 3 ] || fail "from $from ($what): only $n frames"
done <<CASES
2|2.4|titles, the first card
5.3|5.7|titles, a later card
8|8.4|serf parade begins
14.3|14.7|serf parade
20|20.4|tunnel begins
27.1|27.5|tunnel
32|32.4|faces begin
36|36.4|the first face comes apart
40|40.4|the second face
42.5|42.9|the second face assembled
48|48.4|slogan begins, its words lit by the last frame's light
52.2|52.6|slogan
56|56.4|walkers begin
60.7|61.1|walkers
64|64.4|spiral begins
67.4|67.8|spiral with a greeting
71|71.4|spiral and finale
72|72.4|finale alone
72.6|73|the show's end
CASES
echo "ok: later starts equal the capture from 0 in every scene window"

# A clip from beat 40 has the sound from beat 40's frame on: its WAV is the reference's
# sound from that frame, and the video's sound lines up with it sample for sample.
command -v ffmpeg >/dev/null || { echo "skip: no ffmpeg for the video"; exit 0; }
# shellcheck disable=SC2086
"$cap" $opts --from 40 --to 42 --video "$dir/clip.mp4" --wav "$dir/clip.wav" --png "$dir/clip" \
    >/dev/null 2>&1 || fail "clip from beat 40"
first=$(basename "$(ls "$dir/clip" | head -1)" .png)
frames=$(ls "$dir/clip" | wc -l)
skip=$(( 10#$first * 44100 / 10 * 4 ))
bytes=$(( $(stat -c %s "$dir/clip.wav") - 44 ))
cmp -s <(tail -c +45 "$dir/clip.wav") <(tail -c +$((45 + skip)) "$dir/ref.wav" | head -c $bytes) \
    || fail "the clip's sound is not the show's sound from frame $first"

starts=$(ffprobe -v error -show_entries stream=codec_name,start_time -of csv=p=0 "$dir/clip.mp4" | sort | tr '\n' ' ')
[ "$starts" = "aac,0.000000 h264,0.000000 " ] || fail "the clip's streams start at '$starts'"
count=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$dir/clip.mp4")
[ "$count" -eq "$frames" ] || fail "the clip has $count video frames, $frames were written"

# The decoded sound against the WAV, left channel, over the clip's middle: the
# difference must be smallest at no shift at all (AAC is lossy, so it is never zero).
ffmpeg -v error -i "$dir/clip.mp4" -map 0:a -f s16le -ac 2 -ar 44100 "$dir/decoded.raw"
tail -c +45 "$dir/clip.wav" >"$dir/clip.raw"
best=$(paste <(od -An -v -t d2 -w4 "$dir/decoded.raw") <(od -An -v -t d2 -w4 "$dir/clip.raw") | awk '
    { a[NR] = $1; b[NR] = $3 }
    END {
        split("0 1 -1 64 -64 735 -735 1024 -1024 2048 -2048", lags, " ")
        for (k in lags) {
            lag = lags[k]; e = 0
            for (i = 10000; i < 30000; i += 3) { d = a[i + lag] - b[i]; e += d < 0 ? -d : d }
            if (best == "" || e < best_e) { best = lag; best_e = e }
        }
        print best
    }')
[ "$best" = "0" ] || fail "the video's sound is shifted by $best samples against its frames"
echo "ok: a clip from beat 40 has its sound from its first frame on"
