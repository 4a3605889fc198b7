#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# When Wine, an emulator of the firmware tests or Chromium cannot start, the
# test that runs it fails with one line that gives the tool's own reason.
# Stand-ins for the tools say why they cannot start, among the noise that
# the real ones print, and exit.
# Usage: tool_start_failures.sh SOURCE-DIR [NODE]
# (NODE: for Chromium's cases, run where web/node_modules holds puppeteer-core.)
set -uo pipefail
source_dir=$(cd "$1" && pwd)
node=${2:-}
# shellcheck source-path=SCRIPTDIR source=support/test_script.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/test_script.sh"

# stand_in NAME EXIT-STATUS [LINE...]: a tool that prints the lines on its
# standard error and exits.
stand_in() {
  local name=$1 status=$2
  shift 2
  mkdir -p "$(dirname "$tmp/$name")"
  {
    echo '#!/bin/sh'
    for line in "$@"; do printf "echo '%s' >&2\n" "$line"; done
    echo "exit $status"
  } >"$tmp/$name"
  chmod +x "$tmp/$name"
}

# check WHAT EXPECTED COMMAND...: COMMAND fails, printing EXPECTED alone.
check() {
  local what=$1 expected=$2 out status=0
  shift 2
  out=$("$@" 2>&1) || status=$?
  if [[ $status -eq 0 || $out != "$expected" ]]; then
    echo "FAIL: $what: exit status $status, printed:"
    printf '%s\n' "$out"
    echo "instead of:"
    printf '%s\n' "$expected"
    failures=$((failures + 1))
  fi
}

# Wine: its server or its first start of the prefix.
stand_in wine/good/wineserver 0
stand_in wine/good/wine 1 "" "wine: could not load kernel32.dll, status c0000135" "wine: later words"
check "Wine that cannot start" \
  "Wine cannot start ($tmp/wine/good/wine wineboot --init, exit status 1): wine: could not load kernel32.dll, status c0000135" \
  sh "$source_dir/tests/wine/run_under_wine.sh" "$tmp/wine/good/wine" qvkconv.exe true
stand_in wine/no-server/wineserver 2 "wineserver: cannot create socket dir"
stand_in wine/no-server/wine 0
check "Wine whose server cannot start" \
  "Wine cannot start ($tmp/wine/no-server/wineserver -p, exit status 2): wineserver: cannot create socket dir" \
  sh "$source_dir/tests/wine/run_under_wine.sh" "$tmp/wine/no-server/wine" qvkconv.exe true

# The firmware's emulators.
printf 'x whole 0\ndone\n' >"$tmp/expected.txt"
run=$source_dir/tests/firmware/target/run.sh
stand_in qemu-system-arm 1 "qemu-system-arm: -M microbit: unsupported machine type" "Use -machine help to list supported machines"
check "an emulator that cannot start" \
  "qemu-system-arm cannot run the firmware (exit status 1): qemu-system-arm: -M microbit: unsupported machine type" \
  bash "$run" "$tmp/expected.txt" 30 "$tmp/qemu-system-arm" -M microbit
stand_in simavr 2
check "a silent emulator" "simavr cannot run the firmware (exit status 2): it said nothing" \
  bash "$run" "$tmp/expected.txt" 30 "$tmp/simavr"
check "an emulator that hangs" "sleep cannot run the firmware (exit status 124): no output within 1 seconds" \
  bash "$run" "$tmp/expected.txt" 1 sleep 10

# Chromium: its reason among the D-Bus errors and the complaint of the shell
# that runs Debian's wrapper script.
if [[ -n $node && -d $source_dir/web/node_modules/puppeteer-core ]]; then
  stand_in chromium 1 \
    "/usr/bin/chromium: 9: [: 25270329344: unexpected operator" \
    "[1:2:0103/150022.525155:ERROR:dbus/bus.cc:405] Failed to connect to the bus: No such file or directory" \
    "[1:1:0103/150022.420590:ERROR:content/browser/zygote_host/zygote_host_impl_linux.cc:103] Running as root without --no-sandbox is not supported." \
    "[1:1:0103/150022.420600:ERROR:other.cc:1] a later error"
  check "Chromium that cannot start" \
    "qvkstudio's browser tests: Chromium ($tmp/chromium) cannot start: Running as root without --no-sandbox is not supported." \
    env CHROMIUM="$tmp/chromium" "$node" "$source_dir/web/tests/support/browser-starts.mjs"
  stand_in silent-chromium 3
  check "Chromium that says nothing" \
    "qvkstudio's browser tests: Chromium ($tmp/silent-chromium) cannot start: exit status 3" \
    env CHROMIUM="$tmp/silent-chromium" "$node" "$source_dir/web/tests/support/browser-starts.mjs"
fi
exit $((failures > 0))
