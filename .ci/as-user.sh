#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: the whole test suite once more as an unprivileged user, where CI runs
# as root, so that no test can lean on root's rights (reading a file of mode
# 000, writing a folder of another owner). The user is nobody, which every
# Debian has, so the machine gains no user; the tests run on a copy of the
# build, owned by nobody and mounted in place of the build for this run only
# (its files name the build's own path), with a home and a temporary
# folder of their own; the copy, the home and the folder are removed after.
#
# Usage: .ci/as-user.sh BUILD-DIR [CTEST-ARGUMENT...] (later arguments win,
# e.g. -j4 or -R IoFault)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
shift || true

if [[ $(id -u) -ne 0 ]]; then
  echo "CI: the suite as an unprivileged user: skipped, this run is not root and ran the suite as $(id -un) already"
  exit 0
fi
user=nobody
group=$(id -gn "$user")
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups)
if ! "${as_user[@]}" test -r CMakeLists.txt; then
  echo "CI: the suite as $user: $user cannot read $PWD (it needs a clone that other users may read)" >&2
  exit 1
fi
if ! unshare --mount true 2>/dev/null; then
  echo "CI: the suite as $user needs a mount namespace of its own (unshare --mount), which this machine refuses" >&2
  exit 1
fi

# In /tmp, which every user can reach.
tmp=$(mktemp -d -p /tmp qvk-as-user-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
cp -a "$build" "$tmp/build"
mkdir "$tmp/home" "$tmp/tmp"
chown -R "$user:$group" "$tmp"

# The clone may lie in a folder that only root may pass (mktemp -d makes
# one): the highest such folder on its path is then shown, in the mount
# namespace below, as a folder that holds the clone alone at its place.
blocked=
folder=$PWD
while [[ $folder != / ]]; do
  folder=$(dirname "$folder")
  "${as_user[@]}" test -x "$folder" || blocked=$folder
done
view=
if [[ -n $blocked ]]; then
  view=$tmp/view
  mkdir -p "$view/${PWD#"$blocked"/}"
  chmod -R a+rx "$view"
fi

# A mount namespace of its own, so that the copy stands in for the build
# (and the view for the blocked folder) nowhere but here; the user gets a
# bare environment, not root's.
unshare --mount --propagation private -- bash -c '
  copy=$1 build=$2 user=$3 group=$4 home=$5 tmp=$6 clone=$7 blocked=$8 view=$9
  shift 9
  if [[ -n $view ]]; then
    mount --bind "$clone" "$view/${clone#"$blocked"/}"
    mount --rbind "$view" "$blocked"
  fi
  mount --bind "$copy" "$build"
  exec setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
    env HOME="$home" TMPDIR="$tmp" USER="$user" LOGNAME="$user" \
    ctest --test-dir "$build" -j"$(nproc)" --output-on-failure "$@"
' as-user "$tmp/build" "$build" "$user" "$group" "$tmp/home" "$tmp/tmp" "$PWD" "$blocked" "$view" "$@"
