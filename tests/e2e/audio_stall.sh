#!/bin/bash
# An audio device that stops taking samples: SDL's disk driver writes into a pipe that
# this script keeps open and never reads, so the audio thread gets stuck in its driver.
# The show goes on from the system clock, and ends by itself, on Escape and on SIGTERM
# with status 0, without waiting for the stuck thread.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
dir=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$dir"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT
mkfifo "$dir/device"
exec 3<>"$dir/device"   # open for reading and writing: the driver's open never waits
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/device"

for how in itself escape sigterm; do
    case $how in
        itself) start_show "$dir/log" -w --from 71.5 160 120 ;;  # 2.9 s to the show's end
        *) start_show "$dir/log" -w --from 20 160 120 ;;
    esac
    win=$(find_window)
    case $how in
        itself) wait_exit 60 ;;
        escape)
            first=$("$WINDOW_SHOT" "$win"); sleep 2; second=$("$WINDOW_SHOT" "$win")
            [ "$first" != "$second" ] || fail "the show froze when the device stopped"
            xdotool key --window "$win" Escape
            wait_exit 30 ;;
        sigterm)
            sleep 2
            kill -TERM "$SHOW_PID"
            wait_exit 30 ;;
    esac
    [ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "$how: exit status $SHOW_STATUS"; }
    grep -q "^tavio: the audio device has taken no samples for 500 ms" "$dir/log" ||
        { cat "$dir/log"; fail "$how: the stuck device was not reported"; }
    echo "ok: with a stuck device the show ends ($how) with status 0"
done
