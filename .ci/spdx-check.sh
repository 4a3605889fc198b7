#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the tree (tracked, or new and not ignored) begins with
# its licence line "SPDX-License-Identifier: MIT" in the comment syntax of its
# language: on the first line, or on the second behind a "#!" or <!DOCTYPE>
# line. Source files are C, C++, JavaScript, CSS, HTML, CMake, shell and
# Python files, the templates (*.in), manual pages and scripts with a "#!"
# line; seeds, pictures, data and documents are not.
# Usage: .ci/spdx-check.sh   (lists the files without the line, and fails)
set -euo pipefail
cd "$(dirname "$0")/.."

marker='SPDX-License-Identifier: MIT'

is_source() {
  local file=$1
  case $file in
    fuzz/corpus/* | tests/cases/*/in/* | tests/cases/*/out/*) return 1 ;;  # data: seeds, cases
    */CMakeLists.txt | CMakeLists.txt) return 0 ;;
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp | *.hxx) return 0 ;;
    *.js | *.mjs | *.cjs | *.ts | *.css | *.html | *.htm) return 0 ;;
    *.cmake | *.sh | *.py | *.in) return 0 ;;
    *.[1-9]) return 0 ;;
  esac
  [[ $(head -c 2 "$file") == '#!' ]]
}

missing=()
while IFS= read -r -d '' file; do
  [[ -f $file ]] || continue  # deleted, not yet committed
  is_source "$file" || continue
  first=$(sed -n 1p "$file")
  second=$(sed -n 2p "$file")
  if [[ $first == *"$marker"* ]]; then continue; fi
  if [[ ($first == '#!'* || ${first,,} == '<!doctype'*) && $second == *"$marker"* ]]; then continue; fi
  missing+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard)

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "spdx-check: these source files do not begin with \"$marker\":" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "spdx-check: passed"
