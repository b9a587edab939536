#!/bin/bash
# The rehearsal keys in a window: Space pauses (the picture stays), Right and Left jump
# between scene windows (Left goes one further back within a window's first second),
# Home goes back to the start, other keys do nothing, and each says on stderr where the show
# is. F toggles full screen and back, the picture the same in the same OpenGL context.
# What is drawn is read from the window.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
export SDL_AUDIODRIVER=dummy
log=$(mktemp)
trap 'rm -f "$log"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT

# Without a window manager, full screen is a window of the screen's size where SDL places
# it: at the screen's corner, all of it can be read.
export SDL_VIDEO_WINDOW_POS=0,0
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
size() {
    xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
# near A B: two fingerprints of the same picture at different sizes: the share lit and
# the mean colours within 2.
near() {
    local a=($1) b=($2) i
    for i in 1 2 3 4; do
        [ $((a[i] - b[i])) -le 2 ] && [ $((b[i] - a[i])) -le 2 ] || return 1
    done
}

moving1=$(shot); sleep 0.3; moving2=$(shot)
[ "$moving1" != "$moving2" ] || fail "the parade does not move"

key space
paused=$(still_shot); sleep 1
[ "$(still_shot)" = "$paused" ] || fail "the picture changed while paused"
key a
[ "$(still_shot)" = "$paused" ] || fail "a plain key changed the picture"
# Unmapped and mapped again, the window has lost what it showed (no backing store, so
# black): the show draws the paused picture again when it is uncovered, at the paused
# clock, so every uncovering shows the same picture.
uncover() {
    xdotool windowunmap --sync "$win"
    xdotool windowmap --sync "$win"
    sleep 1
    still_shot
}
uncovered=$(uncover)
[ "$(lit "$uncovered")" -gt 0 ] || fail "the paused picture was not drawn again when uncovered"
[ "$(uncover)" = "$uncovered" ] || fail "a second uncovering drew another picture"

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

# F, twice there and back: the desktop's size in full screen (the window was drawn without
# sdl12-compat's scaling buffer), the window's size again after it, the same picture.
for round in 1 2; do
    key f
    [ "$(size)" = 1024x768 ] || fail "F: full screen is $(size), not the desktop's 1024x768"
    [ "$(xdotool getwindowname "$win")" = Tavio ] || fail "F: the caption is no longer Tavio"
    near "$(still_shot)" "$parade" || fail "F: full screen shows another picture: $(still_shot), not $parade"
    key f
    [ "$(size)" = 160x120 ] || fail "F again: a window of $(size), not 160x120"
    [ "$(still_shot)" = "$parade" ] || fail "F again: the window's picture changed"
done

xdotool key --window "$win" Escape
wait_exit 20
[ "$SHOW_STATUS" -eq 0 ] || { cat "$log"; fail "exit status $SHOW_STATUS"; }
echo "ok: Space, Right, Left, Home and F do what they should"

# Every key said where the show went, in order (a pause's beat is where the song was).
expected='tavio: paused at beat [0-9]+\.[0-9], the parade
tavio: beat 0, the titles
tavio: beat 8, the parade
tavio: beat 20, the tunnel
tavio: beat 8, the parade
tavio: beat 0, the titles
tavio: beat 8, the parade
tavio: playing from beat 8, the parade
tavio: paused at beat [0-9]+\.[0-9], the parade
tavio: beat 8, the parade
tavio: full screen, 1024x768
tavio: window, 160x120
tavio: full screen, 1024x768
tavio: window, 160x120'
said=$(grep '^tavio: ' "$log" | grep -v 'warning\|audio device')
[ "$(echo "$said" | wc -l)" -eq "$(echo "$expected" | wc -l)" ] &&
    paste -d '\n' <(echo "$expected") <(echo "$said") | awk 'NR % 2 { re = "^" $0 "$"; next } $0 !~ re { exit 1 }' ||
    { diff <(echo "$expected") <(echo "$said"); fail "the lines on stderr are not where the show went"; }
echo "ok: every jump, pause, resume and F said where the show is"

# Started full screen at another size than the desktop's (drawn through the scaling
# buffer), F gives a window of that size and F again the same full screen as at the start.
start_show "$log" 320 240
win=$(find_window)
sleep 1
key space
start=$(still_shot)
key f
key f
[ "$(still_shot)" = "$start" ] || fail "F twice from full screen: the picture changed"
grep -q '^tavio: window, 320x240$' "$log" && grep -q '^tavio: full screen, 320x240$' "$log" ||
    { cat "$log"; fail "F from full screen at 320x240: not a window of 320x240 and back"; }
xdotool key --window "$win" Escape
wait_exit 20
[ "$SHOW_STATUS" -eq 0 ] || { cat "$log"; fail "exit status $SHOW_STATUS"; }
echo "ok: F from full screen at 320x240 keeps the size and the scaling"
