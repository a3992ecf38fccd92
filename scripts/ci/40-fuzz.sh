#!/usr/bin/env bash
# The fuzz target, built with clang's libFuzzer under the address and undefined-
# behaviour sanitizers, run for a bounded time from the committed seeds. A
# failing input is left in the build folder as crash-*; README.md shows the
# longer run.
set -euo pipefail
jobs=$(nproc)
build=build-fuzz
seconds=${QUORVANE_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF -DQUORVANE_TOOLS=OFF -DQUORVANE_BENCH=OFF
cmake --build "$build" -j "$jobs" --target quorvane_fuzz
# New inputs go to a working folder; the committed seeds stay as they are.
mkdir -p "$build/corpus"
"$build/fuzz/quorvane_fuzz" -max_total_time="$seconds" -max_len=1024 -timeout=10 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/" \
  "$build/corpus" fuzz/corpus
