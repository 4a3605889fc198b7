#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles each C file given, on its own, with a compiler and its flags:
#   compile_examples.sh "CC FLAGS..." FILE...
set -euo pipefail
read -r -a compiler <<<"$1"
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
    "${compiler[@]}" -std=c99 -Wall -Wextra -Wconversion -Wsign-conversion -pedantic -Werror -c "$file" -o "$work/$(basename "$file").o"
done
echo "compiled: $*"
