#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# deps.sh on a pretend machine: dpkg-query, apt-get and MinGW-w64 are stand-ins
# on a PATH of their own, so that nothing is installed. It names what it
# installs and why, adds groff where the build will cross-build qvkconv.exe,
# waits for apt's lock instead of failing, and, not root and without a
# terminal for sudo's password, says how to run it instead of trying.
# Usage: deps_test.sh SOURCE-DIR
set -euo pipefail
source_dir=$1
# shellcheck source-path=SCRIPTDIR source=../support/test_script.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_script.sh"

# The few commands deps.sh runs, and nothing else from the system (the
# decoders' sources are fetched by a stand-in, made below).
mkdir "$tmp/sys"
for tool in bash grep mktemp cat rm sleep dirname id env true; do
  ln -s "$(type -P "$tool")" "$tmp/sys/$tool"  # a path also for a builtin (true)
done

setsid=$(command -v setsid)  # util-linux, which every Debian system has

# pretend MISSING MINGW [USER]: packages named in MISSING are not installed;
# MINGW (yes/no) whether MinGW-w64 is; USER who runs it: the test's own user
# by default (sudo runs its command), or a user (not root) whose sudo runs
# without a password (user), wants one (password) or is missing (no-sudo).
# apt-get logs its arguments (after "sudo" when the user's sudo ran it), and
# its first update finds the lock held.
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
echo "${FAKE_SUDO:+sudo }apt-get $*" >>"$APT_LOG"
if [[ " $* " == *" update "* && ! -e $APT_LOG.locked ]]; then
  : >"$APT_LOG.locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
SH
  case ${3:-} in
    "") printf '#!/usr/bin/env bash\n[[ $1 == -n ]] && shift\nexec "$@"\n' >"$fake/sudo" ;;
    user) printf '#!/usr/bin/env bash\n[[ $1 == -n ]] && shift\nFAKE_SUDO=yes exec "$@"\n' >"$fake/sudo" ;;
    password)
      cat >"$fake/sudo" <<'SH'
#!/usr/bin/env bash
if [[ $1 == -n ]]; then echo "sudo: a password is required" >&2; else echo "sudo: a terminal is required to read the password" >&2; fi
exit 1
SH
      ;;
  esac
  [[ -n ${3:-} ]] && printf '#!/usr/bin/env bash\necho 1000\n' >"$fake/id"
  [[ $2 == yes ]] && printf '#!/bin/sh\n' >"$fake/x86_64-w64-mingw32-g++-posix"
  chmod +x "$fake"/*
}

# check WHAT JOB MISSING MINGW EXPECTED-EXIT-CODE EXPECTED-OUTPUT EXPECTED-APT-CALLS [USER]
# deps.sh runs without a terminal (in a session of its own, so also when the
# test is started from one) and without standard input.
check() {
  pretend "$3" "$4" "${8:-}"
  local out status=0
  out=$(cd "$tmp" && APT_LOG=$tmp/apt.log PATH=$tmp/fake:$tmp/sys QVK_APT_WAIT=60 \
        "$setsid" -w bash tree/deps.sh $2 2>&1 </dev/null) || status=$?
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

check "not root: through sudo, where it needs no password" "" "libpng-dev" no 0 \
"deps.sh: installing for ./deps.sh build: libpng-dev
deps.sh: apt is busy (another apt-get or dpkg holds its lock); waiting" \
"sudo apt-get -o DPkg::Lock::Timeout=60 update -qq
sudo apt-get -o DPkg::Lock::Timeout=60 update -qq
sudo apt-get -o DPkg::Lock::Timeout=60 install -y -qq --no-install-recommends libpng-dev" user

check "not root, and sudo would ask for a password: how to run it" test "libpng-dev wine64" no 1 \
"deps.sh: installing for ./deps.sh test: libpng-dev wine64
deps.sh: apt-get needs root, and sudo cannot ask for the password without a terminal: run tree/deps.sh test in a terminal, or as root" \
"" password

check "not root, and no sudo: how to run it" "" "libpng-dev" no 1 \
"deps.sh: installing for ./deps.sh build: libpng-dev
deps.sh: apt-get needs root, and sudo is not installed: run tree/deps.sh build as root" \
"" no-sudo

check "not root, with nothing to install: no sudo asked" "" "" no 0 \
"deps.sh: everything for ./deps.sh build is installed" "" password

exit $((failures > 0))
