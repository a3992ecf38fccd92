#!/usr/bin/env bash
# The Windows archive: Quorvane.dll and Quorvane.clap cross-built for packaging
# and zipped by CPack with the README and the licence; the archive's contents checked.
# Cost on 2 cores (taskset -c 0,1), measured from an empty build folder: 3 s
# (the plug-in alone is built; no tests).
set -euo pipefail
jobs=$(nproc)
build=build-win-package
fail() { echo "windows archive: $*" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUORVANE_PACKAGE=ON \
  -DQUORVANE_TESTS=OFF -DQUORVANE_TOOLS=OFF -DQUORVANE_BENCH=OFF
cmake --build "$build" -j "$jobs" --target quorvane quorvane_clap
rm -f "$build"/Quorvane-*.zip
(cd "$build" && cpack -G ZIP)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="Quorvane-${version}-windows-x86_64"
archive="$build/$name.zip"
[ -f "$archive" ] || fail "no $archive"
files=$(cd "$build" && cmake -E tar tf "$name.zip" | grep -v '/$' | sort | tr '\n' ' ')
expected="$name/LICENSE $name/Quorvane.clap $name/Quorvane.dll $name/README.md "
[ "$files" = "$expected" ] || fail "the archive holds '$files', not '$expected'"
echo "windows archive: $archive holds Quorvane.dll, Quorvane.clap, README.md and LICENSE"
