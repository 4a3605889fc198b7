#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The firmware decoder's figures (include/qvk/qvk_tiny.h), each next to its
# goal: its code on a Cortex-M0 (arm-none-eabi-gcc -Os -mthumb), the
# deepest stack of each function (-fstack-usage with the call graph,
# on_band's own frame not counted), and the AVR cycles per byte handed
# over for the largest pictures (simavr, ATmega328P at 16 MHz) next to a
# plain loop that copies as many bytes from program memory.
#   bench/firmware.sh BMPGEN QVKCONV
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bmpgen=$(realpath "$1") qvkconv=$(realpath "$2")

# Code on a Cortex-M0, each with what it calls: unpacking alone, the
# frame-buffer path (unpack, then the level of each pixel), the band-by-band
# path (stream, and the level of each pixel of a band) and the whole
# decoder; most of it checks the file, as qvk.h's statuses and the
# check before the first write ask.
max_unpack_bytes=256
max_frame_path_bytes=400
max_band_path_bytes=512
max_all_bytes=680
max_stack_bytes=32
# Streaming reads each byte from program memory as the plain loop does and
# adds a block's bookkeeping and the check pass: at most half as much again.
max_cycles_ratio=1.5

say() { printf '%s\n' "$*"; }
verdict() { if [[ $1 == 1 ]]; then say "  met     $2"; else say "  missed  $2"; fi; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say "Firmware decoder (qvk_tiny.h)"
say ""
if command -v arm-none-eabi-gcc >/dev/null; then
    printf '#define QVK_TINY_IMPLEMENTATION\n#include "qvk/qvk_tiny.h"\n' >"$work/tiny.c"
    (cd "$work" && arm-none-eabi-gcc -std=c99 -Os -mcpu=cortex-m0 -mthumb -ffreestanding -fcallgraph-info=su \
        -I"$root/include" -c tiny.c -o tiny.o)
    arm-none-eabi-nm -S -t d "$work/tiny.o" | awk '$3 ~ /^[Tt]$/ { print "size", $4, $2 + 0 }' >"$work/graph.txt"
    # The call graph: each function's own frame, and whom it calls.
    sed -n 's/^node: { title: "\([^"]*\)" label: "[^\\]*\\n[^\\]*\\n\([0-9]*\) bytes.*/frame \1 \2/p;
             s/^edge: { sourcename: "\([^"]*\)" targetname: "\([^"]*\)".*/call \1 \2/p' "$work/tiny.ci" |
        sed 's/[^ ]*\.c://g' >>"$work/graph.txt"
    say "| Cortex-M0 (-Os, Thumb) | Code bytes (with what it calls) | Deepest stack bytes |"
    say "|:---|---:|---:|"
    awk '
        $1 == "size" { size[$2] = $3 }
        $1 == "frame" { frame[$2] = $3 }
        $1 == "call" && $3 != "__indirect_call" { calls[$2] = calls[$2] " " $3 }
        function deepest(f,   n, c, i, d, best) {
            best = 0; n = split(calls[f], c, " ")
            for (i = 1; i <= n; i++) { d = deepest(c[i]); if (d > best) best = d }
            return frame[f] + best
        }
        function code(f,   n, c, i, sum) {
            if (f in counted) return 0
            counted[f] = 1; sum = size[f]; n = split(calls[f], c, " ")
            for (i = 1; i <= n; i++) sum += code(c[i])
            return sum
        }
        # The code of the functions named and all they call, each once, and
        # the deepest stack of any of them.
        function path(name, label, functions,   n, f, i, bytes, stack, d) {
            delete counted
            n = split(functions, f, " "); bytes = 0; stack = 0
            for (i = 1; i <= n; i++) { bytes += code(f[i]); d = deepest(f[i]); if (d > stack) stack = d }
            printf "| %s | %d | %d |\n", label, bytes, stack
            printf "%s %d %d\n", name, bytes, stack > "'"$work"'/m0.txt"
        }
        END {
            split("qvk_tiny_unpack qvk_tiny_stream qvk_tiny_level qvk_tiny_band_level", entry, " ")
            for (i = 1; i <= 4; i++) path(entry[i], entry[i], entry[i])
            path("frame", "frame buffer: qvk_tiny_unpack and qvk_tiny_level", "qvk_tiny_unpack qvk_tiny_level")
            path("band", "band by band: qvk_tiny_stream and qvk_tiny_band_level", "qvk_tiny_stream qvk_tiny_band_level")
            all = ""
            for (f in size) all = all " " f
            path("all", "all of it", all)
        }' "$work/graph.txt"
else
    say "arm-none-eabi-gcc is not installed (Debian: apt-get install gcc-arm-none-eabi): no code sizes"
fi

say ""
if command -v avr-gcc >/dev/null && command -v simavr >/dev/null && command -v xxd >/dev/null; then
    # The largest pictures, made and converted as the benchmarks above make them.
    {
        echo '/* The benchmark pictures, made by bench/firmware.sh. */'
        for pattern in scene noise; do
            (cd "$work" && "$bmpgen" --width 100 --height 160 --bpp 4 --pattern "$pattern" "$pattern.bmp" >/dev/null &&
                "$qvkconv" "$pattern.bmp" "$pattern.qvk" >/dev/null)
            echo "static const uint8_t ${pattern}_qvk[] PLATFORM_FLASH = {"
            xxd -i <"$work/$pattern.qvk"
            echo "};"
        done
    } >"$work/pictures.h"
    avr-gcc -std=c99 -Os -mmcu=atmega328p -ffreestanding -Wall -Wextra -Werror -I"$root/include" \
        -I"$root/tests/firmware/target" -I"$work" "$root/bench/firmware_cycles.c" \
        "$root/tests/firmware/target/platform_avr.c" -o "$work/cycles.elf"
    timeout 300 simavr -m atmega328p -f 16000000 "$work/cycles.elf" 2>&1 |
        sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\.$//' | grep -E '^(scene|noise|plain) ' >"$work/cycles.txt"
    say "| ATmega328P (simavr) | Status | Bytes handed over | Cycles | Cycles a byte |"
    say "|:---|---:|---:|---:|---:|"
    awk '{ printf "| %s | %s | %d | %d | %.2f |\n", $1, ($2 == 0 ? "0" : "-" $2), $3, $4, $4 / $3 }' "$work/cycles.txt"
else
    say "gcc-avr, simavr or xxd is not installed (Debian: apt-get install gcc-avr avr-libc simavr xxd): no AVR cycles"
fi

say ""
say "Goals (firmware decoder)"
if [[ -s $work/m0.txt ]]; then
    while read -r name bytes stack; do
        case $name in
            qvk_tiny_unpack) verdict "$((bytes <= max_unpack_bytes))" "Cortex-M0 code of qvk_tiny_unpack: $bytes bytes (at most $max_unpack_bytes)" ;;
            frame) verdict "$((bytes <= max_frame_path_bytes))" "Cortex-M0 code of qvk_tiny_unpack and qvk_tiny_level: $bytes bytes (at most $max_frame_path_bytes)" ;;
            band) verdict "$((bytes <= max_band_path_bytes))" "Cortex-M0 code of qvk_tiny_stream and qvk_tiny_band_level: $bytes bytes (at most $max_band_path_bytes)" ;;
            all) verdict "$((bytes <= max_all_bytes))" "Cortex-M0 code of the whole decoder: $bytes bytes (at most $max_all_bytes)"
                 verdict "$((stack <= max_stack_bytes))" "deepest stack: $stack bytes (at most $max_stack_bytes)" ;;
        esac
    done <"$work/m0.txt"
fi
if [[ -s $work/cycles.txt ]]; then
    plain=$(awk '$1 == "plain" { print $4 / $3 }' "$work/cycles.txt")
    for picture in scene noise; do
        line=$(awk -v p="$picture" -v plain="$plain" '$1 == p { printf "%d %.2f %.2f", $2 == 0, $4 / $3, $4 / $3 / plain }' "$work/cycles.txt")
        read -r ok per_byte ratio <<<"$line"
        verdict "$(awk -v ok="$ok" -v r="$ratio" -v m="$max_cycles_ratio" 'BEGIN { print (ok && r <= m) }')" \
            "AVR, $picture 100 x 160 streamed: $per_byte cycles a byte, $ratio times the plain loop's $(printf '%.2f' "$plain") (at most $max_cycles_ratio)"
    done
fi
