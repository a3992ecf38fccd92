# The Debian package's build and checks, shared by the package stages: the
# machine's own (70-package.sh) and the cross-built arm64 one
# (81-aarch64-package.sh). Sourced by a stage that defines fail().

# deb_build BUILD ARCH [CMAKE-ARGUMENTS...]: builds the package in BUILD with
# CPack and sets deb to quorvane_<version>_<ARCH>.deb there.
deb_build() {
  local build=$1 arch=$2 version
  shift 2
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUORVANE_PACKAGE=ON -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF "$@"
  cmake --build "$build" -j "$(nproc)"
  rm -f "$build"/quorvane_*.deb
  (cd "$build" && cpack -G DEB)
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  deb="$build/quorvane_${version}_${arch}.deb"
  [ -f "$deb" ] || fail "no $deb"
}

# deb_check DEB ARCH: the files and their paths, the Architecture and Depends
# fields, and lintian.
deb_check() {
  local deb=$1 arch=$2 files expected presets built depends names library
  echo "$deb holds"
  dpkg-deb -c "$deb"
  # Names one a line, spaces kept (the factory presets are named as they are shown).
  files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | grep -v '^\./usr/share/quorvane/presets/' |
          sort | tr '\n' ' ')
  expected="./usr/bin/quorvane-render ./usr/lib/clap/Quorvane.clap ./usr/lib/lv2/quorvane.lv2/manifest.ttl \
./usr/lib/lv2/quorvane.lv2/presets.ttl \
./usr/lib/lv2/quorvane.lv2/quorvane.so ./usr/lib/lv2/quorvane.lv2/quorvane.ttl \
./usr/lib/lxvst/Quorvane.so ./usr/lib/quorvane/quorvane-plot.so ./usr/share/doc/quorvane/README.md \
./usr/share/doc/quorvane/changelog.gz ./usr/share/doc/quorvane/copyright "
  # The factory presets: each the build wrote from the table, as a .fxp.
  presets=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./usr/share/quorvane/presets/\(..*\)$|\1|p' |
            sort | tr '\n' '/')
  built=$(cd "$(dirname "$deb")/presets" && ls -1 ./*.fxp | sed 's|^\./||' | sort | tr '\n' '/')
  [ -n "$built" ] && [ "$presets" = "$built" ] ||
    fail "the package's presets are '$presets', not the build's '$built'"
  [ "$files" = "$expected" ] || fail "the package holds '$files', not '$expected'"

  # What dpkg-shlibdeps found the binaries to need: the C and C++ runtimes,
  # libsndfile, and Cairo for the drawing module, by the names of the target's own packages (a cross build that
  # resolved against the cross toolchain's copies would name libc6-arm64-cross).
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  names=" $(tr ',' '\n' <<<"$depends" | awk '{print $1}' | tr '\n' ' ')"
  for library in libc6 libstdc++6 libsndfile1 libcairo2; do
    [[ $names == *" $library "* ]] || fail "Depends lacks $library"
  done
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "not an $arch package"

  # Warnings are allowed (ldconfig calls CPack adds for files below /usr/lib; no
  # manual page), errors are not.
  lintian --fail-on error "$deb" || fail "lintian reports errors"
}
