#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# deps.sh on a pretend machine: dpkg-query, apt-get and MinGW-w64 are stand-ins
# on a PATH of their own, so that nothing is installed. It names what it
# installs and why, adds groff where the build will cross-build qvkconv.exe,
# and waits for apt's lock instead of failing.
# Usage: deps_test.sh SOURCE-DIR
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# The few commands deps.sh runs, and nothing else from the system (the
# decoders' sources are fetched by a stand-in, made below).
mkdir "$tmp/sys"
for tool in bash grep mktemp cat rm sleep dirname id env; do
  ln -s "$(command -v "$tool")" "$tmp/sys/$tool"
done

# pretend MISSING MINGW: packages named in MISSING are not installed; MINGW
# (yes/no) whether MinGW-w64 is. apt-get logs its arguments, and its first
# update finds the lock held.
pretend() {
  local fake=$tmp/fake
  rm -rf "$fake" "$tmp/tree"
  mkdir -p "$fake" "$tmp/tree"
  cp "$source_dir/deps.sh" "$tmp/tree/"
  mkdir "$tmp/tree/cmake"
  echo 'echo "fetch-decoder-sources.sh" >>"$APT_LOG"' >"$tmp/tree/cmake/fetch-decoder-sources.sh"
  cat >"$fake/dpkg-query" <<SH
#!/usr/bin/env bash
for m in $1; do [[ \${@: -1} == "\$m" ]] && exit 1; done
printf installed
SH
  cat >"$fake/apt-get" <<'SH'
#!/usr/bin/env bash
echo "apt-get $*" >>"$APT_LOG"
if [[ " $* " == *" update "* && ! -e $APT_LOG.locked ]]; then
  : >"$APT_LOG.locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
SH
  printf '#!/usr/bin/env bash\nexec "$@"\n' >"$fake/sudo"
  [[ $2 == yes ]] && printf '#!/bin/sh\n' >"$fake/x86_64-w64-mingw32-g++-posix"
  chmod +x "$fake"/*
}

# check WHAT JOB MISSING MINGW EXPECTED-EXIT-CODE EXPECTED-OUTPUT EXPECTED-APT-CALLS
check() {
  pretend "$3" "$4"
  local out status=0
  out=$(cd "$tmp" && APT_LOG=$tmp/apt.log PATH=$tmp/fake:$tmp/sys QVK_APT_WAIT=60 \
        bash tree/deps.sh $2 2>&1) || status=$?
  local calls=""
  [[ -f $tmp/apt.log ]] && calls=$(cat "$tmp/apt.log")
  rm -f "$tmp/apt.log" "$tmp/apt.log.locked"
  if [[ $status -ne $5 || $out != "$6" || $calls != "$7" ]]; then
    echo "FAIL: $1 (exit $status, expected $5)"
    echo "--- output:"; echo "$out"; echo "--- expected:"; echo "$6"
    echo "--- apt-get calls:"; echo "$calls"; echo "--- expected:"; echo "$7"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

check "groff for the Windows build's manual, once the lock is free" build "groff" yes 0 \
"deps.sh: installing for the Windows build's HTML manual (MinGW-w64 is installed): groff
deps.sh: apt is busy (another apt-get or dpkg holds its lock); waiting" \
"apt-get -o DPkg::Lock::Timeout=60 update -qq
apt-get -o DPkg::Lock::Timeout=60 update -qq
apt-get -o DPkg::Lock::Timeout=60 install -y -qq --no-install-recommends groff
fetch-decoder-sources.sh"

check "neither groff nor the decoders' sources without MinGW-w64" build "groff" no 0 \
"deps.sh: everything for ./deps.sh build is installed" ""

check "the build's packages, and groff as the build will use it" "" "libpng-dev groff wine64" yes 0 \
"deps.sh: installing for ./deps.sh build: libpng-dev
deps.sh: installing for the Windows build's HTML manual (MinGW-w64 is installed): groff
deps.sh: apt is busy (another apt-get or dpkg holds its lock); waiting" \
"apt-get -o DPkg::Lock::Timeout=60 update -qq
apt-get -o DPkg::Lock::Timeout=60 update -qq
apt-get -o DPkg::Lock::Timeout=60 install -y -qq --no-install-recommends libpng-dev groff
fetch-decoder-sources.sh"

check "groff under its group when the job asks for it" test "groff wine64" yes 0 \
"deps.sh: installing for ./deps.sh test: groff wine64
deps.sh: apt is busy (another apt-get or dpkg holds its lock); waiting" \
"apt-get -o DPkg::Lock::Timeout=60 update -qq
apt-get -o DPkg::Lock::Timeout=60 update -qq
apt-get -o DPkg::Lock::Timeout=60 install -y -qq --no-install-recommends groff wine64
fetch-decoder-sources.sh"

check "a usage error" bogus "" no 2 "usage: tree/deps.sh [build|test|ci|bench]" ""

exit $((failures > 0))
