#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command with a dot in the temporary folder's path (TMPDIR=.../a.b),
# as a user's TMPDIR may have. qvkconv names its out-file and work file after
# the in-file's name up to its first dot, so a test that hands it a name
# inside its temporary folder would write beside that folder, or fail. The
# command must pass and leave nothing beside the folder.
# Usage: dotted_tmpdir.sh COMMAND [ARGUMENT...]
set -uo pipefail
# mktemp's own template holds a dot (tmp.XXXXXXXXXX).
outer=$(mktemp -d "${TMPDIR:-/tmp}/qvk-dotted-XXXXXX")
trap 'rm -rf "$outer"' EXIT
dotted=$outer/a.b
mkdir "$dotted"
TMPDIR=$dotted "$@"
status=$?
# Where the path above holds a dot already, a name taken up to it falls
# further out; the command's own checks find what it then misses.
beside=$(cd "$outer" && ls -A | grep -vxF a.b)
if [[ -n $beside ]]; then
  echo "FAIL: beside $dotted, the run made: $beside"
  exit 1
fi
exit "$status"
