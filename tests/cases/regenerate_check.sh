#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates every case in a copy of this folder, as README.md here tells
# (qvk_case_inputs, then run.sh --update), and fails unless the copy comes
# out equal to the cases as committed: the inputs are the fixture builders'
# and the expected outputs are what the programs give.
#
#   regenerate_check.sh BIN_DIR CASE_INPUTS_PROGRAM
set -euo pipefail
bin=$1
make_inputs=$2
here=$(cd "$(dirname "$0")" && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -a "$here/." "$copy/"
"$make_inputs" "$copy"
for case_dir in "$copy"/*/; do
    [[ -f $case_dir/cmd ]] && bash "$copy/run.sh" "$bin" "$case_dir" --update >/dev/null
done
diff -r --no-dereference "$here" "$copy"
echo "regenerate_check: every case comes out as committed"
