#!/bin/bash
# The rehearsal keys in a window: Space pauses (the picture stays), Right and Left jump
# between scene windows (Left goes one further back within a window's first second),
# Home goes back to the start, other keys do nothing. What is drawn is read from the window.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
export SDL_AUDIODRIVER=dummy
log=$(mktemp)
trap 'rm -f "$log"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT

start_show "$log" -w --from 8 160 120
win=$(find_window)
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 1

# shot: the fingerprint of what the window shows (hash, % lit, mean R G B).
shot() {
    "$WINDOW_SHOT" "$win" || fail "cannot read the window"
}
# key NAME: presses a key and gives the show time to draw what follows (the machine
# may be busy with other work).
key() {
    xdotool key --window "$win" "$1"
    sleep 1
    still_running || { cat "$log"; fail "the show ended on $1"; }
}
# still_shot: once the show is paused, the picture it settles on.
still_shot() {
    local a b i
    a=$(shot)
    for i in $(seq 20); do
        sleep 0.3
        b=$(shot)
        [ "$a" = "$b" ] && { echo "$a"; return; }
        a=$b
    done
    fail "the picture did not settle while paused"
}
lit() {
    echo "$1" | cut -d' ' -f2
}

moving1=$(shot); sleep 0.3; moving2=$(shot)
[ "$moving1" != "$moving2" ] || fail "the parade does not move"

key space
paused=$(still_shot); sleep 1
[ "$(still_shot)" = "$paused" ] || fail "the picture changed while paused"
key a
[ "$(still_shot)" = "$paused" ] || fail "a plain key changed the picture"

# Jumps while paused draw the first frame of the window they reach, always the same.
key Home
[ "$(lit "$(still_shot)")" -eq 0 ] || fail "Home: beat 0 shows nothing yet, but the window is not black"
key Right
parade=$(still_shot)
[ "$(lit "$parade")" -gt 0 ] || fail "Right from beat 0 drew nothing"
key Right
tunnel=$(still_shot)
[ "$tunnel" != "$parade" ] || fail "Right from the parade did not change the scene"
key Left   # within the tunnel's first second: back to the parade
[ "$(still_shot)" = "$parade" ] || fail "Left at the tunnel's start did not go back to the parade's start"
key Left   # within the parade's first second: back to the titles
[ "$(lit "$(still_shot)")" -eq 0 ] || fail "Left at the parade's start did not go back to beat 0"
key Right
[ "$(still_shot)" = "$parade" ] || fail "Right did not come back to the parade's start"

# Playing on for more than a second, Left goes back to the start of the same window.
key space
sleep 1.5
[ "$(shot)" != "$parade" ] || fail "the show did not play on after Space"
key space
key Left
[ "$(still_shot)" = "$parade" ] || fail "Left after a second did not go to the parade's start"

xdotool key --window "$win" Escape
wait_exit 20
[ "$SHOW_STATUS" -eq 0 ] || { cat "$log"; fail "exit status $SHOW_STATUS"; }
echo "ok: Space, Right, Left and Home do what they should"
