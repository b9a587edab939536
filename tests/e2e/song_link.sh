#!/bin/bash
# Songs carried in links: tavio-song --link and a link in place of the file round-trip
# byte for byte (the same WAV); links at and past the size limit; every kind of bad link
# refused in one line naming "link"; tavio-capture --song and tavio --song (with R) take
# a link as they take the file, and a file named like a link is reached as ./NAME.
. "$(dirname "$0")/lib/common.bash"
run_in_xvfb "$@"
export SDL_AUDIODRIVER=dummy
song=$TAVIO_BIN/tavio-song
dir=$(mktemp -d)
trap 'rm -rf "$dir"; kill -9 ${SHOW_PID:-0} 2>/dev/null' EXIT
limit=$((16 << 20))

# link FILE: the fragment tavio-song makes for FILE (the built-in song without FILE).
link() {
    "$song" "$@" --link 2>/dev/null || fail "tavio-song $* --link: status $?"
}

# The built-in song and the test songs: the link, alone or at the end of an address with
# parameters after it, gives the same WAV as the file; its length is printed.
cp "$TAVIO_SRC/tests/fuzz/seeds/song/commands.txt" "$TAVIO_SRC/tests/fuzz/seeds/song/short-instruments.txt" "$dir/"
for s in "" "$dir/commands.txt" "$dir/short-instruments.txt"; do
    name=${s:-the built-in song}
    fragment=$(link $s)
    [[ $fragment =~ ^#song=[A-Za-z0-9_-]+$ ]] || fail "$name: not a fragment of base64url: $fragment"
    "$song" $s -o "$dir/file.wav" --min-frames 200000 2>/dev/null || fail "$name: no WAV of the file"
    for l in "$fragment" "https://example.org/tavio/?t=20$fragment&t=3"; do
        "$song" "$l" -o "$dir/link.wav" --min-frames 200000 2>/dev/null || fail "$name: no WAV of $l"
        cmp -s "$dir/file.wav" "$dir/link.wav" || fail "$name: the link's WAV differs from the file's"
    done
    [ "$(link "$fragment")" = "$fragment" ] || fail "$name: the link's own link differs"
    echo "link of $name: ${#fragment} characters"
done

# The bytes themselves: a text with comments, CRs, tabs and bytes above 127 comes back
# whole (the link's link equals the file's, and the song parses the same).
printf '# r\xc3\xa9mix\r\nbpm: 125\r\ni1:saha,1,2,300,4000,0\t\np1:c5,e5\nt1:p1\n' >"$dir/bytes.txt"
[ "$(link "$(link "$dir/bytes.txt")")" = "$(link "$dir/bytes.txt")" ] || fail "the bytes do not round-trip"
[ "$("$song" "$(link "$dir/bytes.txt")" --info)" = "$("$song" "$dir/bytes.txt" --info)" ] ||
    fail "the link's song reads otherwise than the file's"

# At the size limit a link is read; one byte more is refused before it is inflated whole.
# (That link is made with gzip: its body is the raw DEFLATE data, after a 10-byte head.)
{ printf 'bpm:125\ni1:saha,1,2,3,4,0\np1:c5\nt1:p1\n#'; head -c $limit /dev/zero | tr '\0' a; } |
    head -c $limit >"$dir/full.txt"
"$song" "$(link "$dir/full.txt")" --info >/dev/null || fail "a link of $limit bytes is refused"
over="#song=$( { cat "$dir/full.txt"; echo; } | gzip -n -c | tail -c +11 | head -c -8 |
    base64 -w0 | tr '+/' '-_' | tr -d '=')"

# Bad links: each refused in one line, status 1, as a bad song file.
good=$(link "$dir/commands.txt")
bad_cases=(
    "#song=|the link holds no song: nothing follows #song="
    "https://example.org/#song=&t=3|the link holds no song"
    "${good:0:40}!${good:41}|'!' at character 35 after #song= is not base64url"
    "${good:0:40}%2F${good:40}|'%' at character 35"
    "${good:0:200}|the song data is cut short"
    "#song=____|not raw DEFLATE data (invalid block type)"
    "${good}AAAA|bytes follow the end of its DEFLATE data"
    "#song=A|base64url cannot end after 1 characters"
    "$over|the song in the link is more than $limit bytes"
)
for c in "${bad_cases[@]}"; do
    l=${c%%|*} want=${c#*|}
    err=$("$song" "$l" -o "$dir/bad.wav" 2>&1)
    status=$?
    [ $status -eq 1 ] || fail "bad link (${l:0:40}...): status $status, expected 1"
    [ "$(wc -l <<<"$err")" -eq 1 ] && [[ $err == "link: "*"$want"* ]] ||
        fail "bad link (${l:0:40}...) said: $err"
    [ ! -e "$dir/bad.wav" ] || fail "a WAV was written for a bad link"
done
echo "ok: ${#bad_cases[@]} bad links refused in one line"

# A file named like a link is a link; as ./NAME it is the file.
mkdir -p "$dir/#song=x"
cp "$dir/commands.txt" "$dir/#song=x/a.txt"
(cd "$dir" && "$song" "#song=x/a.txt" 2>&1 | grep -q "^link: ") || fail "#song=x/a.txt is not read as a link"
(cd "$dir" && "$song" "./#song=x/a.txt" --info >/dev/null) || fail "./#song=x/a.txt is not read as the file"

# tavio-capture: a link's first two beats sound as the file's.
capture=$TAVIO_BIN/tavio-capture
"$capture" --song "$dir/commands.txt" --wav "$dir/cap-file.wav" --to 2 --size 64x48 2>/dev/null ||
    fail "tavio-capture --song FILE failed"
"$capture" --song "$good" --wav "$dir/cap-link.wav" --to 2 --size 64x48 2>/dev/null ||
    fail "tavio-capture --song LINK failed"
cmp -s "$dir/cap-file.wav" "$dir/cap-link.wav" || fail "tavio-capture: the link's WAV differs"
err=$("$capture" --song "#song=" --wav "$dir/x.wav" --to 1 2>&1)
[ $? -eq 1 ] && [ "$err" = "link: the link holds no song: nothing follows #song=" ] ||
    fail "tavio-capture with an empty link said: $err"

# The show: a bad link ends it with status 1; a good one plays, and R plays it again.
"$TAVIO_BIN/tavio" -w --song "${good}AAAA" 160 120 >"$dir/log" 2>&1
[ $? -eq 1 ] && grep -q "^link: the song data is damaged" "$dir/log" ||
    { cat "$dir/log"; fail "tavio --song with a damaged link"; }
start_show "$dir/log" -w --song "$good" 160 120
win=$(find_window)
sleep 1
xdotool key --window "$win" r
for _ in $(seq 100); do
    grep -q "^link: reloaded, 200 bpm; " "$dir/log" && break
    sleep 0.2
done
still_running && grep -q "^link: reloaded, 200 bpm; " "$dir/log" ||
    { cat "$dir/log"; fail "R with a link song"; }
xdotool key --window "$win" Escape
wait_exit 20
[ "$SHOW_STATUS" -eq 0 ] || { cat "$dir/log"; fail "the show with a link ended with $SHOW_STATUS"; }
echo "ok: songs in links"
