#!/bin/bash
# What the rehearsal options play, through SDL's disk audio driver: --from gives the
# sound of tavio-song's render from the same frame on, --to ends the show, --loop goes
# back to --from, --song plays a song file (and refuses one that cannot be played), R
# reads the file again: an edit that cannot be played keeps the old song, a good one
# plays at once, each says so with where the show is; and M mutes while the song goes on.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
dir=$(mktemp -d)
trap 'rm -rf "$dir"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/show.raw" SDL_DISKAUDIODELAY=0

# render SONG-OR-EMPTY OUT.raw: tavio-song's render as raw big-endian frames.
render() {
    "$TAVIO_BIN/tavio-song" $1 -o "$dir/render.wav" 2>"$dir/song.log" ||
        { cat "$dir/song.log"; fail "tavio-song failed"; }
    tail -c +45 "$dir/render.wav" | dd conv=swab status=none >"$2"
}
first_sound() {
    local at
    at=$(cmp "$1" /dev/zero 2>/dev/null | sed -n 's/.*differ: byte \([0-9]*\).*/\1/p')
    [ -n "$at" ] || fail "$1 is all silence"
    echo $((at - 1))
}
# expect_sound_from RENDER.raw FRAME: after the silent buffers of its start-up, the show
# played the render from FRAME on, for as long as both go.
expect_sound_from() {
    tail -c +$(($2 * 4 + 1)) "$1" >"$dir/expected.raw"
    local lead=$(( $(first_sound "$dir/show.raw") - $(first_sound "$dir/expected.raw") ))
    [ "$lead" -ge 0 ] && [ $((lead % 4096)) -eq 0 ] || fail "the sound starts at byte $lead, not after whole silent buffers"
    local n=$(( $(stat -c %s "$dir/show.raw") - lead ))
    local m=$(stat -c %s "$dir/expected.raw")
    [ "$m" -lt "$n" ] && n=$m
    # While the device closes, SDL may write one last buffer of silence after the final
    # callback: the show ended mid-song, so leave its last two buffers out.
    n=$((n - 8192))
    [ "$n" -ge 300000 ] || fail "only $n bytes to compare"
    cmp -n "$n" "$dir/expected.raw" <(tail -c +$((lead + 1)) "$dir/show.raw") ||
        fail "the sound from frame $2 differs from tavio-song's render"
}
frame_of() {  # BEAT FRAMES-PER-ROW: the frame --from starts at
    awk -v b="$1" -v r="$2" 'BEGIN { printf "%d", int(b * 16 * r) }'
}

# play_range ARGS...: runs the show to its end. A machine so busy that the audio thread
# got no time for half a second makes the show go on without it (and say so); the sound
# then has a gap, so such a run is tried once more.
play_range() {
    local try
    for try in 1 2; do
        start_show "$dir/log" "$@"
        wait_exit 60
        [ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "$*: exit status $SHOW_STATUS"; }
        grep -q "audio device has taken no samples" "$dir/log" || return 0
        echo "note: the audio thread was starved; trying again"
    done
}

render "" "$dir/builtin.raw"
for from in 8 40.25 71.3; do
    to=$(awk -v b="$from" 'BEGIN { print b + 1 }')
    play_range -w --from "$from" --to "$to" 160 120
    expect_sound_from "$dir/builtin.raw" "$(frame_of "$from" 5292)"
    echo "ok: --from $from --to $to plays tavio-song's sound from that frame and ends"
done

# --loop: the sound of --from comes back after --to.
from_frame=$(frame_of 70 5292)
head -c $((from_frame * 4 + 16384)) "$dir/builtin.raw" | tail -c 16384 >"$dir/start.raw"
passes() {
    python3 -c '
import sys
show, start = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
print(show.count(start))' "$dir/show.raw" "$dir/start.raw"
}
start_show "$dir/log" -w --from 70 --to 70.2 --loop 160 120
win=$(find_window)
# Every pass renders the song up to beat 70 again: on a busy machine a second or more.
for i in $(seq 20); do
    sleep 1
    [ "$(passes)" -ge 2 ] && break
