#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The configure step of a fresh build folder, as the README's commands run
# it, on a machine that lacks what some tests use (here: Python, hidden from
# CMake): it prints one feature summary, which tells what is left out and
# why, and no other words about what the build does not use.
# Usage: configure_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/test_script.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_script.sh"

if ! cmake -S "$source_dir" -B "$tmp/build" -DPython3_EXECUTABLE="$tmp/no-python3" >"$tmp/out" 2>&1; then
  cat "$tmp/out"
  echo "FAIL: cmake -S $source_dir -B $tmp/build"
  exit 1
fi
summaries=$(grep -c 'as configured here:$' "$tmp/out")
[[ $summaries -eq 1 ]] || fail "$summaries feature summaries, not one"
# What the summary tells, and nothing more: CMake's own words on a package
# not found, or a part's on a test it leaves out.
grep -i -e 'could not find' -e 'not run' -e 'not found' "$tmp/out" && fail "words on what the build does not use (above)"
grep -qx ' \* Python tests, .*' <(sed -n '/features have been disabled:/,/packages have been found:/p' "$tmp/out") ||
  fail "the summary does not list the Python tests as left out"
((failures == 0)) || cat "$tmp/out"
exit $((failures > 0))
