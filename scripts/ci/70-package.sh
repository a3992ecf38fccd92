#!/usr/bin/env bash
# The Debian package: built with CPack, its contents, paths and dependencies
# checked, lintian --pedantic run on it; built again in another folder with
# every test suite, run there on the package's flags, and the two packages
# compared file for file; then installed with apt into a minimal Debian made
# here with debootstrap, where the installed quorvane-render renders the impulse
# response through the installed plug-in and draws its decay with the installed
# drawing module, and lv2info finds the installed bundle.
# Cost on 2 cores (taskset -c 0,1), measured from empty build folders: 100 s,
# of which the build with cpack is 12 s, the checks 1.5 s (lintian 1.1 s), the
# second build with the tests 45 s, their run 5 s, its cpack and the
# comparison 5 s, and debootstrap with the install about 30 s (the network's
# speed decides that part); the plot drawn there adds about half a second.
set -euo pipefail
build=build-package
root_needed() { [ "$(id -u)" -eq 0 ] || { echo "package: $* needs root (CI runs as root)" >&2; exit 1; }; }
fail() { echo "package: $*" >&2; exit 1; }

. scripts/ci/lib/deb.sh
arch=$(dpkg --print-architecture)
deb_build "$build" "$arch"
deb_check "$deb" "$arch"
# Again in another folder, with every test suite run on the package's flags.
deb_rebuild_and_test "$deb" "$build-tested" "$arch" --

# A fresh minimal Debian of the machine's own release, installed from its
# archive, with nothing of this checkout in it.
root_needed "debootstrap and chroot"
. /etc/os-release
mirror=${QUORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d "$PWD/$build/root.XXXXXX")
chmod 755 "$root"  # apt fetches as its own user, which must reach the root
trap 'rm -rf "$root"' EXIT
debootstrap --variant=minbase "$VERSION_CODENAME" "$root" "$mirror" >"$build/debootstrap.log" 2>&1 ||
  { tail -n 20 "$build/debootstrap.log" >&2; fail "debootstrap failed"; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root apt-get update -qq
# apt resolves the Depends field from the archive: a missing dependency fails here.
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" lilv-utils
in_root dpkg -L quorvane
in_root quorvane-render --impulse /tmp/impulse.wav
[ "$(stat -c %s "$root/tmp/impulse.wav")" -gt 100000 ] || fail "the impulse response is too short"
# Nothing of the build is in the root: the drawing module is found where the package put it.
in_root quorvane-render -q --plot /tmp/decay.png /tmp/impulse.wav
[ "$(head -c 8 "$root/tmp/decay.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "the installed renderer drew no PNG"
in_root lv2info urn:tallowmere:quorvane | grep -q 'Bundle: *file:///usr/lib/lv2/quorvane.lv2/' ||
  fail "lv2info does not find the installed bundle"
in_root lv2info urn:tallowmere:quorvane | grep -q $'^\tPresets:' ||
  fail "lv2info finds no presets in the installed bundle"
echo "package: $deb installs into a fresh $VERSION_CODENAME; the installed renderer and lv2info find the installed plug-ins, and the renderer its drawing module"
