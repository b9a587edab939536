#!/bin/bash
# A song file edited while the show plays it, as a rehearsal goes: a song slow to parse
# and the file emptied during its parse, then R again (the song before plays on, and the
# keys still jump); a FIFO as the song file, at start-up and on R (refused at once); and a
# tempo so slow that the seek to the same beat renders for many seconds: the show says
# what it does, and Escape, the close request and SIGTERM still end it at once.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
export SDL_AUDIODRIVER=dummy
dir=$(mktemp -d)
trap 'rm -rf "$dir"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT
song="$dir/song.txt"

# A FIFO without a writer: opening it to read would wait for ever.
mkfifo "$dir/fifo"
timeout 20 "$TAVIO_BIN/tavio" -w --song "$dir/fifo" 160 120 >"$dir/log" 2>&1
status=$?
[ $status -ne 124 ] || fail "--song FIFO: the show hangs"
[ $status -eq 1 ] && grep -q "^$dir/fifo: is a FIFO" "$dir/log" ||
    { cat "$dir/log"; fail "--song FIFO: status $status, not 1 with the file named"; }
echo "ok: --song FIFO is refused at once"

# key NAME: presses a key in the show's window; the show must still run after it.
key() {
    xdotool key --window "$win" "$1"
    sleep "${2:-1}"
    still_running || { cat "$dir/log"; fail "the show ended on $1"; }
}

# wait_log PATTERN: waits up to 30 s for a line of the show's log.
wait_log() {
    local i
    for i in $(seq 300); do
        grep -q "$1" "$dir/log" && return 0
        still_running || break
        sleep 0.1
    done
    cat "$dir/log"
    fail "no line '$1' from the show"
}

# Eight notes of 91 s each: the instruments take a while to render.
{
    echo "bpm:140"
    for i in 1 2 3 4 5 6 7 8; do echo "i$i:sini,100,100,4000000,4000,300,0,30"; done
    echo "p1:c4,0,e4,0"
    for i in 1 2 3 4 5 6 7 8; do echo "t$i:p1,loop"; done
} >"$dir/slow.txt"
cp "$TAVIO_SRC/data/piisi.txt" "$song"
start_show "$dir/log" -w --from 20 --song "$song" 160 120
win=$(find_window)
sleep 1
cp "$dir/slow.txt" "$song"
key r 0.5
: >"$song"
key r   # during the parse, or after it: the file is read again once the parse is over
wait_log "^$song: the file is empty"
wait_log "^$song: the song before plays on"
key Right
key Left
rm "$song"; mkfifo "$song"
key r
wait_log "^$song: is a FIFO"
xdotool key --window "$win" Escape
wait_exit 20
[ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "edits: exit status $SHOW_STATUS"; }
echo "ok: a slow song emptied while it is parsed, R on the empty file and on a FIFO: the show plays on"

# ms: the clock in milliseconds.
ms() {
    echo $(( $(date +%s%N) / 1000000 ))
}

# lines PATTERN: how many lines of the show's log match.
lines() {
    grep -c "$1" "$dir/log"
}
# playing: waits until the window's picture moves (the start-up's seek is over).
playing() {
    local a b i
    a=$("$WINDOW_SHOT" "$win")
    for i in $(seq 100); do
        sleep 0.3
        b=$("$WINDOW_SHOT" "$win")
        [ "$a" != "$b" ] && return 0
        a=$b
    done
    fail "the picture does not move"
}

# At beat 60 of tempo 3 the song is 96 minutes in: the seek renders for many seconds.
for how in escape close sigterm; do
    rm -f "$song"
    cp "$TAVIO_SRC/data/piisi.txt" "$song"
    # The time is the show's: under the sanitizers, the leak scan at the exit is left out
    # here (the shows above are scanned).
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" start_show "$dir/log" -w --from 60 --song "$song" 160 120
    win=$(find_window)
    playing
    told=$(lines "^tavio: going to beat")
    arrived=$(lines ": reloaded, ")
    sed -i 's/^bpm: *125/bpm: 3/' "$song"
    xdotool key --window "$win" r
    for i in $(seq 300); do
        [ "$(lines "^tavio: going to beat 60")" -gt "$told" ] && break
        sleep 0.1
    done
    [ "$(lines "^tavio: going to beat 60")" -gt "$told" ] || { cat "$dir/log"; fail "$how: the long seek says nothing"; }
    still_running || { cat "$dir/log"; fail "$how: the show ended during the seek"; }
    before=$(ms)
    case $how in
        escape) xdotool key --window "$win" Escape ;;
        close) "$WM_CLOSE" "$win" ;;
        sigterm) kill -TERM "$SHOW_PID" ;;
    esac
    wait_exit 30
    took=$(( $(ms) - before ))
    [ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "$how: exit status $SHOW_STATUS"; }
    [ "$(lines ": reloaded, ")" -eq "$arrived" ] ||
        { cat "$dir/log"; fail "$how: the seek ended before the show was ended; the test proves nothing"; }
    # The show ends within half a second; the margin is for a busy machine.
    [ "$took" -lt 2000 ] || { cat "$dir/log"; fail "$how: the show took $took ms to end during a long seek"; }
    echo "ok: $how ends the show during a long seek, in $took ms"
done
