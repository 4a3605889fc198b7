#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a user gets from a build: installs it into a temporary prefix, runs the
# installed programs on the bundled example, checks their versions and lints
# the manual pages; then builds the Debian packages the way a packager does
# (a build folder configured for /usr, build-deb) and inspects and lints them.
# Usage: .ci/install-check.sh BUILD-FOLDER (configured and built)
set -euo pipefail

check_name=install-check
# shellcheck source=build-folder-check.sh
source "$(dirname "$0")/build-folder-check.sh"
deb_build=$source_dir/build-deb

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"

# Any warning at all fails the check, as groff still exits 0 on warnings.
lint_page() {
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1) || fail "groff failed on $1: $warnings"
  [[ -z $warnings ]] || fail "groff warns on $1:"$'\n'"$warnings"
  [[ -n $(groff -man -Tutf8 "$1" 2>/dev/null) ]] || fail "$1 renders empty"
}

echo "== install into a temporary prefix"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix"
programs=(qvkconv)
for program in qvkview qvkprep; do
  if [[ -x $prefix/bin/$program ]]; then
    programs+=("$program")
  elif [[ -n $(find "$build" -maxdepth 3 -type f -name "$program" -perm -u+x -print -quit) ]]; then
    fail "$program is built but not installed"
  else
    echo "install-check: $program not built; its checks are skipped" >&2
  fi
done

echo "== manual pages: ${programs[*]}"
for program in "${programs[@]}"; do
  page=$prefix/share/man/man1/$program.1.gz
  [[ -f $page ]] || fail "share/man/man1/$program.1.gz not installed"
  gzip -t "$page" || fail "$page is no gzip file"
  gzip -dc "$page" >"$tmp/$program.1"
  grep -q "^@\|@PROJECT_VERSION@" "$tmp/$program.1" && fail "$program.1 has an unreplaced @...@"
  grep -Eq "^\.TH [A-Z]+ 1 [^ ]+ \"qvkconv ${version//./\\.}\"" "$tmp/$program.1" ||
    fail "$program.1 does not give version $version in its .TH line: $(grep '^\.TH' "$tmp/$program.1")"
  lint_page "$tmp/$program.1"
done

echo "== shell completions: ${programs[*]}"
for program in "${programs[@]}"; do
  for file in "share/bash-completion/completions/$program" "share/zsh/site-functions/_$program" \
    "share/fish/vendor_completions.d/$program.fish"; do
    [[ -f $prefix/$file ]] || fail "$file not installed"
  done
done

echo "== --version of every program but qvkconv, whose command line has no options"
for program in "${programs[@]:1}"; do
  out=$("$prefix/bin/$program" --version) || fail "$program --version ended with exit code $?"
  [[ $out == "$program $version" ]] || fail "$program --version printed '$out', not '$program $version'"
done
PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
[[ $(pkg-config --modversion qvk) == "$version" ]] || fail "pkg-config --modversion qvk is not $version"

echo "== installed qvkconv on the bundled example"
run=$tmp/run
mkdir "$run"
cp "$source_dir/examples/HILLS.BMP" "$run/"
status=0
(cd "$run" && "$prefix/bin/qvkconv" HILLS.BMP </dev/null >console.txt) || status=$?
cat "$run/console.txt"
[[ $status -eq 0 ]] || fail "qvkconv ended with exit code $status"
[[ -s $run/HILLS.QVK ]] || fail "qvkconv left no HILLS.QVK"
[[ ! -e $run/HILLS.QVR ]] || fail "qvkconv left its work file HILLS.QVR"
[[ $(head -c 4 "$run/HILLS.QVK" | od -An -tx1 | tr -d ' \n') == 51564b01 ]] ||
  fail "HILLS.QVK does not begin with QVK and the format byte 1"

