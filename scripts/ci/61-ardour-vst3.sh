#!/usr/bin/env bash
# The VST3 bundle through a host nobody here wrote: Ardour's own VST3 scanner
# (ardour-vst3-scanner, the separate process Ardour runs on every new bundle)
# loads the built bundle, reads its factory, makes the processor and reads its
# buses, and must record Quorvane by tallowmere as a reverb with two inputs and
# two outputs, no side chain and no MIDI, under the processor's class ID.
# Ardour is installed here when missing, without its recommends (a desktop's
# worth of LV2 plug-ins the scanner does not need).
# Cost on 2 cores: the scan itself is under a second, the bundle's build a
# no-op after stage 10; the first time, installing Ardour and its dependencies
# (about 12 MB for Ardour, 53 MB installed, and its libraries) takes about 15 s
# from a nearby mirror.
set -euo pipefail
build=build
fail() { echo "ardour vst3: $*" >&2; exit 1; }

source scripts/ci/lib/apt.sh
install_missing ardour
# Debian's ardour7-lua names Ardour's library folder, where the scanner lives too.
lua=$(command -v ardour8-lua || command -v ardour7-lua) || fail "Ardour's Lua tool is not installed"
libdir=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$lua" | head -n 1)
scanner="$libdir/ardour-vst3-scanner"
[ -x "$scanner" ] || fail "no ardour-vst3-scanner in '$libdir'"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quorvane_vst3
bundle=$(realpath "$build/Quorvane.vst3")

# A private home and cache, so that no user configuration is read and the
# cache entry found is the one this scan wrote.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/cache" "$work/config"
status=0
HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" \
  LD_LIBRARY_PATH="$libdir" timeout 60 "$scanner" -v -f "$bundle" </dev/null >"$work/scan.log" 2>&1 ||
  status=$?
sed 's/\x1b\[[0-9;]*m//g' "$work/scan.log"
[ "$status" -eq 0 ] || fail "the scanner exited with $status"
cache=$(find "$work/cache" -name '*.v3i' -type f | head -n 1)
[ -n "$cache" ] || fail "the scanner recorded nothing"

# One class recorded, the processor, with these attributes.
[ "$(grep -c '<VST3Info ' "$cache")" -eq 1 ] || fail "not one class recorded: $(cat "$cache")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for attribute in 'uid="19261807608C4B308DFB28D966156A3C"' 'name="Quorvane"' 'vendor="tallowmere"' \
                 'category="Fx|Reverb"' "version=\"$version\"" 'n_inputs="2"' 'n_outputs="2"' \
                 'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
  grep -qF "$attribute" "$cache" || fail "the scan lacks $attribute: $(cat "$cache")"
done
echo "ardour vst3: Ardour's scanner lists Quorvane by tallowmere, Fx|Reverb, 2 inputs and 2 outputs"
