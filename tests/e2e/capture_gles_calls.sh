#!/bin/bash
# The ES 2.0 layer's calls per frame (tavio-capture --gles --stats), held to a budget per
# scene window: the most ES 2.0 calls, draws and kilobytes of uniform values of any of its
# frames, at 5 frames a second over the whole show. The counts do not depend on the machine
# or the picture's size, so a change that sends more shows here at once. Every window stays
# within 300 draws and 1,500 calls, what a browser draws at its frame rate. (A browser copies
# every uniform value into its command buffer, and waits for room there.) And no shader
# variant is compiled while drawing: the warm-up has them all.
. "$(dirname "$0")/lib/common.bash"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$TAVIO_BIN/tavio-capture" --gles --size 64x48 --fps 5 --stats "$dir/stats.csv" >/dev/null 2>"$dir/err" ||
    fail "tavio-capture --gles --stats"
# The capture warms up the show's shader variants as the page does (src/shell/show_variants.h):
# a variant compiled while drawing would stall that frame in a browser.
! grep 'not warmed up' "$dir/err" || fail "a shader variant the show uses is missing from the warm-up"
head -1 "$dir/stats.csv" | grep -qx 'frame,seconds,beat,scene,draw_ms,calls,draws,uniforms,buffers,states,uniform_bytes,buffer_bytes' ||
    fail "the --gles stats lack the calls' columns: $(head -1 "$dir/stats.csv")"

# window: most draws, calls and kilobytes of uniform values in a frame
budget="ball+titles 42 130 230
ball+parade 40 275 160
tunnel 50 200 220
faces 250 760 460
slogan 45 150 160
walkers 47 270 185
spiral 80 300 300
spiral+finale 40 155 110
finale 8 32 40"
awk -F, -v budget="$budget" '
    BEGIN {
        n = split(budget, lines, "\n")
        for (i = 1; i <= n; i++) {
            split(lines[i], f, " "); draws[f[1]] = f[2]; calls[f[1]] = f[3]; kb[f[1]] = f[4]
        }
    }
    NR > 1 {
        if (!($4 in draws)) { printf "a window without a budget: %s\n", $4; bad = 1; next }
        seen[$4] = 1
        if ($7 > maxd[$4]) maxd[$4] = $7
        if ($6 > maxc[$4]) maxc[$4] = $6
        if ($11 / 1024 > maxk[$4]) maxk[$4] = $11 / 1024
    }
    END {
        printf "%-14s %6s %6s %7s %7s %7s %7s\n", "window", "draws", "budget", "calls", "budget",
            "uni kB", "budget"
        for (w in draws) {
            if (!(w in seen)) { printf "no frame of %s\n", w; bad = 1; continue }
            over = maxd[w] > draws[w] || maxc[w] > calls[w] || maxk[w] > kb[w] || maxd[w] > 300 ||
                maxc[w] > 1500
            printf "%-14s %6d %6d %7d %7d %7.0f %7d%s\n", w, maxd[w], draws[w], maxc[w], calls[w],
                maxk[w], kb[w], over ? "  over" : ""
            if (over) bad = 1
        }
        exit bad
    }' "$dir/stats.csv" || fail "a window sends more ES 2.0 calls than its budget"
echo "ok: every window within its budget of ES 2.0 calls"
