#!/usr/bin/env bash
# Sets up, builds the suite (release) and starts Ovix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVIX_TESTS=OFF
cmake --build build
if [ -x build/bin/Ovix ]; then
  exec build/bin/Ovix "$@"
fi
echo "The suite's libraries are built in build/, but the Ovix program itself is not built yet: its main window does not exist so far."
