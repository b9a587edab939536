#!/bin/bash
# The live show under abuse for a few minutes: random keys (single ones and bursts of 20
# without pause), song edits before R (valid ones and broken ones: truncated, emptied,
# binary, replaced by a directory or a FIFO), and an audio device that stops and comes
# back (SDL's disk driver writing into a FIFO whose reader stops and resumes). It fails
# on a sanitizer report, a crash, a hang (no end within 5 s of Escape, SIGTERM or the
# close request), or sound that stays silent for more than a second after the device
# takes samples again while the show is not paused.
#   TAVIO_SEED=N              replays a run (the seed is printed first)
#   TAVIO_SOAK_SECONDS=N      how long the keys go on (180)
#   TAVIO_SOAK_EDITS="..."    the edit kinds, from: valid truncated empty binary directory fifo
#   TAVIO_SOAK_KEYS="..."     the keys besides R (xdotool names): Right Left Home space
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
dir=$(mktemp -d)
trap 'kill -9 ${SHOW_PID:-0} ${READER_PID:-0} 2>/dev/null; rm -rf "$dir"' EXIT
seed=${TAVIO_SEED:-$(( $(date +%s%N) % 32768 ))}
seconds=${TAVIO_SOAK_SECONDS:-180}
read -r -a edits <<<"${TAVIO_SOAK_EDITS:-valid truncated empty binary directory fifo}"
echo "seed $seed (TAVIO_SEED=$seed replays it); $seconds s; edits: ${edits[*]}"
RANDOM=$seed

song=$dir/song.txt
good=$TAVIO_SRC/data/piisi.txt
cp "$good" "$song"
log_action() { echo "$((SECONDS - t0)) $*" >>"$dir/actions.log"; }

# edit KIND: changes the song file as an editor or a careless user would.
edit() {
    rm -rf "$song"
    case $1 in
        valid) sed "s/^bpm: *[0-9]*/bpm: $((100 + RANDOM % 60))/" "$good" >"$song" ;;
        truncated) head -c $((RANDOM * 4 % $(stat -c %s "$good"))) "$good" >"$song" ;;
        empty) : >"$song" ;;
        binary) head -c $((RANDOM % 4096 + 1)) /dev/urandom >"$song" ;;
        directory) mkdir "$song" ;;
        fifo) mkfifo "$song" ;;
    esac
    case $1 in truncated) doubtful=1 ;; valid) doubtful=0 ;; esac
    log_action "edit $1"
}

mkfifo "$dir/device"
python3 "$(dirname "$0")/lib/device.py" read "$dir/device" "$dir" >"$dir/reader.log" 2>&1 &
READER_PID=$!
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/device"
t0=$SECONDS
"$TAVIO_BIN/tavio" -w --loop --song "$song" 320 240 2> >(while IFS= read -r l; do echo "$((SECONDS - t0)) $l"; done >"$dir/log") &
SHOW_PID=$!
win=$(find_window)
# Keys go to the focused window through XTEST, with the server's time: sent to a window
# (xdotool key --window) they carry time 0, and SDL may take a release and a press of the
# same key queued together while the show is busy for the key repeat, which SDL 1.2
# programs do not get: a Space would be lost, and the pause with it.
xdotool windowfocus --sync "$win"
for i in $(seq 50); do grep -q opened "$dir/reader.log" && break; sleep 0.1; done