done
still_running || { cat "$dir/log"; fail "--loop: the show ended at --to"; }
xdotool key --window "$win" Escape
wait_exit 30
[ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "--loop: exit status $SHOW_STATUS"; }
passes=$(passes)
[ "$passes" -ge 2 ] || fail "--loop: the range's first sound was played $passes times"
echo "ok: --loop went back to --from $passes times"

# --song: a song file of its own plays from the start, and from --from.
cat >"$dir/tune.txt" <<'SONG'
bpm:140
i1:saha,10,200,3000,2000,0
i2:sini,100,100,9000,4000,300,0,30
i3:kohina,1,50,300,800,0,0,60
i4:kantti,1,20,200,600,0,0,50,40
p1:echo1,c4,0,e4,0,g4,0,c5,0
p2:c3,0,0,0,vol,60,g2,0,0
p3:c5,0,0,0,c5,0,0,0
p4:0,0,a4,0,0,0,a4,0
t1:p1,p1,p1,p1
t2:p2,p2,p2,p2
t3:p3,p3,loop
t4:p4,p4,p4,p4,p4,p4
SONG
render "$dir/tune.txt" "$dir/tune.raw"
for from in 0 1.5; do
    play_range -w --song "$dir/tune.txt" --from "$from" --to 4 160 120
    expect_sound_from "$dir/tune.raw" "$(frame_of "$from" 4725)"
    echo "ok: --song --from $from plays the file's song"
done

# tavio-capture --song renders the show's sound with the file's song too.
"$TAVIO_BIN/tavio-capture" --song "$dir/tune.txt" --size 32x24 --fps 10 --to 1 --wav "$dir/cap.wav" \
    >"$dir/log" 2>&1 || { cat "$dir/log"; fail "tavio-capture --song failed"; }
n=$(( $(stat -c %s "$dir/cap.wav") - 44 ))
[ "$n" -gt 100000 ] || fail "tavio-capture --song wrote $n bytes of sound"
cmp -n "$n" <(tail -c +45 "$dir/cap.wav") <(tail -c +45 "$dir/render.wav") ||
    fail "tavio-capture --song: the sound differs from tavio-song's render"
echo "ok: tavio-capture --song plays the file's song"

# A song that cannot be played: FILE:LINE: reason, status 1, no window.
printf 'bpm:140\ni1:sini,10\n' >"$dir/bad.txt"
start_show "$dir/log" -w --song "$dir/bad.txt" 160 120
wait_exit 30
[ "$SHOW_STATUS" -eq 1 ] || fail "a bad song: exit status $SHOW_STATUS, not 1"
grep -q "^$dir/bad.txt:2: " "$dir/log" || { cat "$dir/log"; fail "no FILE:LINE: reason"; }
[ -z "$(xdotool search --name '^Tavio$' 2>/dev/null)" ] || fail "a window opened for a bad song"
"$TAVIO_BIN/tavio-capture" --song "$dir/bad.txt" --to 1 >"$dir/log" 2>&1
[ $? -eq 1 ] && grep -q "^$dir/bad.txt:2: " "$dir/log" || { cat "$dir/log"; fail "tavio-capture: a bad song"; }
start_show "$dir/log" -w --song "$dir/none.txt" 160 120
wait_exit 30
[ "$SHOW_STATUS" -eq 1 ] && grep -q "^$dir/none.txt: cannot open" "$dir/log" ||
    { cat "$dir/log"; fail "a missing song file"; }
echo "ok: a song that cannot be played is refused with its line"

