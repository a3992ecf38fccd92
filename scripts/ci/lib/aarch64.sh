# What the aarch64 stages (80-aarch64.sh, 81-aarch64-package.sh) need from
# Debian, installed when missing. Sourced.

# aarch64_install [PACKAGE...]: the cross compiler, qemu, and the target
# system's libraries as Debian's multiarch packages, with the stage's own extras.
# The emulated programs run with the system's own aarch64 C library
# (libc6:arm64), which apt keeps at the machine's libc6 revision: the cross
# toolchain's copy hangs under qemu 7.2 at the first new thread. The package's
# dependencies are found from these same multiarch libraries.
# The renderer's own libraries (libsndfile; FFTW and Cairo for the decay
# measurement and its plot) come the same way; apt brings the machine's copies of
# what they share up to the same revision.
# No recommends: pkg-config:arm64 would take the place of the machine's own.
aarch64_install() {
  local packages=(g++-aarch64-linux-gnu qemu-user-static
                  libc6:arm64 libstdc++6:arm64 libsndfile1-dev:arm64
                  libfftw3-dev:arm64 libcairo2-dev:arm64 libfontconfig-dev:arm64 "$@")
  local missing=() sudo_cmd=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo_cmd[@]}" dpkg --add-architecture arm64
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
