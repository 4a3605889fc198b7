#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkconv built with nothing but a C++20 compiler and CMake: no tests, and
# every library the other tools, the tests and the benchmarks use hidden from
# CMake. The Release program must come out static-pie. Then every way of
# hiding the image libraries that the README promises (PNG, JPEG, GIF, each
# on or off) must configure and build, with qvkview wherever libpng is left
# and qvkprep only where all three are.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-minimal
hidden=()
# Without tests GoogleTest is not looked for at all.
for package in PNG JPEG GIF benchmark; do
  hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
cmake -S . -B "$build" -DBUILD_TESTING=OFF "${hidden[@]}"
cmake --build "$build" -j8
description=$(file -b "$build/qvkconv")
echo "$build/qvkconv: $description"
[[ $description == *"static-pie linked"* ]] || { echo "minimal-build: qvkconv is not static-pie" >&2; exit 1; }

build=build-hidden
log=$build/hiding.log
mkdir -p "$build"
for mask in 0 1 2 3 4 5 6 7; do
  hidden=()
  names=()
  for bit in 0 1 2; do
    package=$(cut -d' ' -f$((bit + 1)) <<<"PNG JPEG GIF")
    if (( mask >> bit & 1 )); then
      hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
      names+=("$package")
    else
      hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=OFF")
    fi
  done
  echo "minimal-build: hidden: ${names[*]:-nothing}"
  # One folder for all, so that each build only adds what changed; the
  # programs go first, so that none is left from another combination.
  rm -f "$build/qvkconv" "$build/qvkview" "$build/qvkprep"
  cmake -S . -B "$build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "${hidden[@]}" >"$log" 2>&1 ||
    { cat "$log"; echo "minimal-build: configure failed with ${names[*]} hidden" >&2; exit 1; }
  cmake --build "$build" -j8 >>"$log" 2>&1 ||
    { cat "$log"; echo "minimal-build: build failed with ${names[*]} hidden" >&2; exit 1; }
  expected=(qvkconv)
  (( mask & 1 )) || expected+=(qvkview)
  (( mask == 0 )) && expected+=(qvkprep)
  for program in qvkconv qvkview qvkprep; do
    wanted=no
    [[ " ${expected[*]} " == *" $program "* ]] && wanted=yes
    built=no
    [[ -x $build/$program ]] && built=yes
    [[ $wanted == "$built" ]] ||
      { echo "minimal-build: with ${names[*]:-nothing} hidden, $program built: $built, expected: $wanted" >&2; exit 1; }
  done
done
echo "minimal-build: passed"
