#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkprep on pictures made to hurt its decoders (tests/support/hostile_pictures.h):
# the peak memory and time of each hostile file alone, of a batch of 16 of
# them at -j 16, and of the large valid pictures that small files can claim.
#
#   bench/hostile.sh QVKPREP MAKE_HOSTILE
#
# bench/run calls it with its Release build. Prints each figure next to its goal.
set -euo pipefail

qvkprep=$1
make_hostile=$2

# Goals: peak memory of any one input, of a batch of 16 hostile files at
# -j 16 (the decoders share one memory budget), and the time of any input of
# at most 1 MB.
max_single_kib=$((32 * 1024))
max_batch_kib=$((64 * 1024))
max_seconds=2
batch_size=16

say() { printf '%s\n' "$*"; }
if [[ ! -x /usr/bin/time ]]; then
    say "hostile pictures: GNU time is not installed (Debian: apt-get install time): no figures"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_hostile" "$work"

# The 16 copies' time: 8 s in all.
max_batch_seconds=8

# "met" when each value is at most its goal: value goal value goal ...
within() {
    while (($# > 0)); do
        awk -v v="$1" -v g="$2" 'BEGIN { exit !(v <= g) }' || { echo missed; return; }
        shift 2
    done
    echo "met   "
}

# Peak memory (KiB) and wall time (s) of one run of qvkprep.
measure() { /usr/bin/time -f '%M %e' -o "$work/time.txt" "$qvkprep" -q --check "$@" >/dev/null 2>&1 || true; tail -n 1 "$work/time.txt"; }
verdict() { if awk -v v="$1" -v g="$2" 'BEGIN { exit !(v <= g) }'; then echo "met   "; else echo missed; fi; }

# The worst file of a set: the largest peak memory, and the longest time.
worst() {
    local folder=$1 worst_kib=0 worst_seconds=0 kib_file= seconds_file=
    for file in "$folder"/*; do
        read -r kib seconds < <(measure "$file")
        if ((kib > worst_kib)); then worst_kib=$kib kib_file=${file##*/}; fi
        if awk -v a="$seconds" -v b="$worst_seconds" 'BEGIN { exit !(a > b) }'; then worst_seconds=$seconds seconds_file=${file##*/}; fi
    done
    echo "$worst_kib $kib_file $worst_seconds $seconds_file"
}

say ""
say "qvkprep on hostile pictures (goals: each figure next to it)"
count=$(find "$work/hostile" -type f | wc -l)
read -r kib kib_file seconds seconds_file < <(worst "$work/hostile")
say "  $(verdict "$kib" "$max_single_kib")  $count hostile files, one a run: peak memory at most $((kib / 1024)) MB ($kib_file) (goal: at most $((max_single_kib / 1024)) MB)"
say "  $(verdict "$seconds" "$max_seconds")  $count hostile files, one a run: at most $seconds s ($seconds_file) (goal: at most $max_seconds s)"

mapfile -t batch < <(find "$work/hostile" -type f | sort | head -n "$batch_size")
read -r kib seconds < <(measure -j "$batch_size" "${batch[@]}")
say "  $(verdict "$kib" "$max_batch_kib")  ${#batch[@]} hostile files at -j $batch_size: peak memory $((kib / 1024)) MB, $seconds s (goal: at most $((max_batch_kib / 1024)) MB)"

# Each hostile file alone, and 16 copies of it at -j 16: converted or
# refused, within the goals either way.
for file in "$work/hostile"/*; do
    name=${file##*/}
    read -r kib seconds < <(measure "$file")
    mkdir "$work/copies"
    for i in $(seq "$batch_size"); do cp "$file" "$work/copies/$i-$name"; done
    read -r batch_kib batch_seconds < <(measure -j "$batch_size" "$work/copies"/*)
    rm -r "$work/copies"
    say "  $(within "$kib" "$max_single_kib" "$seconds" "$max_seconds" "$batch_kib" "$max_batch_kib" "$batch_seconds" "$max_batch_seconds")  $name ($(stat -c %s "$file") bytes): alone $((kib / 1024)) MB, $seconds s; $batch_size at -j $batch_size $((batch_kib / 1024)) MB, $batch_seconds s (goal: at most $((max_single_kib / 1024)) MB and $max_seconds s alone, $((max_batch_kib / 1024)) MB and $max_batch_seconds s for $batch_size)"
done

# A small sheet cut into the smallest tiles (refused past the tile limit).
sheet=$work/tiles/sheet_2048x2048.png
read -r kib seconds < <(measure --tile 1x1 "$sheet")
say "  $(verdict "$kib" "$max_single_kib")  --tile 1x1 on ${sheet##*/} ($(stat -c %s "$sheet") bytes): peak memory $((kib / 1024)) MB, $seconds s (goal: at most $((max_single_kib / 1024)) MB, $max_seconds s)"

# Files that claim all a small file may beyond its data (a GIF screen of 4
# megapixels around one pixel), accepted: their pictures share the budget.
mkdir "$work/claims"
for i in $(seq "$batch_size"); do cp "$work/large/screen_2048x2048.gif" "$work/claims/$i.gif"; done
read -r kib seconds < <(measure -j "$batch_size" "$work/claims"/*)
say "  $(verdict "$kib" "$max_batch_kib")  $batch_size GIFs of 35 bytes claiming 2048 x 2048 at -j $batch_size: peak memory $((kib / 1024)) MB, $seconds s (goal: at most $((max_batch_kib / 1024)) MB)"

# Valid pictures: a PNG without interlace is resampled from its rows as they
# are decoded; the other formats still hold the whole picture (a JPEG at its
# DCT scale).
for file in "$work/large"/*; do
    read -r kib seconds < <(measure "$file")
    say "  $(verdict "$kib" "$max_single_kib")  valid ${file##*/} ($(stat -c %s "$file") bytes): peak memory $((kib / 1024)) MB (goal: at most $((max_single_kib / 1024)) MB), $seconds s (goal: at most $max_seconds s)"
done
