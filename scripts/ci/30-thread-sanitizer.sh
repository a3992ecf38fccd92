#!/usr/bin/env bash
# The plug-in and its concurrency test built with the thread sanitizer: a host's
# control thread works on an instance while its audio thread processes. Only
# that test runs here; any data race it reports fails the run.
set -euo pipefail
jobs=$(nproc)
build=build-tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_SANITIZE=thread -DQUORVANE_BENCH=OFF -DQUORVANE_TOOLS=OFF
cmake --build "$build" -j "$jobs" --target quorvane safety_thread_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$build" --output-on-failure -R '^Concurrency\.'