alive() {
    still_running && return 0
    wait "$SHOW_PID"; SHOW_STATUS=$?
    cat "$dir/actions.log" "$dir/log"
    fail "the show ended by itself with status $SHOW_STATUS (seed $seed)"
}
press() {  # KEYS...: one after the other, without pause
    xdotool key --delay 0 "$@" 2>/dev/null
    log_action "keys $*"
    local k
    for k in "$@"; do [ "$k" = space ] && paused=$((1 - paused)); done
}
read -r -a keys <<<"${TAVIO_SOAK_KEYS:-Right Left Home space}"
random_key() {
    echo "${keys[RANDOM % ${#keys[@]}]}"
}
# Twenty keys without pause. The same key twice in a row would reach the show as one:
# SDL takes a release and a press at the same instant for the key repeat, and drops it.
# And no Space: in such a burst SDL 1.2's compatibility layer loses some of them (seen:
# 8 Spaces sent, an odd number arrived), and the pause would no longer be known here.
burst_keys() {
    local burst=() k last= i
    for i in $(seq 20); do
        k=$(random_key)
        while [ "$k" = "$last" ] || [ "$k" = space ]; do k=$(random_key); done
        burst+=("$k"); last=$k
    done
    press "${burst[@]}"
}
# act SECONDS: random keys, bursts and edits for that long.
act() {
    local until=$((SECONDS + $1)) burst i
    while [ $SECONDS -lt $until ]; do
        alive
        case $((RANDOM % 10)) in
            0) [ "${#keys[@]}" -gt 2 ] && burst_keys ;;
            1 | 2) edit "${edits[RANDOM % ${#edits[@]}]}"; sleep "0.$((RANDOM % 6))"; press r ;;
            *) press "$(random_key)" ;;
        esac
        sleep "0.$((RANDOM % 9 + 1))"
    done
}

paused=0
stops=0
doubtful=0  # 1 once a truncated song may be playing
while [ $((SECONDS - t0)) -lt "$seconds" ]; do
    act $((2 + RANDOM % 5))
    kill -USR1 "$READER_PID"; log_action "device stops"; stops=$((stops + 1))
    act $((1 + RANDOM % 2))
    [ "$paused" -eq 1 ] && press space
    # A truncated song may still be a song, and a silent one, which later broken edits
    # leave playing: put a good one back.
    [ "$doubtful" -eq 1 ] && { edit valid; press r; }
    sleep 3  # the last jump or reload (a seek from the start: seconds under the sanitizers) ends first
    alive
    kill -USR2 "$READER_PID"; log_action "device takes samples again"
    sleep 2.5  # what the check looks at: the sound after the device came back
done

# The end: Escape, SIGTERM or the close request, at random.
case $((RANDOM % 3)) in
    0) how=Escape; xdotool key --window "$win" Escape ;;
    1) how=SIGTERM; kill -TERM "$SHOW_PID" ;;
    2) how="the close request"; "$WM_CLOSE" "$win" ;;
esac
log_action "end: $how"
alive
limit=50
while still_running && [ $limit -gt 0 ]; do sleep 0.1; limit=$((limit - 1)); done
still_running && { kill -9 "$SHOW_PID"; cat "$dir/actions.log" "$dir/log"; fail "no end within 5 s of $how (seed $seed)"; }
wait "$SHOW_PID"; SHOW_STATUS=$?
timeout 10 tail --pid="$READER_PID" -f /dev/null

grep -E "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|ThreadSanitizer" "$dir/log" &&
    { cat "$dir/actions.log"; fail "a sanitizer report (seed $seed)"; }
[ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/actions.log" "$dir/log"; fail "status $SHOW_STATUS after $how (seed $seed)"; }
# The keys, the edits and the show's lines in one timeline, around each return of the
# device that stayed silent (seg-N holds what was read after the N-th return).
silent_returns() {
    local seg n at
    for seg in $(grep silence "$dir/check.log" | grep -o '^seg-[0-9]*' | sort -u); do
        n=$((10#${seg#seg-}))
        at=$(grep 'device takes samples again' "$dir/actions.log" | sed -n "${n}p" | cut -d' ' -f1)
        echo "$seg: the device came back at $at s; from 15 s before to 5 s after:"
        sort -s -n -k1,1 "$dir/actions.log" "$dir/log" | awk -v a="$at" '$1 >= a - 15 && $1 <= a + 5'
    done
}
python3 "$(dirname "$0")/lib/device.py" check "$dir" 1 1.6 >"$dir/check.log" ||
    { cat "$dir/check.log"; silent_returns; fail "the sound stayed silent after the device came back (seed $seed)"; }
echo "ok: $((SECONDS - t0)) s of abuse, $stops stops of the device, $(grep -c edit "$dir/actions.log") edits, ended by $how (seed $seed)"
