#!/bin/bash
# The web page in headless Chromium (web/tests/page.mjs): it loads without a console
# error and shows the start screen, starts on a click or a key, ends on Escape, and
# explains a bad link parameter or a browser without WebGL or Web Audio; the song
# position follows the clock and the keys; 5 s recorded in the page from a `from`
# position equal tavio-song's render byte for byte.
. "$(dirname "$0")/lib/common.bash"
if [ -n "${TAVIO_SANITIZED:-}" ]; then
    echo "skip: the web build has no sanitizer; the plain build's run covers it"
    exit 77
fi
for tool in em++ node /usr/bin/chromium; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing (scripts/web installs it)"; exit 77; }
done
[ -f "$TAVIO_SRC/web/node_modules/playwright-core/package.json" ] ||
    { echo "skip: playwright-core is not in web/node_modules (scripts/web installs it)"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$TAVIO_SRC/scripts/web" --no-install >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; fail "scripts/web failed"; }
"$TAVIO_BIN/tavio-song" -o "$dir/song.wav" >/dev/null 2>&1 || fail "tavio-song cannot render the song"
timeout 300 node "$TAVIO_SRC/web/tests/page.mjs" "$TAVIO_SRC/build-web" "$dir/song.wav" ||
    fail "the page's tests failed"
