#!/usr/bin/env bash
# The CLAP plug-in in a real host from Debian: Qtractor's plug-in scanner loads
# the Quorvane.clap of the default build (stage 10) through clap_entry, makes and
# initialises an instance, and must list it with 2:2 audio and 6 parameters.
# Qtractor is installed here, not by scripts/install-deps: only this stage needs
# its 75 packages (Qt 6, JACK and the rest, about 130 MB unpacked, without the
# recommends). Cost on 2 cores: about 10 s for the install the first time, from
# Debian's archive over a fast network; then about 1 s (the build is stage 10's,
# the scan itself under a second).
set -euo pipefail
fail() { echo "qtractor: $*" >&2; exit 1; }

source scripts/ci/lib/apt.sh
install_missing qtractor

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target quorvane_clap
bash tests/clap/qtractor_scan.sh build/Quorvane.clap
