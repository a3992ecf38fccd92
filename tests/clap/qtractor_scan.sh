#!/usr/bin/env bash
# Qtractor's plug-in scanner, a real CLAP host, on the built file: it must list
# Quorvane with a stereo pair in and out, no MIDI and six parameters. The
# scanner reads lines KIND:FILE on its standard input and answers each plug-in
# with CLAP|name|audio in:out|MIDI in:out|params in:out|flags|file|index|id
# (EXT: it offers its state; id: a hash that changes from run to run).
#   bash tests/clap/qtractor_scan.sh build/Quorvane.clap
set -euo pipefail
file=$(realpath "$1")
scanner=${QTRACTOR_PLUGIN_SCAN:-$(dpkg-query -L qtractor 2>/dev/null | grep "/qtractor_plugin_scan$" | head -n 1)}
fail() { echo "qtractor: $*" >&2; exit 1; }
[ -n "$scanner" ] && [ -x "$scanner" ] || fail "no qtractor_plugin_scan (Debian's qtractor package installs it)"

# No display: the scanner makes no window, and Qt's offscreen platform needs none.
answer=$(echo "CLAP:$file" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>/dev/null)
echo "$answer"
IFS='|' read -r kind name audio midi params flags path index _ <<<"$answer"
[ "$kind|$name|$audio|$midi|$params" = "CLAP|Quorvane|2:2|0:0|6:0" ] ||
  fail "expected CLAP|Quorvane|2:2|0:0|6:0, got '$answer'"
[ "$path" = "$file" ] && [ "$index" = 0 ] || fail "listed as $path, index $index"
[[ ",$flags," == *,EXT,* ]] || fail "its state is not seen (flags '$flags')"
echo "qtractor: lists Quorvane from $file with 2:2 audio, no MIDI and 6 parameters, and its state"
