#!/bin/bash
# Every program's --version prints "NAME VERSION", the version of the project() line.
. "$(dirname "$0")/lib/common.bash"
version=$(sed -n 's/^project(tavio VERSION \([0-9.]*\).*/\1/p' "$TAVIO_SRC/CMakeLists.txt")
[ -n "$version" ] || fail "no version in the project() line of CMakeLists.txt"
for program in tavio tavio-capture tavio-song tavio-model; do
    out=$("$TAVIO_BIN/$program" --version) || fail "$program --version: exit status $?"
    [ "$out" = "$program $version" ] || fail "$program --version said '$out', not '$program $version'"
done
echo "ok: --version of every program"
