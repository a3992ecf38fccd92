# The Debian package's build and checks, shared by the package stages: the
# machine's own (70-package.sh) and the cross-built arm64 one
# (81-aarch64-package.sh). Sourced by a stage that defines fail().

# deb_build BUILD ARCH [CMAKE-ARGUMENTS...]: builds the package in BUILD with
# CPack, as the README's commands do, and sets deb to
# quorvane_<version>_<ARCH>.deb there.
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

# deb_rebuild_and_test DEB BUILD ARCH CTEST-ARGUMENTS -- [CMAKE-ARGUMENTS...]:
# the same package built again from the same commit in another folder, BUILD,
# this time with the tests, which run there (ctest with CTEST-ARGUMENTS) on
# the binaries built with the package's flags; then the two packages must hold
# the same files, file for file: names, order, modes, owners, times and bytes,
# the control files included. So the package is reproducible, and the tested
# binaries are the ones it ships.
deb_rebuild_and_test() {
  local first=$1 build=$2 arch=$3 ctest_args=() second list_a list_b tree
  shift 3
  while [ $# -gt 0 ] && [ "$1" != -- ]; do ctest_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  rm -rf "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUORVANE_PACKAGE=ON -DQUORVANE_TESTS=ON -DQUORVANE_BENCH=OFF "$@"
  cmake --build "$build" -j "$(nproc)"
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${ctest_args[@]}" ||
    fail "the tests fail on the package build"
  (cd "$build" && cpack -G DEB)
  second="$build/$(basename "$first")"
  [ -f "$second" ] || fail "no $second"

  # The archives' listings, with every entry's mode, owner and full time, in order.
  list_a=$(dpkg-deb --fsys-tarfile "$first" | tar -tv --full-time --numeric-owner)
  list_b=$(dpkg-deb --fsys-tarfile "$second" | tar -tv --full-time --numeric-owner)
  [ "$list_a" = "$list_b" ] || fail "the two builds' packages list other files:
$(diff <(echo "$list_a") <(echo "$list_b"))"
  tree=$(mktemp -d "$PWD/$build/compare.XXXXXX")
  dpkg-deb --raw-extract "$first" "$tree/a"
  dpkg-deb --raw-extract "$second" "$tree/b"
  diff -r "$tree/a" "$tree/b" || fail "the two builds' packages differ in the files above"
  rm -rf "$tree"
  if cmp -s "$first" "$second"; then
    echo "$first and $second, built in two folders, are the same bytes"
  else
    echo "$first and $second, built in two folders, hold the same files (the archives differ)"
  fi
}

# deb_check DEB ARCH: the files and their paths, the Architecture and Depends
# fields, and lintian.
deb_check() {
  local deb=$1 arch=$2 files expected presets built depends names library vst3_platform control tree found report
  echo "$deb holds"
  dpkg-deb -c "$deb"
  # Names one a line, spaces kept (the factory presets are named as they are shown).
  files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | grep -v '^\./usr/share/quorvane/presets/' |
          sort | tr '\n' ' ')
  # The VST3 bundle's binary sits in the folder named for the processor as the
  # kernel names it.
  case $arch in
    amd64) vst3_platform=x86_64-linux ;;
    arm64) vst3_platform=aarch64-linux ;;
    *) fail "no VST3 folder known for $arch" ;;
  esac
  expected="./usr/bin/quorvane-render ./usr/lib/clap/Quorvane.clap ./usr/lib/lv2/quorvane.lv2/manifest.ttl \
./usr/lib/lv2/quorvane.lv2/presets.ttl \
./usr/lib/lv2/quorvane.lv2/quorvane.so ./usr/lib/lv2/quorvane.lv2/quorvane.ttl \
./usr/lib/lxvst/Quorvane.so ./usr/lib/quorvane/quorvane-plot.so \
./usr/lib/vst3/Quorvane.vst3/Contents/Resources/moduleinfo.json \
./usr/lib/vst3/Quorvane.vst3/Contents/$vst3_platform/Quorvane.so ./usr/share/doc/quorvane/README.md \
./usr/share/doc/quorvane/changelog.gz ./usr/share/doc/quorvane/copyright \
./usr/share/man/man1/quorvane-render.1.gz "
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

  # No maintainer scripts: nothing is to be done on installing or removing it.
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
  [ "$control" = "./control ./md5sums " ] || fail "the control archive holds '$control'"

  # Nothing of the machine that built it: no path of the checkout or the build
  # folder in any installed file.
  tree=$(mktemp -d "$PWD/$(dirname "$deb")/strings.XXXXXX")
  dpkg-deb -x "$deb" "$tree"
  found=$(find "$tree" -type f -print0 | while IFS= read -r -d '' file; do
             strings -a "$file" | grep -F -e "$PWD" -e "$(realpath "$(dirname "$deb")")" |
               sed "s|^|${file#"$tree"}: |" || true
           done)
  rm -rf "$tree"
  [ -z "$found" ] || fail "installed files name the build machine's folders:
$found"

  # lintian, pedantic tags and all: not one tag.
  report=$(lintian --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  [ -z "$report" ] || fail "lintian --pedantic reports:
$report"
  echo "$deb: lintian --pedantic reports nothing; no installed file names the build machine's folders"
}
