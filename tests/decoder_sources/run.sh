#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The decoders give the same pixels everywhere: decoder_probe (qvkprep's
# decoders) is built against the system's libraries, then against the
# libraries built from Debian's source packages for each target named, and
# every build must print the same lines for the same pictures, JPEG at every
# DCT scale included.
#
#   run.sh BUILD_FOLDER [native] [wasm] [windows]
#     native    built from the sources with the system's compiler (no SIMD)
#     wasm      with Emscripten, run by Node.js
#     windows   with MinGW-w64, run by Wine (WINE names it, else wine)
#   QVK_DEBIAN_SOURCES   where the sources are (cmake/fetch-decoder-sources.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
builds=$1
shift
jobs=${JOBS:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/qvk-decoders-XXXXXX")
trap 'rm -rf "$work"' EXIT
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs  # Debian's Emscripten finds acorn there

build() {  # FOLDER CMAKE-ARGUMENTS...
  local folder=$1
  shift
  "$@" -S "$here" -B "$builds/$folder" ${QVK_DEBIAN_SOURCES:+-DQVK_DEBIAN_SOURCES="$QVK_DEBIAN_SOURCES"} \
    >"$work/$folder.log" 2>&1 &&
    cmake --build "$builds/$folder" -j"$jobs" >>"$work/$folder.log" 2>&1 ||
    { echo "decoder_sources: the $folder build failed:" >&2; tail -n 40 "$work/$folder.log" >&2; exit 1; }
}

build system cmake -DQVK_DECODERS=system
mkdir "$work/pictures"
"$builds/system/decoder_fixtures" "$work/pictures"
pictures=("$work"/pictures/*)
"$builds/system/decoder_probe" "${pictures[@]}" >"$work/system.txt"

compare() {  # NAME OUTPUT
  if ! diff -u "$work/system.txt" "$2" >"$work/$1.diff"; then
    echo "decoder_sources: $1 differs from the system's libraries (- system, + $1):" >&2
    cat "$work/$1.diff" >&2
    exit 1
  fi
  echo "$1: $(wc -l <"$2") decodes of ${#pictures[@]} pictures, the same as with the system's libraries"
}

for target in "$@"; do
  case $target in
    native)
      build native cmake -DQVK_DECODERS=debian
      "$builds/native/decoder_probe" "${pictures[@]}" >"$work/native.txt" ;;
    wasm)
      build wasm emcmake cmake -DQVK_DECODERS=debian
      node "$builds/wasm/decoder_probe.js" "${pictures[@]}" >"$work/wasm.txt" ;;
    windows)
      build windows cmake -DQVK_DECODERS=debian -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
      wine=${WINE:-$(command -v wine)}
      # Wine's own prefix, made and removed by run_under_wine.sh; the
      # Windows program prints CR LF.
      "$root/tests/wine/run_under_wine.sh" "$wine" "$builds/windows/decoder_probe.exe" \
        "$wine" "$builds/windows/decoder_probe.exe" "${pictures[@]/#/Z:}" | tr -d '\r' >"$work/windows.txt" ;;
    *) echo "usage: run.sh BUILD_FOLDER [native] [wasm] [windows]" >&2; exit 2 ;;
  esac
  compare "$target" "$work/$target.txt"
done
