# SPDX-License-Identifier: MIT
# Sourced at the start of the suite's shell tests: $tmp, their temporary
# folder, removed however the script ends, and fail MESSAGE, which prints
# one FAIL line and counts it in $failures, so that a test goes on to its
# other checks and ends with exit $((failures > 0)).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
