#!/usr/bin/env bash
# qvkstudio's browser tests: builds the page (web/build.sh) and the native
# program they compare with, then runs them in headless Chromium.
#
#   QVKPREP=build/qvkprep web/test.sh   compare with qvkprep's own output
#   QVK_WEB_SCREENSHOT=docs/images/qvkstudio.png web/test.sh   the README's screenshot
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
native=${QVK_NATIVE_BUILD:-$root/build-web-native}

bash "$here/build.sh" "$root/build-web"

if [[ -z ${QVKPREP:-} ]]; then
  cmake -S "$root" -B "$native" -DQVK_BENCH=OFF >/dev/null
  cmake --build "$native" -j8 --target qvkstudio_expect
  export QVKSTUDIO_EXPECT=$native/web/qvkstudio_expect
fi

if [[ ! -d $here/node_modules/puppeteer-core ]]; then
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

export QVK_WEB_DIR=$root/build-web
cd "$here" && node --test tests/
