#!/usr/bin/env bash
# The built LV2 bundle through Debian's LV2 host tools (lilv-utils, lv2-dev):
#   lilv_check.sh info     BUNDLES                 lv2info finds the plug-in and its six controls
#   lilv_check.sh validate BUNDLES                 the Turtle files against the LV2 schemas
#   lilv_check.sh describe BUNDLES README VERSION  a released LV2 version from the project's
#                                                  VERSION, and each control's comment the
#                                                  sentence README.md's parameter table gives
#   lilv_check.sh apply    BUNDLES VST_APPLY VST WORK
#                                                  lv2apply's render is the VST render, bit for bit
#   lilv_check.sh presets  BUNDLES VST_APPLY VST WORK
#                                                  lv2info lists every factory preset, and each
#                                                  one's values rendered by lv2apply are the
#                                                  VST render with the table's, bit for bit
# BUNDLES is the folder that holds quorvane.lv2.
set -euo pipefail
mode=$1 bundles=$2
uri=urn:tallowmere:quorvane
# The system's own bundles too: they describe the LV2 classes the plug-in names.
export LV2_PATH="$bundles:/usr/lib/lv2"
fail() { echo "lilv_check $mode: $*" >&2; exit 1; }

case $mode in
info)
  command -v lv2info >/dev/null || fail "no lv2info (scripts/install-deps installs lilv-utils)"
  info=$(lv2info "$uri") || fail "lv2info does not find $uri"
  grep -q $'^\tName: *Quorvane$' <<<"$info" || fail "no name Quorvane in: $info"
  grep -q $'^\tClass: *Reverb Plugin$' <<<"$info" || fail "not a Reverb Plugin: $info"
  grep -q $'^\tOptional Features: *http://lv2plug.in/ns/lv2core#hardRTCapable$' <<<"$info" ||
    fail "hardRTCapable not listed"
  ! grep -q $'^\tRequired Features:' <<<"$info" || fail "features are required"
  # One line per port: index, symbol, name, minimum, maximum, default.
  ports=$(awk -F': *' '
    /^\tPort [0-9]+:$/ { if (p != "") print p; sub(/^\tPort /, ""); sub(/:$/, ""); p = $0 }
    /^\t\tSymbol:/  { p = p " " $2 }
    /^\t\tName:/    { p = p " " $2 }
    /^\t\tMinimum:/ { p = p " " $2 }
    /^\t\tMaximum:/ { p = p " " $2 }
    /^\t\tDefault:/ { p = p " " $2 }
    END { if (p != "") print p }' <<<"$info")
  expected="0 in_left Left In
1 in_right Right In
2 out_left Left Out
3 out_right Right Out
4 regen Regen 0.000000 1.000000 0.500000
5 derez Derez 0.000000 1.000000 1.000000
6 filter Filter 0.000000 1.000000 0.500000
7 early_rf EarlyRF 0.000000 1.000000 0.500000
8 predelay Predlay 0.000000 1.000000 0.000000
9 dry_wet Dry/Wet 0.000000 1.000000 0.500000"
  [ "$ports" = "$expected" ] || fail "ports differ; lv2info lists:
$ports"
  echo "lilv_check info: Quorvane, a Reverb Plugin, with its ten ports as expected"
  ;;
validate)
  command -v lv2_validate >/dev/null || fail "no lv2_validate (scripts/install-deps installs lv2-dev)"
  command -v sord_validate >/dev/null || fail "no sord_validate (scripts/install-deps installs sordi)"
  report=$(lv2_validate "$bundles"/quorvane.lv2/*.ttl 2>&1) || fail "$report"
  grep -q '^Found 0 errors' <<<"$report" || fail "$report"
  echo "lilv_check validate: $(grep '^Found' <<<"$report")"
  ;;
describe)
  readme=$3 version=$4
  command -v sordi >/dev/null || fail "no sordi (scripts/install-deps installs sordi)"
  triples=$(sordi "$bundles/quorvane.lv2/quorvane.ttl") || fail "sordi cannot read quorvane.ttl"
  integer() { sed -n "s|^<$uri> <http://lv2plug.in/ns/lv2core#$1> \"\([0-9]*\)\".*|\1|p" <<<"$triples"; }
  IFS=. read -r major minor patch <<<"$version"
  # LV2 reads a minor version of 0, or an odd one, as a development release.
  [ "$(integer minorVersion)" = $((100 * major + 2 * minor)) ] && [ "$(integer microVersion)" = "$patch" ] ||
    fail "version $(integer minorVersion).$(integer microVersion), not the one $version gives"
  # Name and comment of every port that has a comment, against the table's rows.
  comments=$(awk '
    { object = substr($0, length($1) + length($2) + 3); sub(/ \.$/, "", object); gsub(/^"|"$/, "", object) }
    $2 == "<http://lv2plug.in/ns/lv2core#name>" { name[$1] = object }
    $2 == "<http://www.w3.org/2000/01/rdf-schema#comment>" { comment[$1] = object }
    END { for (port in comment) print name[port] "\t" comment[port] }' <<<"$triples" | sort)
  table=$(awk -F' *[|] *' '/^[|] index [|] name [|]/ { on = 1; next } on && !/^[|]/ { exit }
    on && /^[|] [0-9]/ { print $3 "\t" $5 }' "$readme" | sort)
  [ "$(wc -l <<<"$table")" = 6 ] || fail "README.md's parameter table has not six rows: $table"
  [ "$comments" = "$table" ] || fail "the ports' comments:
$comments
are not README.md's:
$table"
  echo "lilv_check describe: version $(integer minorVersion).$(integer microVersion); the six controls' comments are the README's"
  ;;
apply)
  vst_apply=$3 vst=$4 work=$5
  command -v lv2apply >/dev/null || fail "no lv2apply (scripts/install-deps installs lilv-utils)"
  rm -rf "$work" && mkdir -p "$work"
  # lv2apply runs one frame per call at the file's rate; vst_apply does the same.
  # A stereo file with controls set, then a mono file at another rate with the defaults.
  "$vst_apply" --noise 96000 48000 2 "$work/stereo.wav"
  lv2apply -c regen 0.7 -c filter 0.3 -c predelay 0.05 -c dry_wet 0.8 \
    -i "$work/stereo.wav" -o "$work/stereo-lv2.wav" "$uri" || fail "lv2apply failed"
  "$vst_apply" "$vst" "$work/stereo.wav" "$work/stereo-vst.wav" 0=0.7 2=0.3 4=0.05 5=0.8
  "$vst_apply" --same "$work/stereo-lv2.wav" "$work/stereo-vst.wav" || fail "stereo renders differ"
  "$vst_apply" --noise 66150 44100 1 "$work/mono.wav"
  lv2apply -i "$work/mono.wav" -o "$work/mono-lv2.wav" "$uri" || fail "lv2apply failed"
  "$vst_apply" "$vst" "$work/mono.wav" "$work/mono-vst.wav"
  "$vst_apply" --same "$work/mono-lv2.wav" "$work/mono-vst.wav" || fail "mono renders differ"
  echo "lilv_check apply: lv2apply's renders are the VST renders, bit for bit"
  ;;
presets)
  vst_apply=$3 vst=$4 work=$5
  for tool in lv2info lv2apply sordi; do
    command -v $tool >/dev/null || fail "no $tool (scripts/install-deps installs lilv-utils and sordi)"
  done
  rm -rf "$work" && mkdir -p "$work"
  # lilv finds the presets through the manifest and reads their labels from presets.ttl.
  info=$(lv2info "$uri") || fail "lv2info does not find $uri"
  listed=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t*$/ { exit }
    on { sub(/^\t +/, ""); print }' <<<"$info" | sort)
  table=$("$vst_apply" --presets | sort)
  [ "$listed" = "$table" ] ||
    fail "lv2info lists the presets: $(paste -sd, <<<"$listed"); the table holds: $(paste -sd, <<<"$table")"
  # Each preset's port values as lv2apply's -c options, by label, from the Turtle
  # as a host reads it: the preset's lv2:port nodes, each a symbol and a value.
  controls=$(sordi "$bundles/quorvane.lv2/presets.ttl" | awk '
    { object = substr($0, length($1) + length($2) + 3); sub(/ \.$/, "", object) }
    $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { gsub(/^"|"$/, "", object); label[$1] = object }
    $2 == "<http://lv2plug.in/ns/lv2core#port>" { preset[object] = $1 }
    $2 == "<http://lv2plug.in/ns/lv2core#symbol>" { gsub(/"/, "", object); symbol[$1] = object }
    $2 == "<http://lv2plug.in/ns/ext/presets#value>" { sub(/^"/, "", object); sub(/".*/, "", object); value[$1] = object }
    END {
      for (port in preset) options[preset[port]] = options[preset[port]] " -c " symbol[port] " " value[port]
      for (p in options) print label[p] "\t" options[p]
    }')
  # Bursts with silence between: long enough for the longest predelay and for a tail to ring.
  "$vst_apply" --noise 48000 44100 2 "$work/noise.wav"
  while IFS= read -r name; do
    options=$(awk -F'\t' -v name="$name" '$1 == name { print $2 }' <<<"$controls")
    [ -n "$options" ] || fail "presets.ttl holds no values for $name"
    # shellcheck disable=SC2086  # the options are words: -c, a symbol, a number
    lv2apply $options -i "$work/noise.wav" -o "$work/lv2.wav" "$uri" || fail "lv2apply failed on $name"
    "$vst_apply" --preset "$name" "$vst" "$work/noise.wav" "$work/vst.wav"
    "$vst_apply" --same "$work/lv2.wav" "$work/vst.wav" >/dev/null || fail "$name: the renders differ"
  done <<<"$listed"
  echo "lilv_check presets: lv2info lists the $(wc -l <<<"$listed") factory presets; each renders as in the VST plug-in"
  ;;
*) fail "unknown mode" ;;
esac
