#!/bin/bash
# tavio-model: import, info, render and export of the figures and a small model; bad files and bad arguments.
. "$(dirname "$0")/lib/common.bash"
tool="$TAVIO_BIN/tavio-model"
fixtures="$TAVIO_SRC/tests/fixtures"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$tool" --help | grep -q "^usage: tavio-model import" || fail "--help prints no usage"

# The figures' sources import to dumps whose listing shows their hinges and lights.
cd "$tmp"  # the library is found beside the OBJ file, not in the current directory
"$tool" import "$TAVIO_SRC/data/walker.obj" -o walker.dump || fail "import of walker.obj failed"
info=$("$tool" info walker.dump) || fail "info on the walker dump failed"
grep -q "^scale 3596$" <<<"$info" || fail "walker scale: $info"
grep -Eq "^  pivot_larm +1\.682[34] 2\.375[01] 0\.0000; 1\.964[34] 0\.37(59|60) 0\.0000$" <<<"$info" \
    || fail "walker pivot_larm: $info"
grep -Eq "^  0: point2 " <<<"$info" || fail "light 0 is not point2: $info"
grep -Eq "^  1: point1 " <<<"$info" || fail "light 1 is not point1: $info"
grep -Eq "^  rarm +part +on pivot_rarm$" <<<"$info" || fail "rarm not on its hinge: $info"
cmp -s walker.dump "$TAVIO_BIN/models/walker.dump" || fail "the tool's dump differs from the embedded one"
"$tool" info "$TAVIO_SRC/data/serf.obj" | grep -q "^vertices .*materials 5, objects 3" || fail "info on serf.obj"

# A dump exported to OBJ/MTL imports to the same dump.
"$tool" export walker.dump -o copy.obj || fail "export failed"
[ -s copy.mtl ] || fail "export wrote no MTL beside the OBJ"
"$tool" import copy.obj -o copy.dump || fail "import of the export failed"
cmp -s walker.dump copy.dump || fail "export and import changed the dump"

# A bad file: FILE:LINE: reason on stderr, status 1, nothing written.
printf 'v 0 0 0\nmtllib nowhere.mtl\n' >bad.obj
err=$("$tool" import bad.obj -o bad.dump 2>&1); status=$?
[ $status -eq 1 ] || fail "bad OBJ: status $status"
grep -q "^bad.obj:2: cannot open material library 'nowhere.mtl'" <<<"$err" || fail "bad OBJ message: $err"
[ ! -e bad.dump ] || fail "a dump was written for a bad OBJ"
printf 'newmtl red\nKd 1 x 0\n' >bad.mtl
err=$("$tool" import "$fixtures/hinge.obj" --mtl bad.mtl -o bad.dump 2>&1); status=$?
[ $status -eq 1 ] && grep -q "^bad.mtl:2: Kd needs three numbers" <<<"$err" || fail "bad MTL: $status $err"
head -c 100 walker.dump >cut.dump
err=$("$tool" info cut.dump 2>&1); status=$?
[ $status -eq 1 ] && grep -q "^cut.dump:[0-9]*: .*truncated" <<<"$err" || fail "truncated dump: $status $err"
err=$("$tool" export cut.dump -o cut.obj 2>&1); status=$?
[ $status -eq 1 ] && [ ! -e cut.obj ] && [ ! -e cut.mtl ] || fail "export of a bad dump: $status $err"

# Files as exporters write them import with notes on what was mapped.
err=$("$tool" import "$fixtures/crate.obj" -o crate.dump 2>&1) || fail "import of crate.obj: $err"
grep -q "crate.obj:17: note: g line outside any o line: object 'Box001' opened" <<<"$err" \
    || fail "no note on the g-only layout: $err"
grep -q "crate.obj: note: 11 faces without normals given their own normal in all" <<<"$err" \
    || fail "no count of faces without normals: $err"
"$tool" info crate.dump | grep -Eq "^    group Lid +material Brass +faces 6$" || fail "crate lid"

# Binary data is not an OBJ model: status 1, nothing written.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\n\000f 1 2 3\n' >nul.obj
err=$("$tool" import nul.obj -o nul.dump 2>&1); status=$?
[ $status -eq 1 ] && grep -q "^nul.obj: not an OBJ model (a NUL byte at byte 24" <<<"$err" \
    && [ ! -e nul.dump ] || fail "binary OBJ: $status $err"
head -c 3000 "$TAVIO_BIN/tavio-model" >random.obj
err=$("$tool" import random.obj -o random.dump 2>&1); status=$?
[ $status -eq 1 ] && grep -q "^random.obj: not an OBJ model" <<<"$err" && [ ! -e random.dump ] \
    || fail "program bytes as OBJ: $status $err"

