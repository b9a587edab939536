#!/bin/bash
# The sound comes back after the audio device does, whatever keys were pressed: SDL's disk
# driver writes into a FIFO whose reader reads for 5 s and stops for 3 s, five times,
# while Right, Left and Home come at random every 0.1 to 0.9 s. Every stop and every
# return is reported, Escape ends the show within 5 s, and no stretch of silence after
# the device takes samples again lasts longer than a second plus what a jump costs.
# The fault showed where a jump takes longer than the keys come (the sanitizers on a busy
# machine), so the song's tempo is slowed (down to bpm 50, below which its quiet parts
# last over a second) to make this build's jumps about that slow: a Right to a scene not
# visited yet, which renders up to 16 beats, about 0.6 s, a jump from the start to beat 48
# about 1.8 s. The keys are random from a seed it prints;
# TAVIO_SEED=N replays a run.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
dir=$(mktemp -d)
trap 'kill -9 ${SHOW_PID:-0} ${READER_PID:-0} 2>/dev/null; rm -rf "$dir"' EXIT
seed=${TAVIO_SEED:-$(( $(date +%s%N) % 32768 ))}
echo "seed $seed (TAVIO_SEED=$seed replays the keys)"
RANDOM=$seed

# This build's render speed, times real time, picks the tempo (3840 / bpm seconds is 16 beats).
"$TAVIO_BIN/tavio-song" -o "$dir/song.wav" >"$dir/speed.log" 2>&1 || { cat "$dir/speed.log"; fail "tavio-song failed"; }
speed=$(sed -n 's/.*rendered at \([0-9.]*\) times real time.*/\1/p' "$dir/speed.log")
[ -n "$speed" ] || { cat "$dir/speed.log"; fail "tavio-song printed no speed"; }
read -r bpm limit < <(awk -v s="$speed" 'BEGIN {
    b = int(6400 / s); if (b < 50) b = 50; if (b > 125) b = 125
    printf "%d %.2f", b, 1 + 3840 / (b * s) }')
sed "s/^bpm: *[0-9]*/bpm: $bpm/" "$TAVIO_SRC/data/piisi.txt" >"$dir/song.txt"
echo "render speed ${speed}x real time: the song at bpm $bpm; silence after the device comes back may last $limit s"

mkfifo "$dir/device"
python3 "$(dirname "$0")/lib/device.py" read "$dir/device" "$dir" 5 3 5 >"$dir/reader.log" 2>&1 &
READER_PID=$!
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/device"
start_show "$dir/log" -w --loop --song "$dir/song.txt" 320 240
win=$(find_window)
keys=(Right Left Home)
end=$((SECONDS + 42))
while [ $SECONDS -lt $end ] && still_running; do
    xdotool key --window "$win" "${keys[RANDOM % 3]}" 2>/dev/null
    sleep "0.$((RANDOM % 9 + 1))"
done
still_running || { cat "$dir/log"; fail "the show ended before Escape"; }
xdotool key --window "$win" Escape
wait_exit 5
wait "$READER_PID"

cat "$dir/reader.log"
grep -E "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer" "$dir/log" && fail "a sanitizer report"
[ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "exit status $SHOW_STATUS"; }
stops=$(grep -c "^tavio: the audio device has taken no samples" "$dir/log")
returns=$(grep -c "^tavio: the audio device takes samples again" "$dir/log")
[ "$stops" -ge 5 ] && [ "$returns" -ge 5 ] ||
    { cat "$dir/log"; fail "5 stops of the device, but $stops reported stalls and $returns returns"; }
python3 "$(dirname "$0")/lib/device.py" check "$dir" "$limit" || { cat "$dir/log"; fail "the sound stayed silent (seed $seed)"; }
echo "ok: the sound came back after every stop of the device (seed $seed)"
