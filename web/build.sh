#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds qvkstudio into build-web/ (a folder of static files): the core
# library and web/bindings.cpp compiled to WebAssembly by Debian's Emscripten,
# beside the page's HTML, JavaScript and CSS.
#
#   web/build.sh [OUT_DIR]     (default: build-web at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web}
build=${QVK_WEB_BUILD:-$root/build-wasm}

# Debian's Emscripten runs its tools on Node.js and finds acorn there; a
# Node.js from elsewhere does not look in Debian's module folder.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQVK_BENCH=OFF \
  -DQVK_WEB_OUT="$out" >/dev/null
cmake --build "$build" -j8 --target qvkstudio
echo "qvkstudio: $out"