# Pictures: a dump and an OBJ, at the size asked; a model with nothing to draw is refused.
"$tool" render walker.dump -o walker.png || fail "render of the walker dump failed"
file walker.png | grep -q "PNG image data, 640 x 480" || fail "walker picture: $(file walker.png)"
"$tool" render "$fixtures/house.obj" -o house.png --size 320x200 --turn -45 \
    || fail "render of house.obj failed"
file house.png | grep -q "PNG image data, 320 x 200" || fail "house picture: $(file house.png)"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\no point1\nf 1 2 3\n' >lamp.obj
err=$("$tool" render lamp.obj -o lamp.png 2>&1); status=$?
[ $status -eq 1 ] && grep -q "nothing to draw" <<<"$err" && [ ! -e lamp.png ] \
    || fail "render of a light alone: $status $err"
err=$("$tool" render nul.obj -o nul.png 2>&1); status=$?
[ $status -eq 1 ] && [ ! -e nul.png ] || fail "render of a binary OBJ: $status $err"

# Options as getopt_long reads them: NAME=VALUE, -oFILE, before the command, and "--"
# before a file name that starts with '-'.
cp walker.dump ./-w.dump
"$tool" --size=32x24 render -osmall.png --turn=-30 -- -w.dump || fail "render with joined values failed"
file small.png | grep -q "PNG image data, 32 x 24" || fail "small picture: $(file small.png)"
"$tool" import --mtl="$fixtures/hinge.mtl" -o hinge.dump -- "$fixtures/hinge.obj" || fail "import --mtl=MTL"
"$tool" info -- -w.dump | grep -q "^scale 3596$" || fail "info on a file named -w.dump"
"$tool" render "$fixtures/hinge.obj" --mtl "$fixtures/hinge.mtl" -o mtl.png --size 32x24 2>/dev/null \
    || fail "render --mtl"
# info lists an OBJ's materials in the text's order, as the dump made from it does.
first_materials() { "$tool" info "$1" 2>/dev/null | sed -n '/^materials/,/^objects/p' | awk '{ print $1 }' | tr '\n' ' '; }
"$tool" import "$fixtures/house.obj" -o house.dump 2>/dev/null || fail "import house"
[ "$(first_materials "$fixtures/house.obj")" = "$(first_materials house.dump)" ] \
    && first_materials house.dump | grep -q "^materials Wall Roof Door objects" \
    || fail "info's materials: OBJ '$(first_materials "$fixtures/house.obj")', dump '$(first_materials house.dump)'"

# Bad arguments: the usage and status 2.
for args in "" "import" "import x.obj" "frobnicate x" "info a b" "import x.obj -o" "info x --bogus" \
    "render x.obj" "render x.obj -o x.png --size 0x10" "render x.obj -o x.png --size 640" \
    "render x.obj -o x.png --size 9000x10" "render x.obj -o x.png --turn left" \
    "render x.dump -o x.png --mtl m" "info x.obj --mtl m" "import x.obj -o x.dump --turn 5" "render x.obj -o x.png --size" \
    "info x -x" "info x --help=1" "import x.obj --mtl" "render x.obj -o x.png --size=0x10" \
    "info x -- -o y" "export x.dump" "export x.dump -o -" "-- --help x"; do
    # shellcheck disable=SC2086
    err=$("$tool" $args 2>&1); status=$?
    [ $status -eq 2 ] || fail "arguments '$args': status $status"
    grep -q "^usage: tavio-model" <<<"$err" || fail "arguments '$args': no usage"
    [ "$(tail -1 <<<"$err")" = "see tavio-model --help" ] \
        || fail "arguments '$args': no pointer to --help at the end: $err"
    # Not the whole help: the mistake, the usage line of the command used (its line of
    # the help) or, with none, the five usage lines, and the pointer to --help.
    cmd=${args%% *}
    case "$cmd" in
    import | info | render | export)
        usage_line="usage: $("$tool" --help | grep -m1 -o "tavio-model $cmd .*")"
        [ "$(wc -l <<<"$err")" -eq 3 ] && [ "$(sed -n 2p <<<"$err")" = "$usage_line" ] \
            || fail "arguments '$args': not the mistake and the usage of $cmd: $err" ;;
    *)
        [ "$(wc -l <<<"$err")" -eq 7 ] \
            || fail "arguments '$args': not the mistake and the five usage lines: $err" ;;
    esac
done
echo "ok: tavio-model import, info, render, export and its errors"
