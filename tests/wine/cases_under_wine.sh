#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The golden end-to-end cases (tests/cases) on the Windows build's
# qvkconv.exe, qvkprep.exe and qvkview.exe, run by Wine (QVKCONV_TEST_RUNNER, which
# run_under_wine.sh sets, with its own prefix): every case must give its
# expected console text, exit status and files, as the native programs do.
# What only the platform makes differ is left out by run.sh (CR LF line
# ends, the run through /dev/stdin).
#
#   cases_under_wine.sh WINDOWS_BIN_DIR CASES_DIR
set -uo pipefail
bin=$1
cases=$2
failed=()
passed=0
for command in "$cases"/*/cmd; do
    case_dir=$(dirname "$command")
    if QVK_CASE_RUNNER=$QVKCONV_TEST_RUNNER bash "$cases/run.sh" "$bin" "$case_dir"; then
        passed=$((passed + 1))
    else
        failed+=("$(basename "$case_dir")")
    fi
done
echo "golden cases under Wine: $passed passed${failed:+, ${#failed[@]} differ: ${failed[*]}}"
[[ ${#failed[@]} -eq 0 ]]
