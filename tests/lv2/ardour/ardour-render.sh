#!/usr/bin/env bash
# Render a WAV file through a Linux VST2 or an LV2 plug-in inside Ardour, headless.
#
#   ardour-render.sh [-v] PLUGIN.so IN.wav OUT.wav [INDEX=VALUE ...]
#   ardour-render.sh [-v] BUNDLE.lv2 IN.wav OUT.wav [INDEX=VALUE ...]
#   ardour-render.sh [-v] none IN.wav OUT.wav      (no plug-in: the chain alone)
#
# IN.wav: mono or stereo WAV (any sample format); the session runs at its rate.
# OUT.wav: stereo 32-bit float WAV, the input's length plus ARDOUR_RENDER_TAIL.
# INDEX=VALUE: plug-in parameter (0-based; an LV2 plug-in's control inputs in
# port order) and its value in 0..1, set through Ardour's own parameter controls
# before the render. An LV2 bundle's first plug-in is rendered; Ardour sees no
# other LV2 plug-in than the bundle's and Ardour's own.
#
# Environment:
#   ARDOUR_RENDER_BLOCK  Ardour's processing block size in frames (default 1024)
#   ARDOUR_RENDER_TAIL   frames rendered after the input ends, or seconds with
#                        an "s" suffix, e.g. 2s (default 0)
#   ARDOUR_KEEP=1        keep the temporary session folder (its path is printed)
# Adapted from the team's headless host scripts for LV2; `check.sh` beside it compares formats.
set -u

verbose=0
if [ "${1:-}" = -v ]; then
	verbose=1
	shift
fi
if [ $# -lt 3 ]; then
	sed -n '2,18s/^# \{0,1\}//p' "$0" >&2
	exit 2
fi
plugin=$1 input=$2 output=$3
shift 3

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

for p in "$@"; do
	[[ $p =~ ^[0-9]+=[-+]?[0-9.]+([eE][-+]?[0-9]+)?$ ]] || die "parameter '$p' is not INDEX=VALUE"
done
[ -f "$input" ] || die "no such input file: $input"
input=$(realpath "$input")
out_dir=$(dirname "$output")
[ -d "$out_dir" ] || die "output folder does not exist: $out_dir"
output="$(realpath "$out_dir")/$(basename "$output")"

block=${ARDOUR_RENDER_BLOCK:-1024}
[[ $block =~ ^[0-9]+$ ]] && [ "$block" -ge 1 ] || die "ARDOUR_RENDER_BLOCK must be a positive number of frames"
tail=${ARDOUR_RENDER_TAIL:-0}
[[ $tail =~ ^[0-9]+(\.[0-9]+)?s?$ ]] || die "ARDOUR_RENDER_TAIL must be frames (e.g. 96000) or seconds (e.g. 2s)"

ardour_find_tools
ardour_make_home
start=$(date +%s.%N)

plugin_id=""
if [ -d "$plugin" ]; then
	# An LV2 bundle: Ardour finds it through LV2_PATH, with the system's bundles of LV2's own terms.
	mkdir -p "$ARDOUR_WORK/lv2"
	ln -s "$(realpath "$plugin")" "$ARDOUR_WORK/lv2/$(basename "$plugin")"
	export LV2_PATH="$ARDOUR_WORK/lv2:/usr/lib/lv2"
	uri=$(sed -n 's/^<\(.*\)>$/\1/p' "$plugin/manifest.ttl" | head -n 1)
	[ -n "$uri" ] || die "no plug-in URI in $plugin/manifest.ttl"
	plugin_id="LV2:$uri"
elif [ "$plugin" != none ]; then
	ardour_scan "$plugin"
	[ "$verbose" = 1 ] && ardour_show_log "Ardour VST2 scanner" "$ARDOUR_SCAN_LOG"
	if [ -z "$ARDOUR_V2I" ]; then
		ardour_show_log "Ardour VST2 scanner" "$ARDOUR_SCAN_LOG"
		die "Ardour's scanner recorded nothing for $plugin (exit status $ARDOUR_SCAN_RC)"
	fi
	plugin_id=$(sed -n 's/.*<VST2Info id="\([-0-9]*\)".*/\1/p' "$ARDOUR_V2I" | head -n 1)
	[ -n "$plugin_id" ] || die "no plug-in id in Ardour's scan cache $ARDOUR_V2I"
	plugin_id="LXVST:$plugin_id"
fi

mkdir -p "$ARDOUR_WORK/export"
ardour_run_lua render.lua "$ARDOUR_WORK" "$plugin_id" "$input" "$ARDOUR_WORK/export" \
	"$tail" "$block" 0c9d2b7a-4e61-4f3a-8d52-b1e6a7c03f94 "$@" >"$ARDOUR_WORK/facts"
[ "$verbose" = 1 ] && ardour_show_log "Ardour Lua session" "$ARDOUR_LUA_LOG"

sed 's/^/  /' "$ARDOUR_WORK/facts"
if ! grep -qx 'status: ok' "$ARDOUR_WORK/facts" || [ ! -f "$ARDOUR_WORK/export/render.wav" ]; then
	[ "$verbose" = 1 ] || ardour_show_log "Ardour Lua session" "$ARDOUR_LUA_LOG"
	die "render failed (Ardour exit status $ARDOUR_LUA_RC)"
fi
mv -f "$ARDOUR_WORK/export/render.wav" "$output" || die "cannot write $output"
echo "  wrote: $output"
echo "  seconds: $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') (Ardour $ARDOUR_VERSION)"
