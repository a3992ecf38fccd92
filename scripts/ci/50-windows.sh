#!/usr/bin/env bash
# The Windows plug-ins: Quorvane.dll (VST 2.4) and Quorvane.clap cross-built
# with mingw-w64, their exports and imports checked, and the host-level tests
# of each run under wine, headless, from beside both.
set -euo pipefail
jobs=$(nproc)
build=build-win
objdump=x86_64-w64-mingw32-objdump

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUORVANE_TOOLS=OFF -DQUORVANE_BENCH=OFF
cmake --build "$build" -j "$jobs" --target quorvane host_tests quorvane_clap clap_tests
dll="$build/Quorvane.dll"
tests="$build/host_tests.exe"
clap="$build/Quorvane.clap"
clap_tests="$build/clap_tests.exe"

fail() { echo "windows: $*" >&2; exit 1; }

# A host finds the plug-in by these two names; nothing else is exported.
exports_of() {
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                          on && NF == 0 {on = 0}
                          on {print $NF}' | sort | tr '\n' ' '
}
exports=$(exports_of "$dll")
[ "$exports" = "VSTPluginMain main " ] || fail "$dll exports '$exports', not 'VSTPluginMain main'"
# A CLAP host finds the one data symbol.
exports=$(exports_of "$clap")
[ "$exports" = "clap_entry " ] || fail "$clap exports '$exports', not 'clap_entry'"

# Only the system's own DLLs: a runtime DLL beside the plug-in is one a user lacks.
for binary in "$dll" "$tests" "$clap" "$clap_tests"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f | tr '\n' ' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "$binary imports '$imports'"
done
echo "windows: $dll exports VSTPluginMain and main, $clap clap_entry; they and their tests import only KERNEL32.dll and msvcrt.dll"

# Wine runs x86-64 Windows programs only on an x86-64 machine.
if [ "$(uname -m)" != x86_64 ]; then
  echo "windows: not an x86-64 machine; the host tests are left to one that is"
  exit 0
fi

# Wine: Debian's wine package gives /usr/bin/wine; wine64 alone has only its loader.
wine=$(command -v wine || true)
if [ -z "$wine" ]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER="$wine"  # what Debian's wine launcher would set
fi
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] && [ -x "$wineserver" ] || fail "wine is not installed (scripts/install-deps installs it)"

# A private prefix and home, so neither the user's wine set-up nor an earlier run counts.
WINEPREFIX=$(mktemp -d)
HOME=$(mktemp -d)
export WINEPREFIX HOME
export WINEDEBUG=-all
# No crash dialog (without it a crashing program can exit 0), no menus, no .NET or HTML engine.
export WINEDLLOVERRIDES="winedbg.exe,winemenubuilder.exe,mscoree,mshtml=d"
output=$(mktemp)
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$HOME" "$output"
}
trap cleanup EXIT

# Wine's background services inherit the output of the program that starts them:
# they are started here, apart, so the test run's output closes when the test does.
# Setting up a prefix now and then fails for no reason of ours: once more from
# scratch, then give up with what wine said.
boot() {
  "$wineserver" -p </dev/null >/dev/null 2>&1
  timeout 120 "$wine" wineboot --init </dev/null >"$output" 2>&1
}
if ! boot; then
  echo "windows: wine could not set up its prefix; trying once more" >&2
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
  boot || { tail -n 20 "$output" >&2; fail "wine could not set up its prefix"; }
fi

# Each test program from the build folder, beside the plug-ins it loads.
run_tests() {
  local program=$1 status=0
  (cd "$build" && timeout 300 "$wine" "$program" </dev/null >"$output" 2>&1) || status=$?
  tr -d '\r' <"$output"
  if [ "$status" -ne 0 ]; then fail "$program exited with $status"; fi
  grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.$' <(tr -d '\r' <"$output") ||
    fail "$program exited 0 but did not report its tests as passed"
  ! grep -q '^\[  FAILED  \]' <(tr -d '\r' <"$output") || fail "$program reported failures"
}
run_tests host_tests.exe
run_tests clap_tests.exe
echo "windows: the VST and CLAP host tests passed under wine"
