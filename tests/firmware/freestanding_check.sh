#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles qvk_tiny.h as strict C99 with the compiler (and flags) given (declarations
# and implementation, the header included twice) and checks that the object
# needs nothing from outside: no C library, no compiler runtime.
#   freestanding_check.sh INCLUDE_DIR NM CC [FLAGS...]
set -euo pipefail
include=$1 nm=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/tiny.c" <<'C'
#include "qvk/qvk_tiny.h"
#define QVK_TINY_IMPLEMENTATION
#include "qvk/qvk_tiny.h"
#include "qvk/qvk_tiny.h"
C
"$@" -std=c99 -Wall -Wextra -Wconversion -Wsign-conversion -pedantic -Werror -Os -ffreestanding -I"$include" -c "$work/tiny.c" -o "$work/tiny.o"
undefined=$("$nm" -u "$work/tiny.o")
if [[ -n $undefined ]]; then
    echo "qvk_tiny.h needs symbols from outside:" >&2
    echo "$undefined" >&2
    exit 1
fi
echo "freestanding: $("$nm" "$work/tiny.o" | grep -c ' T ') functions, nothing undefined"
