#!/usr/bin/env bash
# The default build (Release, reproducible floating point) and its CTest suite.
set -euo pipefail
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
