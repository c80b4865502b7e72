#!/usr/bin/env bash
# Checks that cmake/OvixUnityExceptions.cmake is complete: every target is
# compiled as one unit, for syntax only, with linking skipped. Units named in
# the errors belong in the exception list.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-unity-check
mkdir -p "$dir/tools"
cat > "$dir/tools/compile.sh" <<'SH'
#!/bin/bash
args=(); out=""; dep=""; compile=0
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out="$2"; shift 2; continue;;
    -MF) dep="$2"; args+=("$1" "$2"); shift 2; continue;;
    -c) compile=1;;
  esac
  args+=("$1"); shift
done
[ $compile = 1 ] || exec "${args[@]}" ${out:+-o "$out"}
"${args[@]}" -fsyntax-only || exit 1
: > "$out"
[ -n "$dep" ] && [ ! -s "$dep" ] && echo "$out:" > "$dep"
exit 0
SH
cat > "$dir/tools/link.sh" <<'SH'
#!/bin/bash
out=""
while [ $# -gt 0 ]; do [ "$1" = "-o" ] && out="$2"; shift; done
[ -n "$out" ] && : > "$out"
exit 0
SH
chmod +x "$dir/tools/compile.sh" "$dir/tools/link.sh"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVIX_BENCH=OFF -DOVIX_UNITY_BUILD=ON \
  -DOVIX_UNITY_BATCH_SIZE=0 -DCCACHE_PROGRAM="$PWD/$dir/tools/compile.sh" -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
  -DCMAKE_CXX_LINKER_LAUNCHER="$PWD/$dir/tools/link.sh" -DCMAKE_C_LINKER_LAUNCHER="$PWD/$dir/tools/link.sh" >/dev/null
ninja -C "$dir" -k 0 "$@"
