#!/bin/bash
# The show links SDL, OpenGL, zlib (for songs carried in links) and the C and C++ runtimes,
# nothing else: the offscreen context, EGL and PNG files belong to the tools and tests.
. "$(dirname "$0")/lib/common.bash"
needed=$(readelf -d "$TAVIO_BIN/tavio" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf lists no libraries for tavio"
allowed='^(libSDL-1\.2|libOpenGL|libGL|libz|libm|libc|libstdc\+\+|libgcc_s|ld-linux[-a-z0-9_]*|lib(a|ub|t)san)\.so'
while read -r lib; do
    [[ $lib =~ $allowed ]] || fail "tavio links $lib"
done <<<"$needed"
grep -q '^libSDL-1\.2' <<<"$needed" || fail "tavio does not link SDL 1.2: $needed"
echo "ok: tavio links only:" $needed
