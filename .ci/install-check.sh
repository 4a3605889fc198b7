#!/usr/bin/env bash
# What a user gets from a build: installs it into a temporary prefix, runs the
# installed programs on the bundled example, lints the manual pages, and
# builds and inspects the Debian package.
# Usage: .ci/install-check.sh BUILD-FOLDER (configured and built)
set -euo pipefail

if [[ $# -ne 1 || ! -f $1/CMakeCache.txt ]]; then
  echo "usage: $0 BUILD-FOLDER (a configured and built CMake build folder)" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "install-check: $*" >&2
  exit 1
}

# Any warning at all fails the check, as groff still exits 0 on warnings.
lint_page() {
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1) || fail "groff failed on $1: $warnings"
  [[ -z $warnings ]] || fail "groff warns on $1:"$'\n'"$warnings"
}

echo "== install into a temporary prefix"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix"
[[ -x $prefix/bin/qvkconv ]] || fail "bin/qvkconv not installed"
pages=(qvkconv)
have_view=false
if [[ -x $prefix/bin/qvkview ]]; then
  have_view=true
  pages+=(qvkview)
elif [[ -x $build/qvkview ]]; then
  fail "qvkview is built but not installed"
else
  echo "install-check: qvkview not built (no libpng); its checks are skipped" >&2
fi
have_prep=false
if [[ -x $prefix/bin/qvkprep ]]; then
  have_prep=true
  pages+=(qvkprep)
elif [[ -x $build/qvkprep ]]; then
  fail "qvkprep is built but not installed"
fi
for page in "${pages[@]}"; do
  [[ -f $prefix/share/man/man1/$page.1 ]] || fail "share/man/man1/$page.1 not installed"
  cmp -s "$source_dir/docs/$page.1" "$prefix/share/man/man1/$page.1" || fail "installed $page.1 differs from docs/"
done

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

if $have_view; then
  echo "== installed qvkview on the result"
  summary=$(cd "$run" && "$prefix/bin/qvkview" HILLS.QVK HILLS.png) || fail "qvkview ended with exit code $?"
  echo "$summary"
  pattern='^HILLS\.QVK: packed image, 100 x 160 pixels, 40 bands of 200 bytes, 8002 bytes packed into [0-9]+ \([0-9]+%\)$'
  [[ $summary =~ $pattern ]] || fail "unexpected qvkview summary: $summary"
  [[ $(head -c 8 "$run/HILLS.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "qvkview wrote no PNG"
fi

if $have_prep; then
  echo "== installed qvkprep on the bundled example"
  (cd "$run" && "$prefix/bin/qvkprep" --classic HILLS.BMP -o PREP.QVK -o PREP.png) || fail "qvkprep ended with exit code $?"
  cmp -s "$run/PREP.QVK" "$run/HILLS.QVK" || fail "qvkprep --classic differs from qvkconv on HILLS.BMP"
  [[ $(head -c 8 "$run/PREP.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "qvkprep wrote no PNG"
fi

echo "== manual pages"
for page in "${pages[@]}"; do
  lint_page "$source_dir/docs/$page.1"
  [[ -n $(groff -man -Tutf8 "$source_dir/docs/$page.1" 2>/dev/null) ]] || fail "$page.1 renders empty"
done

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$tmp/deb") >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
}
shopt -s nullglob
debs=("$tmp"/deb/*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] || fail "expected one .deb, found ${#debs[@]}"
deb=${debs[0]}
echo "${deb##*/}"

contents=$(dpkg-deb -c "$deb")
expected=(bin/qvkconv share/man/man1/qvkconv.1)
if $have_view; then expected+=(bin/qvkview share/man/man1/qvkview.1); fi
if $have_prep; then expected+=(bin/qvkprep share/man/man1/qvkprep.1); fi
for file in "${expected[@]}"; do
  grep -Eq "/${file//./\\.}\$" <<<"$contents" || fail "the package lacks $file"$'\n'"$contents"
done

info=$(dpkg-deb -I "$deb")
echo "$info"
field() { dpkg-deb -f "$deb" "$1"; }
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $(field Package) == qvkconv ]] || fail "package name is '$(field Package)'"
[[ $(field Version) == "$project_version" ]] || fail "package version '$(field Version)' is not $project_version"
[[ -n $(field Maintainer) ]] || fail "no Maintainer field"
[[ -n $(field Description) ]] || fail "no Description field"
[[ $(field Section) == graphics ]] || fail "section is '$(field Section)'"
depends=$(field Depends)
[[ -n $depends ]] || fail "no Depends field"
if $have_view; then
  grep -Eq '(^|, )libpng16-16( |,|$)' <<<"$depends" || fail "Depends lacks libpng16-16: $depends"
fi

echo "install-check: passed"
