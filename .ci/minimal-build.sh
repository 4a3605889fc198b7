#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkconv built with nothing but a C++20 compiler and CMake: no tests, and
# every library the other tools, the tests and the benchmarks use hidden from
# CMake. The Release program must come out static-pie.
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
echo "minimal-build: passed"
