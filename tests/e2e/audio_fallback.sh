#!/bin/bash
# Without a usable sound device, or with an audio driver that cannot start, the show warns
# once and plays on silently.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
log=$(mktemp)
trap 'rm -f "$log"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT

for audio in "SDL_AUDIODRIVER=alsa AUDIODEV=no-such-device" "SDL_AUDIODRIVER=nonexistent"; do
    # shellcheck disable=SC2086
    export $audio
    start_show "$log" -w 320 240
    win=$(find_window)
    sleep 1
    still_running || { cat "$log"; fail "$audio: the show did not survive it"; }
    [ "$(grep -c "^tavio: warning: cannot open the audio device" "$log")" -eq 1 ] ||
        { cat "$log"; fail "$audio: not one warning"; }
    xdotool key --window "$win" Escape
    wait_exit 20
    [ "$SHOW_STATUS" -eq 0 ] || { cat "$log"; fail "$audio: exit status $SHOW_STATUS"; }
    unset SDL_AUDIODRIVER AUDIODEV
done
echo "ok: a missing sound device or audio driver falls back to silent audio"
