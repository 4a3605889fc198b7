#!/bin/sh
# SPDX-License-Identifier: MIT
# run_under_wine.sh WINE QVKCONV_EXE TEST_PROGRAM [ARGUMENTS...]
#
# Runs the test program with its end-to-end tests pointed at a Windows build
# of qvkconv, which WINE runs. The Wine prefix is made for this run in the
# temporary folder and removed after it.
set -eu
wine=$1
exe=$2
shift 2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/qvk-wine-XXXXXX")
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# Stops this prefix's Wine server (it outlives the programs by a few
# seconds and saves the registry into the prefix as it ends) before the
# prefix goes. It lies next to the loader (/usr/lib/wine/wine64) or on the
# PATH (with the wine wrapper).
wineserver=
for candidate in "$(dirname "$wine")/wineserver" "$(dirname "$wine")/wineserver64" "$(command -v wineserver || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wineserver=$candidate; break; fi
done
cleanup() {
    if [ -n "$wineserver" ]; then
        "$wineserver" -k >/dev/null 2>&1 || true
        "$wineserver" -w >/dev/null 2>&1 || true
    fi
    rm -rf "$prefix"
}
trap cleanup EXIT INT TERM

# The first start of a prefix takes seconds and reports on standard error;
# it is done here, so that every run of qvkconv is quick and its standard
# error is its own.
#
# The server stays up for the whole run: by default it ends a few seconds
# after the last program, and a program started while it is ending can fail
# to start at all.
#
# When Wine cannot start, the run ends there, with Wine's own first words on
# why (the tests would each fail without them).
started=$prefix/started.log
cannot_start() {
    reason=$(grep -v '^[[:space:]]*$' "$started" | head -n 1)
    echo "Wine cannot start ($1, exit status $2): ${reason:-it said nothing}" >&2
    exit 1
}
#
# A new prefix's first start now and then fails on a busy machine (Wine
# cannot yet open the prefix's own system folder): one more try, on a
# prefix made afresh, tells that from a Wine that cannot start at all.
start_wine() {
    if [ -n "$wineserver" ]; then
        status=0
        "$wineserver" -p >"$started" 2>&1 || status=$?
        [ "$status" -eq 0 ] || return 1
    fi
    status=0
    "$wine" wineboot --init >"$started" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { failed_step="$wine wineboot --init"; return 1; }
}
failed_step="$wineserver -p"
if ! start_wine; then
    if [ -n "$wineserver" ]; then
        "$wineserver" -k >/dev/null 2>&1 || true
        "$wineserver" -w >/dev/null 2>&1 || true
    fi
    find "$prefix" -mindepth 1 -maxdepth 1 ! -name started.log -exec rm -rf {} + 2>/dev/null || true
    failed_step="$wineserver -p"
    start_wine || cannot_start "$failed_step" "$status"
fi
rm -f "$started"

export QVKCONV_TEST_RUNNER="$wine"
export QVKCONV_TEST_PROGRAM="$exe"
"$@"