if [[ " ${programs[*]} " == *" qvkview "* ]]; then
  echo "== installed qvkview on the result"
  summary=$(cd "$run" && "$prefix/bin/qvkview" HILLS.QVK HILLS.png) || fail "qvkview ended with exit code $?"
  echo "$summary"
  pattern='^HILLS\.QVK: packed image, 100 x 160 pixels, 40 bands of 200 bytes, 8002 bytes packed into [0-9]+ \([0-9]+%\)$'
  [[ $summary =~ $pattern ]] || fail "unexpected qvkview summary: $summary"
  [[ $(head -c 8 "$run/HILLS.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "qvkview wrote no PNG"
fi

if [[ " ${programs[*]} " == *" qvkprep "* ]]; then
  echo "== installed qvkprep on the bundled example"
  (cd "$run" && "$prefix/bin/qvkprep" --classic HILLS.BMP -o PREP.QVK -o PREP.png) || fail "qvkprep ended with exit code $?"
  cmp -s "$run/PREP.QVK" "$run/HILLS.QVK" || fail "qvkprep --classic differs from qvkconv on HILLS.BMP"
  [[ $(head -c 8 "$run/PREP.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "qvkprep wrote no PNG"
fi

# A package is built from a build folder configured for /usr, as a packager
# does it: the library then goes into the multiarch folder.
echo "== Debian packages (built in ${deb_build#"$source_dir"/})"
cmake -S "$source_dir" -B "$deb_build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DQVK_BENCH=OFF >"$tmp/configure.log" 2>&1 || {
  cat "$tmp/configure.log" >&2
  fail "configuring $deb_build failed"
}
cmake --build "$deb_build" -j8 >"$tmp/build.log" 2>&1 || {
  cat "$tmp/build.log" >&2
  fail "building $deb_build failed"
}
(cd "$deb_build" && cpack -G DEB -B "$tmp/deb") >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
}
shopt -s nullglob
debs=("$tmp"/deb/*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 2 ]] || fail "expected two packages (qvkconv, libqvk-dev), found ${#debs[@]}"

package_file() { echo "$tmp/deb/${1}_${version}_$(dpkg --print-architecture).deb"; }
field() { dpkg-deb -f "$(package_file "$1")" "$2"; }
contains() {
  local contents=$1 file=$2
  grep -Eq "^\./usr/${file//./\\.}\$" <<<"$contents" || fail "the package lacks /usr/$file"$'\n'"$contents"
}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

for package in qvkconv libqvk-dev; do
  deb=$(package_file "$package")
  [[ -f $deb ]] || fail "no ${deb##*/} among: ${debs[*]##*/}"
  echo "-- ${deb##*/}"
  dpkg-deb -f "$deb"
  [[ $(field "$package" Package) == "$package" ]] || fail "package name is '$(field "$package" Package)'"
  [[ $(field "$package" Version) == "$version" ]] || fail "$package: version '$(field "$package" Version)' is not $version"
  [[ -n $(field "$package" Maintainer) ]] || fail "$package: no Maintainer field"
  [[ -n $(field "$package" Description) ]] || fail "$package: no Description field"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  contains "$contents" "share/doc/$package/copyright"
  contains "$contents" "share/doc/$package/changelog.gz"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright" | head -1 |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package: the copyright file is not in the machine-readable format"
  case $package in
    qvkconv)
      [[ $(field "$package" Section) == graphics ]] || fail "qvkconv: section is '$(field "$package" Section)'"
      for program in "${programs[@]}"; do
        contains "$contents" "bin/$program"
        contains "$contents" "share/man/man1/$program.1.gz"
        contains "$contents" "share/bash-completion/completions/$program"
        contains "$contents" "share/zsh/vendor-completions/_$program"
        contains "$contents" "share/fish/vendor_completions.d/$program.fish"
      done
      depends=$(field "$package" Depends)
      # The image libraries' runtime packages, as dpkg-shlibdeps reads them off
      # the programs: named exactly where a program needs the shared library
      # (a shared build), absent where every program is static-pie.
      unpacked=$tmp/unpacked
      dpkg-deb -x "$deb" "$unpacked"
      needed=$(for program in "${programs[@]}"; do readelf -d "$unpacked/usr/bin/$program"; done | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
      for pair in libpng16.so.16:libpng16-16 libjpeg.so.62:libjpeg62-turbo libgif.so.7:libgif7; do
        soname=${pair%%:*} library=${pair#*:}
        if grep -qx "$soname" <<<"$needed"; then
          grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "qvkconv: Depends lacks $library: $depends"
        elif grep -Eq "(^|, )$library( |,|$)" <<<"$depends"; then
          fail "qvkconv: Depends names $library, which no program needs: $depends"
        fi
      done
      ;;
    libqvk-dev)
      [[ $(field "$package" Section) == libdevel ]] || fail "libqvk-dev: section is '$(field "$package" Section)'"
      for file in include/qvk/qvk.h include/qvk/qvk.hpp include/qvk/qvk_tiny.h include/qvk/prep.hpp include/qvk/version.h \
        "lib/$multiarch/libqvk.a" "lib/$multiarch/pkgconfig/qvk.pc" "lib/$multiarch/cmake/qvk/qvkConfig.cmake"; do
        contains "$contents" "$file"
      done
      ;;
  esac
done

echo "== lintian"
# Errors and warnings fail; an override in the package says why it is one.
status=0
lintian --fail-on error,warning "${debs[@]}" >"$tmp/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$tmp/lintian.log" || true
[[ $status -eq 0 ]] || fail "lintian reports errors or warnings (above)"

echo "install-check: passed"
