#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project's dependency step: installs, from Debian's packages and the npm
# registry, whatever this machine still lacks for the job asked, and names
# what it installs. When everything is there it says so and does nothing.
#
#   ./deps.sh          build the programs (qvkconv needs none of this;
#                      qvkview and qvkprep need their image libraries) and,
#                      as a default build also builds the tests, GoogleTest
#   ./deps.sh test     also everything the test suite runs: GoogleTest, the
#                      browser tests (Emscripten, Chromium, puppeteer-core),
#                      the Windows tests (MinGW-w64, Wine), the Python
#                      package's (Debian's python3 with its headers, venv,
#                      setuptools, pybind11, Pillow, pytest), ImageMagick and
#                      netpbm for foreign fixtures, zsh, fish and
#                      bash-completion for the completions, the cross
#                      compilers and emulators of the firmware decoder's
#                      tests, and Debian's source packages of the decoders
#                      (cmake/fetch-decoder-sources.sh)
#   ./deps.sh ci       also what .ci/run adds: the fuzzers (clang), lintian
#   ./deps.sh bench    also what bench/run measures with
#
# Beyond its group, a job gets what the build configured here will use on
# this machine (see "What the configured build uses" below), so that the
# README's first command works whatever is installed already. When another
# apt-get or dpkg holds the lock, it waits (QVK_APT_WAIT seconds, 600 unless
# told) instead of failing. Not root, it runs apt-get through sudo; where
# sudo has no terminal to ask for the password on (and needs one), it says
# how to run it instead.
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake g++ make pkg-config zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libcli11-dev libgtest-dev)
# debian-archive-keyring and patch: the decoders' source packages, checked and patched.
test_packages=(libgtest-dev imagemagick fonts-dejavu-core netpbm groff man-db file bash-completion zsh fish debian-archive-keyring patch
  python3-dev python3-venv python3-setuptools python3-wheel python3-pybind11 python3-pil python3-pytest
  emscripten node-acorn nodejs npm chromium
  g++-mingw-w64-x86-64-posix wine64 wine zip unzip
  gcc-arm-none-eabi qemu-system-arm gcc-avr avr-libc simavr)
# dpkg-dev: dpkg-shlibdeps, which gives the packages their Depends.
ci_packages=(clang libclang-rt-dev lintian dpkg-dev)
# libjpeg-turbo-progs and libvips-tools: djpeg and vipsthumbnail, the references of qvkprep's figures;
# tesseract-ocr and fonts-dejavu-core: the corpus's text read back and drawn (Pillow and ImageMagick
# come with the test packages).
bench_packages=(hyperfine strace valgrind time libbenchmark-dev xxd libjpeg-turbo-progs libvips-tools
  tesseract-ocr fonts-dejavu-core)

wanted=("${build_packages[@]}")
need_npm=false
need_sources=false
case "${1:-build}" in
  build) ;;
  test) wanted+=("${test_packages[@]}"); need_npm=true; need_sources=true ;;
  ci) wanted+=("${test_packages[@]}" "${ci_packages[@]}"); need_npm=true; need_sources=true ;;
  bench) wanted+=("${test_packages[@]}" "${bench_packages[@]}"); need_npm=true; need_sources=true ;;
  *) echo "usage: $0 [build|test|ci|bench]" >&2; exit 2 ;;
esac
job=${1:-build}
declare -A reason_of=()
for package in "${wanted[@]}"; do reason_of[$package]="./deps.sh $job"; done

# What the configured build uses: a default build (the tests on) also
# cross-builds qvkconv.exe wherever MinGW-w64 is installed, and the Windows
# package renders the manual as HTML with groff's html device, which is in
# the package groff (groff-base has only the program).
uses() {  # uses PACKAGE WHY
  if [[ -z ${reason_of[$1]:-} ]]; then
    wanted+=("$1")
    reason_of[$1]=$2
  fi
}
# The Windows build of qvkprep and qvkview takes its decoders from Debian's
# source packages (cmake/fetch-decoder-sources.sh).
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  uses groff "the Windows build's HTML manual (MinGW-w64 is installed)"
  for package in debian-archive-keyring patch; do
    uses "$package" "the Windows build's decoders (MinGW-w64 is installed)"
  done
  need_sources=true
fi

# Node.js installed from elsewhere (NodeSource's nodejs carries its own npm
# and conflicts with Debian's) counts by its commands.
declare -A command_of=([nodejs]=node [npm]=npm)
installed() {
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]] ||
    { [[ -n ${command_of[$1]:-} ]] && command -v "${command_of[$1]}" >/dev/null; }
}

missing=()
for package in "${wanted[@]}"; do
  installed "$package" || missing+=("$package")
done

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

# apt-get, waiting for the lock that another apt-get or dpkg holds: dpkg's
# lock through apt's own timeout, the package lists' lock (apt-get update
# does not wait for it) by trying again.
apt_wait=${QVK_APT_WAIT:-600}
apt() {
  local deadline=$((SECONDS + apt_wait)) errors status
  errors=$(mktemp)
  while :; do
    status=0
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout="$apt_wait" "$@" 2>"$errors" || status=$?
    if [[ $status -ne 0 ]] && grep -q "Could not get lock" "$errors" && ((SECONDS < deadline)); then
      echo "deps.sh: apt is busy (another apt-get or dpkg holds its lock); waiting" >&2
      sleep 2
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
  done
}

if [[ ${#missing[@]} -gt 0 ]]; then
  # Grouped by reason, in the order of the lists.
  declare -A listed=()
  for package in "${missing[@]}"; do
    why=${reason_of[$package]}
    [[ -n ${listed[$why]:-} ]] && continue
    listed[$why]=1
    names=()
    for other in "${missing[@]}"; do
      [[ ${reason_of[$other]} == "$why" ]] && names+=("$other")
    done
    echo "deps.sh: installing for $why: ${names[*]}"
  done
  # sudo asks for the password on the terminal; without one it can only fail,
  # so say how to run this instead.
  if [[ ${#as_root[@]} -gt 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "deps.sh: apt-get needs root, and sudo is not installed: run $0 $job as root" >&2
      exit 1
    fi
    if ! { : </dev/tty; } 2>/dev/null && ! sudo -n true 2>/dev/null; then
      echo "deps.sh: apt-get needs root, and sudo cannot ask for the password without a terminal: run $0 $job in a terminal, or as root" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt update -qq
  apt install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "deps.sh: everything for ./deps.sh $job is installed"
fi

# Debian's source packages of the decoders, for the WebAssembly and Windows
# builds of them (also for ./deps.sh alone where MinGW-w64 is installed) (cmake/QvkDecoderSources.cmake): fetched once, through a
# private apt configuration in .cache/debian-sources.
if $need_sources; then
  bash cmake/fetch-decoder-sources.sh
fi

# puppeteer-core drives the system's Chromium; it never downloads a browser.
if $need_npm && [[ -f web/package.json && ! -d web/node_modules/puppeteer-core ]]; then
  echo "deps.sh: installing web/node_modules (npm ci)"
  (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
