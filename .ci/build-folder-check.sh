# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034  # the variables are the sourcing script's
# Sourced by the checks that take a built CMake build folder: reads it from
# the one argument (or prints the usage and exits 2), and sets source_dir,
# build, a temporary folder tmp removed on exit, and fail MESSAGE, which
# names the check (check_name, set before sourcing).
# Usage: check_name=NAME; source "$(dirname "$0")/build-folder-check.sh"

if [[ $# -ne 1 || ! -f $1/CMakeCache.txt ]]; then
  echo "usage: $0 BUILD-FOLDER (a configured and built CMake build folder)" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "${check_name:?}: $*" >&2
  exit 1
}
