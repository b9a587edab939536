#!/bin/bash
# The show's command line and start-up failures: -h and --help; without a display, one line
# pointing at tavio-capture and status 1; mistyped words named on stderr while the show
# goes on, and long options with joined values.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

out=$("$TAVIO_BIN/tavio" --help) || fail "--help exit status $?"
grep -q "^usage: tavio" <<<"$out" || fail "--help prints no usage"
[ "$("$TAVIO_BIN/tavio" -h)" = "$out" ] || fail "-h does not print the help"

# No display: SDL would fall back to its offscreen driver, unseen. Only a line of the
# Wayland library about XDG_RUNTIME_DIR may come besides the show's own.
no_display() {  # NAME ENV-ARGS... -- TAVIO-ARGS...
    local name=$1 err status; shift
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done; shift
    err=$(env "${envs[@]}" timeout 20 "$TAVIO_BIN/tavio" "$@" 2>&1 >/dev/null)
    status=$?
    [ $status -eq 1 ] || fail "$name: exit status $status, expected 1 ($err)"
    grep -Eq "^tavio: there is no display .*tavio-capture --video" <<<"$err" ||
        fail "$name: no line about the display and tavio-capture: $err"
    [ "$(grep -vc -e "^tavio: there is no display" -e XDG_RUNTIME_DIR <<<"$err")" -eq 0 ] ||
        fail "$name: more than the one line: $err"
}
no_display "DISPLAY unset" -u DISPLAY -- -w 320 240
no_display "DISPLAY unset, full screen" -u DISPLAY --
no_display "DISPLAY at nothing" DISPLAY=:987 -- -w 320 240
no_display "DISPLAY at nothing, full screen" DISPLAY=:987 --
# A video driver the user chose is used as chosen: x11 without a server cannot start.
err=$(DISPLAY=:987 SDL_VIDEODRIVER=x11 "$TAVIO_BIN/tavio" -w 320 240 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || fail "chosen driver, no display: exit status $status, expected 1 ($err)"
grep -q "^tavio: " <<<"$err" || fail "chosen driver, no display: message not prefixed: $err"

# Mistyped words: a warning names each, and the show plays on (--from=72 --to=72.3: about
# half a second of it, so a --from that went unread would play for minutes).
log=$(mktemp)
trap 'rm -f "$log"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT
mistyped() {  # PATTERN TAVIO-ARGS...
    local pattern=$1; shift
    start_show "$log" "$@"
    wait_exit 30
    [ "$SHOW_STATUS" -eq 0 ] || { cat "$log"; fail "tavio $*: exit status $SHOW_STATUS"; }
    grep -q -- "$pattern" "$log" || { cat "$log"; fail "tavio $*: no warning /$pattern/"; }
}
mistyped "^tavio: warning: the width '--form' is not a number (did you mean --from?); it reads as 0" \
    -w --from=72 --to=72.3 --form 20
mistyped "^tavio: warning: '--form' is not an option (did you mean --from?); ignored" \
    -w --from=72 --to=72.3 --form 20 320 240
mistyped "^tavio: warning: '640x480' is not an option; ignored (a window size is two arguments at the end: 640 480)" \
    -w --from=72 --to=72.3 640x480
echo "ok: -h, --help, the display missing, mistyped words"