# R, in real time: a steady tone; an edit that cannot be played (the tone goes on);
# then an edit without notes (silence from then on).
unset SDL_DISKAUDIODELAY
printf 'bpm:125\ni1:sini,10,10,20000,100,0\np1:c4,0,0,0\nt1:p1,loop\n' >"$dir/live.txt"
start_show "$dir/log" -w --song "$dir/live.txt" 160 120
win=$(find_window)
sleep 1
printf 'bpm:125\ni1:sini,10\np1:c4\nt1:p1,loop\n' >"$dir/live.txt"
xdotool key --window "$win" r
sleep 1.5
at_good_edit=$(stat -c %s "$dir/show.raw")
printf 'bpm:125\ni1:sini,10,10,20000,100,0\np1:0,0,0,0\nt1:p1,loop\n' >"$dir/live.txt"
xdotool key --window "$win" r
sleep 2
xdotool key --window "$win" Escape
wait_exit 30
[ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "R: exit status $SHOW_STATUS"; }
grep -q "^$dir/live.txt:2: " "$dir/log" || { cat "$dir/log"; fail "R: the bad edit was not reported"; }
grep -q "^$dir/live.txt: the song before plays on; beat [0-9.]*, the titles$" "$dir/log" &&
    grep -q "^$dir/live.txt: reloaded, 125 bpm; beat [0-9.]*, the titles$" "$dir/log" ||
    { cat "$dir/log"; fail "R: no line with the outcome and where the show is"; }
size=$(stat -c %s "$dir/show.raw")
# Half a second before the good edit the tone still sounds; a second after it, silence.
tail -c +$((at_good_edit - 88200 + 1)) "$dir/show.raw" | head -c 17640 | cmp -s - /dev/zero &&
    fail "R: the tone stopped after the edit that cannot be played"
tail -c +$((at_good_edit + 176400 + 1)) "$dir/show.raw" | cmp -s - <(head -c $((size - at_good_edit - 176400)) /dev/zero) ||
    fail "R: the song without notes did not take over"
echo "ok: R keeps the old song after a bad edit and plays a good one at once"

# M, in real time: the sound stops, the song goes on unheard, and M again brings back
# tavio-song's render where the song then is.
for try in 1 2; do
    start_show "$dir/log" -w 160 120
    win=$(find_window)
    sleep 2
    xdotool key --window "$win" m
    sleep 2
    xdotool key --window "$win" m
    sleep 2
    xdotool key --window "$win" Escape
    wait_exit 30
    [ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "M: exit status $SHOW_STATUS"; }
    grep -q "audio device has taken no samples" "$dir/log" || break
    echo "note: the audio thread was starved; trying again"
done
grep -q '^tavio: muted$' "$dir/log" && grep -q '^tavio: sound on$' "$dir/log" ||
    { cat "$dir/log"; fail "M: no line on stderr"; }
lead=$(( $(first_sound "$dir/show.raw") - $(first_sound "$dir/builtin.raw") ))
[ "$lead" -ge 0 ] && [ $((lead % 4096)) -eq 0 ] || fail "M: the sound starts at byte $lead, not after whole silent buffers"
# Where the show differs from the render, it is silent, for as long as M held, and the
# render plays on after it (the last two buffers are left out, as above).
python3 - "$dir/show.raw" "$dir/builtin.raw" "$lead" <<'PY' || fail "M: the sound is not the render with a silent stretch"
import sys
show = open(sys.argv[1], "rb").read()[int(sys.argv[3]):]
song = open(sys.argv[2], "rb").read()
n = min(len(show), len(song)) - 8192
first = next((i for i in range(n) if show[i] != song[i]), None)
last = next((i for i in range(n - 1, -1, -1) if show[i] != song[i]), None)
second = 176400  # bytes of a second of sound
if first is None:
    sys.exit("nothing was muted")
muted = (last + 1 - first) / second
if any(show[first:last + 1]):
    sys.exit("sound where it differs from the render, not silence")
if not 1.0 <= muted <= 3.5:
    sys.exit("muted for %.2f s, not about 2" % muted)
if (n - last) / second < 0.5:
    sys.exit("only %.2f s after the mute to compare" % ((n - last) / second))
print("ok: M muted %.2f s and the render played on from %.2f s" % (muted, (last + 1) / second))
PY
