#!/bin/bash
# The synthesizer built for the web (emscripten) and run under node writes the same WAV
# as the desktop's, byte for byte: the built-in song and two songs that use every
# instrument wave and command. Also prints the render speed under node against the
# desktop's, measured in this run (synth_bench, CPU time; a figure, not a check).
. "$(dirname "$0")/lib/common.bash"
if [ -n "${TAVIO_SANITIZED:-}" ]; then
    echo "skip: the web build has no sanitizer; the plain build's run covers it"
    exit 77
fi
if ! command -v em++ >/dev/null || ! command -v node >/dev/null; then
    echo "skip: em++ or node is missing (scripts/web installs them)"
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$TAVIO_SRC/scripts/web" --node --no-install >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; fail "scripts/web --node failed"; }
web=$TAVIO_SRC/build-web-node

printf '%s\n' 'bpm:143' 'i1:saha,20,40,900,3000,0,0,30' 'i2:kantti,1,3,200,9000,250,-40,80,60' \
    'i3:kohina,1,2,50,700,0,500,50,100' 'i4:sini,300,0,0,30000,700,20,0,0' \
    'p1:echo1,c4,sld,30,0,e4,0,sld,-45,g4,0,0,sld,0,echo0,c5,stop,0' \
    'p2:vol,150,a2,0,a3,vol,-80,e3,0,0,echo1,a1' 'p3:c6,0,0,c6,c6,0,echo1,c6' \
    'p4:a4,0,0,0,0,0,0,0,sld,-900,0,0,0,0,0' 't1:p1,p1,p2' 't2:p2,p1,p2' 't3:p3,p3,p3' \
    't4:p4,p4' >"$dir/commands.txt"

for song in "" "$dir/commands.txt" "$TAVIO_SRC/tests/fuzz/seeds/song/short-instruments.txt"; do
    name=${song:-the built-in song}
    "$TAVIO_BIN/tavio-song" $song -o "$dir/desktop.wav" 2>/dev/null || fail "$name: desktop render failed"
    node "$web/tavio-song.js" $song -o "$dir/web.wav" 2>"$dir/web.err" ||
        { cat "$dir/web.err" >&2; fail "$name: render under node failed"; }
    [ "$(stat -c %s "$dir/desktop.wav")" -gt 100000 ] || fail "$name: a short WAV"
    cmp "$dir/desktop.wav" "$dir/web.wav" >&2 || fail "$name: the WAV under node differs"
    echo "same WAV on the desktop and under node: $name ($(stat -c %s "$dir/web.wav") bytes)"
done

# The same failures as on the desktop: a song that cannot be played, bad arguments.
printf 'bpm:125\ni1:saha,1,2,3,4,0\np1:c5,vol\nt1:p1\n' >"$dir/bad.txt"
err=$(node "$web/tavio-song.js" "$dir/bad.txt" 2>&1)
[ $? -eq 1 ] && [ "$err" = "$dir/bad.txt:3: 'vol' without an argument" ] ||
    fail "bad song under node said: $err"
node "$web/tavio-song.js" --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "a bad argument under node: exit status not 2"

# Speed: the best of three renders of the whole song, one after the other.
desktop=$("$TAVIO_BIN/bench/synth_bench" | grep '^offline render')
node_run=$(node "$web/synth_bench.js" | grep '^offline render')
echo "desktop: $desktop"
echo "node:    $node_run"
d=$(sed -n 's/.*, \([0-9]*\) times real time.*/\1/p' <<<"$desktop")
n=$(sed -n 's/.*, \([0-9]*\) times real time.*/\1/p' <<<"$node_run")
[ -n "$d" ] && [ -n "$n" ] || fail "no speed figure from synth_bench"
echo "node renders at $(awk -v n="$n" -v d="$d" 'BEGIN { printf "%.2f", n / d }') of the desktop's speed"
