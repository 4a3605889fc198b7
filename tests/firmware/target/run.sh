#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a firmware image under its emulator and compares what it prints with
# the lines the host library made (expected.txt): the whole output, exactly.
#   run.sh EXPECTED SECONDS EMULATOR [ARGS...]
set -euo pipefail
expected=$1 seconds=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
timeout "$seconds" "$@" >"$work/raw.txt" 2>&1 </dev/null || status=$?
# simavr colours each line the USART sent and ends it with a dot; QEMU's
# semihosting writes to its standard error through a terminal, with carriage returns.
sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\r$//' -e 's/\.$//' "$work/raw.txt" |
    grep -E '^([a-z0-9_]+ whole |done$|fault$)' >"$work/got.txt" || true
# Not a line from the firmware: the emulator did not run it, and its own
# first words say why.
if [[ ! -s $work/got.txt && $status -ne 0 ]]; then
    if [[ $status -eq 124 ]]; then
        reason="no output within $seconds seconds"
    else
        reason=$(sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\r$//' "$work/raw.txt" | grep -v '^[[:space:]]*$' | head -n 1 || true)
    fi
    echo "$(basename "$1") cannot run the firmware (exit status $status): ${reason:-it said nothing}" >&2
    exit 1
fi
if ! diff -u "$expected" "$work/got.txt"; then
    echo "the firmware's results differ from the host library's (emulator exit status $status); its output:" >&2
    cat "$work/raw.txt" >&2
    exit 1
fi
echo "$(($(wc -l <"$expected") - 1)) golden files, their prefixes and flipped bytes: the host library's results"
