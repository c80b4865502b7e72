#!/usr/bin/env bash
# Sets up, builds the suite's programs and modules (release) and starts Ovix.
# The build honours CMAKE_BUILD_PARALLEL_LEVEL (the number of build jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Units are compiled in batches, as the test build compiles them. Configured once; later builds
# re-run CMake themselves when a CMakeLists.txt changes.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVIX_TESTS=OFF -DOVIX_BENCH=OFF -DOVIX_UNITY_BUILD=ON
fi
cmake --build build --target deliverables
exec build/bin/Ovix "$@"
