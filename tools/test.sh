#!/usr/bin/env bash
# Sets up, builds the test configuration (AddressSanitizer + UBSan) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
# OVIX_SETUP_DONE=1: the caller has run tools/setup.sh already.
[ -n "${OVIX_SETUP_DONE:-}" ] || bash tools/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVIX_SANITIZE=ON -DOVIX_BENCH=OFF -DOVIX_UNITY_BUILD=ON
cmake --build build-test
# What the build left free, for a run that stops short.
df -h . | tail -n 1
# A test program that hangs is stopped after ten minutes (its watch prints where it
# stood).
ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 600
