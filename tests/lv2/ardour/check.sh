#!/usr/bin/env bash
# Ardour, which loads LV2 natively, renders the same file through the built LV2
# bundle and through the built VST library; the two renders must be the same
# bit for bit. A check to run by hand (Ardour is large), not a CI stage:
#   apt-get install -y --no-install-recommends ardour
#   tests/lv2/ardour/check.sh BUILD_DIR       (BUILD_DIR as from scripts/ci/10-build-and-test.sh)
# About 20 s. Each render works in its own temporary Ardour home.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: check.sh BUILD_DIR}")
vst_apply="$build/tests/lv2/vst_apply"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$vst_apply" --noise 96000 48000 2 "$work/in.wav"
# Ardour's default block, and another with a ring-out tail. (Ardour 7.3 itself
# aborts with some block sizes, 333 among them, even with no plug-in at all.)
for run in "1024 0 0=0.7 5=0.8" "1000 2s 1=0.4 2=0.2 4=0.1"; do
  read -r block tail settings <<<"$run"
  echo "== Ardour, block $block, tail $tail, $settings"
  for format in lv2 vst; do
    plugin="$build/lv2-bundles/quorvane.lv2"
    [ "$format" = vst ] && plugin="$build/Quorvane.so"
    # shellcheck disable=SC2086
    ARDOUR_RENDER_BLOCK=$block ARDOUR_RENDER_TAIL=$tail \
      "$here/ardour-render.sh" "$plugin" "$work/in.wav" "$work/$format.wav" $settings
  done
  "$vst_apply" --same "$work/lv2.wav" "$work/vst.wav"
done
echo "ardour: the LV2 and the VST renders are the same bits"
