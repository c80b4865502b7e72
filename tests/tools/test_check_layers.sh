#!/usr/bin/env bash
# The layer check finds a circle of libraries, an include of a window above and
# an include of a library that is not linked, and passes a clean tree.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-layers.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

unit() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "${@:2}" > "$tree/$1"; }
lists() {
  unit CMakeLists.txt 'add_subdirectory(core)' 'add_subdirectory(viewer)' 'add_subdirectory(online)'
  unit core/CMakeLists.txt 'add_library(core STATIC uA.h uA.cpp)' "$1"
  unit viewer/CMakeLists.txt 'add_library(viewer STATIC uView.h uView.cpp)' 'target_link_libraries(viewer PUBLIC core online)'
  unit online/CMakeLists.txt 'add_library(online STATIC uB.h uB.cpp)' 'target_link_libraries(online PUBLIC core)'
}
unit core/uA.h '#pragma once'
unit core/uA.cpp '#include "core/uA.h"'
unit viewer/uView.h '#pragma once'
unit viewer/uView.cpp '#include "viewer/uView.h"' '#include "online/uB.h"'
unit online/uB.h '#pragma once'
unit online/uB.cpp '#include "online/uB.h"' '#include "core/uA.h"'

lists ''
python3 "$check" "$tree" >/dev/null

fails() {
  if out=$(python3 "$check" "$tree"); then echo "not found: $1"; exit 1; fi
  grep -q "$1" <<<"$out" || { echo "expected '$1' in:"; echo "$out"; exit 1; }
}

lists 'target_link_libraries(core PRIVATE viewer)'
fails 'circle: core, online, viewer'

lists ''
unit online/uB.cpp '#include "online/uB.h"' '#include "viewer/uView.h"'
fails 'online/uB.cpp: includes viewer/uView.h of a window above it'

unit online/uB.cpp '#include "online/uB.h"'
unit core/uA.cpp '#include "core/uA.h"' '#include "online/uB.h"'
fails 'core/uA.cpp (core): includes online/uB.h of online, which core does not link'
echo ok
