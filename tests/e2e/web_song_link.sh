#!/bin/bash
# The page's song links (web/song-link.js, run under node) and tavio-song's agree both
# ways, and both refuse the same bad links with the same line (web/tests/song_link.mjs).
. "$(dirname "$0")/lib/common.bash"
if ! command -v node >/dev/null || ! node -e "new CompressionStream('deflate-raw')" 2>/dev/null; then
    echo "skip: node with CompressionStream('deflate-raw') is missing (node 20 has it)"
    exit 77
fi
node "$TAVIO_SRC/web/tests/song_link.mjs" "$TAVIO_BIN/tavio-song" "$TAVIO_SRC" ||
    fail "the page's song links and tavio-song's disagree"
