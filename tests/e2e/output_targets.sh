#!/bin/bash
# The tools' outputs as targets other than a plain file: "-" gives the same bytes on
# standard output, a symlink is written through, a FIFO and a device node stay what
# they are, and "-" is refused where the output cannot be one stream.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || fail "no temporary folder"
bin=$TAVIO_BIN
printf 'bpm:125\ni1:saha,1,2,300,4000,0,0,50\np1:c5,e5\nt1:p1\n' >song.txt

# Each tool's file output, and the same output to "-": equal bytes, and no file named "-".
cases=(
  "song.wav|$bin/tavio-song song.txt -o"
  "file.dump|$bin/tavio-model import $TAVIO_SRC/tests/fixtures/hinge.obj -o"
  "file.png|$bin/tavio-model render $TAVIO_SRC/tests/fixtures/hinge.obj --size 64x48 -o"
  "file.wav|$bin/tavio-capture --size 32x24 --fps 10 --to 0.5 --wav"
  "file.png|$bin/tavio-capture --size 32x24 --fps 10 --to 2 --sheet"
)
for c in "${cases[@]}"; do
    IFS='|' read -r file cmd <<<"$c"
    rm -f "$file" piped
    # shellcheck disable=SC2086
    $cmd "$file" >/dev/null 2>err.txt || fail "$cmd $file: $(cat err.txt)"
    # shellcheck disable=SC2086
    $cmd - >piped 2>err.txt || fail "$cmd -: $(cat err.txt)"
    cmp -s "$file" piped || fail "$cmd -: not the bytes of $file"
    [ ! -e ./- ] || fail "$cmd -: made a file named -"
done

# A symlink stays and its target, in another folder, gets the WAV; no temporary file is
# left beside either.
mkdir real
ln -s real/target.wav link.wav
"$bin/tavio-song" song.txt -o link.wav 2>/dev/null || fail "writing through a symlink failed"
[ -L link.wav ] || fail "the symlink was replaced"
cmp -s real/target.wav song.wav || fail "the symlink's target does not hold the WAV"
[ "$(ls real)" = target.wav ] || fail "left beside the target: $(ls real)"

# A FIFO gets the WAV while a reader reads, and stays a FIFO.
mkfifo fifo.wav
cat fifo.wav >from-fifo.wav &
reader=$!
timeout 60 "$bin/tavio-capture" --size 32x24 --fps 10 --to 0.5 --wav fifo.wav >/dev/null 2>&1 \
    || fail "tavio-capture --wav FIFO failed"
wait $reader
[ -p fifo.wav ] || fail "the FIFO was replaced"
cmp -s from-fifo.wav <("$bin/tavio-capture" --size 32x24 --fps 10 --to 0.5 --wav - 2>/dev/null) \
    || fail "the FIFO's reader did not get the WAV"

# A device node of our own (/dev/null's numbers), never the machine's /dev: it stays a device.
if mknod null c 1 3 2>/dev/null; then
    "$bin/tavio-song" song.txt -o null 2>/dev/null || fail "tavio-song -o DEVICE failed"
    "$bin/tavio-model" import "$TAVIO_SRC/tests/fixtures/hinge.obj" -o null \
        || fail "tavio-model import -o DEVICE failed"
    [ -c null ] || fail "the device node was replaced by a file"
    [ -z "$(ls -d null.* 2>/dev/null)" ] || fail "working files left beside the device"
else
    echo "note: not root, the device node case is skipped"
fi

# "-" where the output is not one stream: refused by name, nothing written.
for cmd in "$bin/tavio-capture --to 1 --png -" "$bin/tavio-capture --to 1 --video -" \
           "$bin/tavio-model export file.dump -o -" \
           "$bin/tavio-capture --to 1 --wav - --stats -"; do
    # shellcheck disable=SC2086
    err=$($cmd 2>&1 >/dev/null)
    status=$?
    [ $status -ne 0 ] || fail "$cmd: accepted"
    grep -q -- "-" <<<"$err" || fail "$cmd: said '$err'"
    [ ! -e ./- ] || fail "$cmd: made a file named -"
done
echo "ok: outputs to -, a symlink, a FIFO and a device node"
