#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# libqvk as another program uses it: installs a build into a temporary
# prefix, builds the C demo (examples/libqvk) against the installed copy with
# cc and pkg-config and with CMake's find_package in a C-only project, and the
# C++ demo with CMake, and runs them on what the installed qvkconv makes of
# the bundled example: the demos' packed bytes must equal qvkconv's.
# Usage: .ci/lib-check.sh BUILD-FOLDER (configured and built)
set -euo pipefail

check_name=lib-check
# shellcheck source=build-folder-check.sh
source "$(dirname "$0")/build-folder-check.sh"

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/qvk/qvk.h include/qvk/qvk.hpp include/qvk/qvk_tiny.h include/qvk/prep.hpp lib/libqvk.a lib/pkgconfig/qvk.pc \
  lib/cmake/qvk/qvkConfig.cmake lib/cmake/qvk/qvkTargets.cmake; do
  [[ -f $prefix/$file ]] || fail "$file not installed"
done

run=$tmp/run
mkdir "$run"
cp "$source_dir/examples/HILLS.BMP" "$run/"
(cd "$run" && "$prefix/bin/qvkconv" HILLS.BMP /s </dev/null >/dev/null) || fail "qvkconv failed on HILLS.BMP"

echo "== cc and pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046  # the flags are words
cc -std=c99 -Wall -Wextra -Werror -o "$tmp/demo-cc" "$source_dir/examples/libqvk/qvk_demo.c" \
  $(pkg-config --cflags --libs qvk)
(cd "$run" && "$tmp/demo-cc" HILLS.QVR HILLS.QVK demo-cc.QVK) || fail "the demo built with cc failed"
cmp "$run/HILLS.QVK" "$run/demo-cc.QVK" || fail "the demo's packed bytes differ from qvkconv's"

echo "== CMake find_package(qvk), a C-only project"
cmake -S "$source_dir/examples/libqvk" -B "$tmp/demo-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/demo-build" >/dev/null
(cd "$run" && "$tmp/demo-build/qvk_demo" HILLS.QVR HILLS.QVK demo-cmake.QVK) || fail "the demo built with CMake failed"
cmp "$run/HILLS.QVK" "$run/demo-cmake.QVK" || fail "the demo's packed bytes differ from qvkconv's"

echo "== CMake find_package(qvk), the C++ demo"
cmake -S "$source_dir/examples/libqvk" -B "$tmp/demo-cxx-build" -DCMAKE_PREFIX_PATH="$prefix" -DQVK_DEMO_CXX=ON >/dev/null
cmake --build "$tmp/demo-cxx-build" >/dev/null
(cd "$run" && "$tmp/demo-cxx-build/qvk_demo_cpp" HILLS.BMP HILLS.QVK) || fail "the C++ demo failed"

echo "lib-check: passed"
