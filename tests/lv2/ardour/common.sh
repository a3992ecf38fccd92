# shellcheck shell=bash
# Set-up for ardour-render.sh (sourced, not run).
#
# It finds Debian's Ardour tools, gives Ardour a private, throw-away home (so no
# user configuration is read and nothing outside the temporary folder is
# written), and runs Ardour's own VST2 scanner on one plug-in file, exactly as
# Ardour does before it will load a plug-in.

ARDOUR_HOST_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

die() {
	echo "error: $*" >&2
	exit 1
}

# Ardour's headless Lua session tool and its VST2 scanner.
# Override with ARDOUR_LUA, ARDOUR_LIBDIR or ARDOUR_VST_SCANNER.
ardour_find_tools() {
	local c
	if [ -z "${ARDOUR_LUA:-}" ]; then
		for c in ardour8-lua ardour7-lua ardour-lua; do
			if command -v "$c" >/dev/null 2>&1; then
				ARDOUR_LUA=$(command -v "$c")
				break
			fi
		done
	fi
	[ -n "${ARDOUR_LUA:-}" ] ||
		die "Ardour's Lua session tool (ardour7-lua) is not on PATH: apt-get install -y ardour"
	# Debian's ardour7-lua is a shell wrapper that names Ardour's library folder,
	# where the scanner lives too.
	if [ -z "${ARDOUR_LIBDIR:-}" ]; then
		ARDOUR_LIBDIR=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$ARDOUR_LUA" 2>/dev/null | head -n 1)
	fi
	ARDOUR_VST_SCANNER=${ARDOUR_VST_SCANNER:-$ARDOUR_LIBDIR/ardour-vst-scanner}
	[ -x "$ARDOUR_VST_SCANNER" ] ||
		die "Ardour's VST2 scanner not found (looked for '$ARDOUR_VST_SCANNER'); set ARDOUR_VST_SCANNER"
	ARDOUR_VERSION=$("$ARDOUR_LUA" -V </dev/null 2>/dev/null | sed -n 's/^ardour-lua version //p' | head -n 1)
}

# A private temporary home for one run; removed on exit unless ARDOUR_KEEP=1.
ardour_make_home() {
	ARDOUR_WORK=$(mktemp -d -t ardour-host.XXXXXXXX) || die "mktemp failed"
	if [ "${ARDOUR_KEEP:-0}" = 1 ]; then
		echo "keeping work folder: $ARDOUR_WORK" >&2
	else
		trap 'rm -rf "$ARDOUR_WORK"' EXIT
	fi
	mkdir -p "$ARDOUR_WORK/home" "$ARDOUR_WORK/config" "$ARDOUR_WORK/cache" \
		"$ARDOUR_WORK/lxvst" "$ARDOUR_WORK/empty" || die "cannot populate $ARDOUR_WORK"
	export HOME="$ARDOUR_WORK/home"
	export XDG_CONFIG_HOME="$ARDOUR_WORK/config"
	export XDG_CACHE_HOME="$ARDOUR_WORK/cache"
	export XDG_DATA_HOME="$ARDOUR_WORK/home"
	# Ardour's first-run default for its Linux VST search path is LXVST_PATH.
	# Only the plug-in under test is in it; other formats see nothing at all.
	export LXVST_PATH="$ARDOUR_WORK/lxvst"
	unset LXVST_PLUGINS VST_PATH VST_PLUGINS
	export VST3_PATH="$ARDOUR_WORK/empty"
	export LV2_PATH="$ARDOUR_WORK/empty"
	export LADSPA_PATH="$ARDOUR_WORK/empty"
	# Our own float WAV export preset (no dither, no normalisation, session rate).
	export ARDOUR_EXPORT_FORMATS_PATH="$ARDOUR_HOST_DIR/export"
}

# Run Ardour's scanner on one plug-in, as Ardour would before using it.
# Sets ARDOUR_PLUGIN_LINK (the path Ardour knows the plug-in by), ARDOUR_SCAN_LOG,
# ARDOUR_SCAN_RC and ARDOUR_V2I (the cache file the scanner wrote, empty if none).
ardour_scan() {
	local so=$1 real base
	[ -f "$so" ] || die "no such plug-in file: $so"
	real=$(realpath "$so") || die "cannot resolve $so"
	base=$(basename "$real")
	case $base in
	*.so) ;;
	*) base=$base.so ;; # Ardour only looks at files ending in .so
	esac
	ARDOUR_PLUGIN_LINK="$LXVST_PATH/$base"
	ln -s "$real" "$ARDOUR_PLUGIN_LINK" || die "cannot link $real into $LXVST_PATH"
	ARDOUR_SCAN_LOG="$ARDOUR_WORK/scan.log"
	ARDOUR_SCAN_RC=0
	LD_LIBRARY_PATH="$ARDOUR_LIBDIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
		timeout "${ARDOUR_SCAN_TIMEOUT:-60}" "$ARDOUR_VST_SCANNER" -v -f "$ARDOUR_PLUGIN_LINK" \
		</dev/null >"$ARDOUR_SCAN_LOG" 2>&1 || ARDOUR_SCAN_RC=$?
	ARDOUR_V2I=$(find "$XDG_CACHE_HOME" -name '*.v2i' -type f | head -n 1)
	# Ardour trusts the cache only if the plug-in file is strictly older, in
	# whole seconds; a plug-in built in the same second as the scan would be
	# silently left out of Ardour's plug-in list.
	if [ -n "$ARDOUR_V2I" ]; then
		local plugin_mtime cache_mtime
		plugin_mtime=$(stat -L -c %Y "$ARDOUR_PLUGIN_LINK")
		cache_mtime=$(stat -c %Y "$ARDOUR_V2I")
		if [ "$cache_mtime" -le "$plugin_mtime" ]; then
			touch -m -d "@$((plugin_mtime + 1))" "$ARDOUR_V2I"
		fi
	fi
}

# Run one of our Lua scripts in Ardour's headless session tool.
# Lines the script prints with the prefix "@@ " are its results; everything
# else (Ardour's own chatter) goes to ARDOUR_LUA_LOG.
ardour_run_lua() {
	local script=$1
	shift
	ARDOUR_LUA_LOG="$ARDOUR_WORK/lua.log"
	ARDOUR_LUA_RC=0
	(cd "$ARDOUR_WORK" &&
		timeout "${ARDOUR_LUA_TIMEOUT:-600}" "$ARDOUR_LUA" "$ARDOUR_HOST_DIR/$script" "$@" \
			</dev/null >"$ARDOUR_LUA_LOG" 2>&1) || ARDOUR_LUA_RC=$?
	sed -n 's/^@@ //p' "$ARDOUR_LUA_LOG"
}

# Show a log on failure or when asked (-v).
ardour_show_log() {
	local title=$1 file=$2
	[ -s "$file" ] || return 0
	echo "---- $title ----" >&2
	# Ardour's scanner prints coloured assertion texts from some plug-ins.
	sed 's/\x1b\[[0-9;]*m//g' "$file" | grep -v '^@@ ' >&2
	echo "---- end of $title ----" >&2
}
