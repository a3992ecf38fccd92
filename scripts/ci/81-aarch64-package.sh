#!/usr/bin/env bash
# The Debian package for Linux on 64-bit ARM: quorvane_<version>_arm64.deb,
# cross-built with the same CPack rules and checked as 70-package.sh checks the
# machine's own (the paths, Architecture, the Depends field that dpkg-shlibdeps
# finds from the arm64 multiarch libraries, lintian). Its binaries must be
# aarch64 ones; then it is unpacked with dpkg -x and the unpacked renderer,
# under qemu, renders the impulse response through the unpacked plug-in, and
# lv2info finds the unpacked LV2 bundle. On an aarch64 machine 70-package.sh
# has built and installed this package natively.
# It is built a second time in another folder with the tests, some of which
# run there under qemu, and the two packages are compared file for file.
# Cost on 2 cores (taskset -c 0,1), measured from empty build folders: 80 s,
# of which the cross build with cpack is 14 s, the checks with lintian 1.5 s,
# the second build with the tests 50 s, the emulated tests 8 s, its cpack and
# the comparison 2 s, and the emulated render 3 s; the packages it needs are
# those 80-aarch64.sh has installed.
set -euo pipefail
build=build-arm64-package
fail() { echo "aarch64 package: $*" >&2; exit 1; }

if [ "$(uname -m)" = aarch64 ]; then
  echo "aarch64 package: this machine is one; 70-package.sh has built and installed its package"
  exit 0
fi

. scripts/ci/lib/aarch64.sh
. scripts/ci/lib/deb.sh
aarch64_install googletest
deb_build "$build" arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
deb_check "$deb" arm64
# Again in another folder, with the tests, of which the render comparisons with
# the reference reverb, the pinned render checksums and the kernels' agreement
# run under qemu on the package's flags; 80-aarch64.sh has run every suite on
# the default flags, the sweep of every setting, rate and path among them
# (42 s emulated, left out here).
deb_rebuild_and_test "$deb" "$build-tested" arm64 -R '^(RenderCompare|Kernels)\.' \
  -E 'MatchesReferenceForEverySettingRateAndPath' -- -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake

root=$(mktemp -d "$PWD/$build/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for binary in usr/bin/quorvane-render usr/lib/lxvst/Quorvane.so usr/lib/clap/Quorvane.clap \
              usr/lib/lv2/quorvane.lv2/quorvane.so usr/lib/vst3/Quorvane.vst3/Contents/aarch64-linux/Quorvane.so \
              usr/lib/quorvane/quorvane-plot.so; do
  description=$(file -b "$root/$binary")
  [[ $description == ELF\ 64-bit\ LSB*ARM\ aarch64* ]] || fail "$binary is not an aarch64 ELF: $description"
done
echo "aarch64 package: the renderer, its drawing module and the plug-ins are aarch64 ELF binaries"

# No binfmt_misc here: the emulator is named, and takes the aarch64 C library from /.
qemu=$(command -v qemu-aarch64-static) || fail "no qemu-aarch64-static"
"$qemu" -L / "$root/usr/bin/quorvane-render" --impulse "$root/impulse.wav" \
  --plugin "$root/usr/lib/lxvst/Quorvane.so"
[ "$(stat -c %s "$root/impulse.wav")" -gt 100000 ] || fail "the impulse response is too short"
LV2_PATH="$root/usr/lib/lv2" lv2info urn:tallowmere:quorvane |
  grep -q "Bundle: *file://$root/usr/lib/lv2/quorvane.lv2/" || fail "lv2info does not find the unpacked bundle"
echo "aarch64 package: $deb unpacks; its renderer renders through its plug-in under qemu and lv2info finds its bundle"
