#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkstudio's browser tests: builds the page (web/build.sh), and the native
# program the downloads are compared with, then runs the tests in headless
# Chromium.
#
#   QVKPREP=build/qvkprep      compare with qvkprep's own output for the PNG (built
#                              here when not given, where its libraries are)
#   QVKSTUDIO_EXPECT=PROGRAM   an already built native helper (qvkstudio_expect)
#   QVK_WEB_OUT, QVK_WEB_BUILD the page's folder and its build folder
#   QVK_WEB_SCREENSHOT=docs/images/qvkstudio.png   write the README's screenshot
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$(realpath -m "${QVK_WEB_OUT:-$root/build-web}")
native=${QVK_NATIVE_BUILD:-$root/build-web-native}

bash "$here/build.sh" "$out"

# qvkprep where its image libraries are installed (the tests run the command
# the page prints), otherwise the native helper.
if [[ -z ${QVKPREP:-} && -z ${QVKSTUDIO_EXPECT:-} ]]; then
  cmake -S "$root" -B "$native" -DQVK_BENCH=OFF >/dev/null
  if cmake --build "$native" -j8 --target qvkprep >/dev/null 2>&1; then
    export QVKPREP=$native/qvkprep
  else
    cmake --build "$native" -j8 --target qvkstudio_expect
    export QVKSTUDIO_EXPECT=$native/web/qvkstudio_expect
  fi
fi

# puppeteer-core only: it drives Debian's Chromium and downloads no browser.
if [[ ! -d $here/node_modules/puppeteer-core ]]; then
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

# The tests run in web/: names given relative to where this was called.
[[ -n ${QVKPREP:-} ]] && QVKPREP=$(realpath "$QVKPREP") && export QVKPREP
[[ -n ${QVKSTUDIO_EXPECT:-} ]] && QVKSTUDIO_EXPECT=$(realpath "$QVKSTUDIO_EXPECT") && export QVKSTUDIO_EXPECT
[[ -n ${QVK_WEB_SCREENSHOT:-} ]] && QVK_WEB_SCREENSHOT=$(realpath "$QVK_WEB_SCREENSHOT") && export QVK_WEB_SCREENSHOT
export QVK_WEB_DIR=$out
cd "$here" && node tests/support/browser-starts.mjs && node --test tests/
