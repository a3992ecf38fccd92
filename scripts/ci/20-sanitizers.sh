#!/usr/bin/env bash
# The library and the whole test suite built with the address and undefined-
# behaviour sanitizers (float-to-integer overflow included) and run under them:
# the first report fails the run. The benchmarks are left out.
set -euo pipefail
jobs=$(nproc)
build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_SANITIZE=address,undefined,float-cast-overflow -DQUORVANE_BENCH=OFF
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
