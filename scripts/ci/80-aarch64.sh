#!/usr/bin/env bash
# Linux on 64-bit ARM: the plug-in, the render tool and every test suite
# cross-built with Debian's aarch64 compiler and run under qemu-user, so the
# ARM build gives the same bits as the x86-64 one (the render comparisons and
# the pinned checksums, the same values as on x86-64, say so). On an aarch64
# machine the default build is this build, and stage 10 has run it.
# Cost on 2 cores: about 2.5 minutes once the packages are in (the build
# 35 s, the emulated tests 100 s, of which the longest render comparison
# takes 77 s on one core); the packages add their download the first time.
set -euo pipefail
jobs=$(nproc)
build=build-arm64

if [ "$(uname -m)" = aarch64 ]; then
  echo "aarch64: this machine is one; the default build has been tested natively"
  exit 0
fi

# GoogleTest is built from its sources (googletest), as for Windows.
. scripts/ci/lib/aarch64.sh
aarch64_install googletest

fail() { echo "aarch64: $*" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUORVANE_BENCH=OFF
# Without the emulator the build would keep to the host tests, which could not run.
grep -q '^QUORVANE_QEMU_AARCH64:FILEPATH=/' "$build/CMakeCache.txt" ||
  fail "the toolchain file found no qemu-aarch64 to run the tests under"
cmake --build "$build" -j "$jobs"

# Every product rounded on its own: a fused multiply-add in the plug-in would
# mean some source was built without -ffp-contract=off, and its output would
# differ from x86-64's in the last bits.
for plugin in "$build/Quorvane.so" "$build/Quorvane.clap"; do
  fused=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$plugin" |
          grep -cE $'\t(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\\b' || true)
  [ "$fused" -eq 0 ] || fail "$plugin has $fused fused multiply-add instructions"
  echo "aarch64: $plugin has no fused multiply-add"
done

ctest --test-dir "$build" --output-on-failure -j "$jobs"
