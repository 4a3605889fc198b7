#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkprep next to what a user would otherwise run: ImageMagick's convert with
# the same resize, grey conversion and Floyd-Steinberg dither onto the
# panel's five greys, and a shell loop of qvkprep itself.
#
#   bench/qvkprep.sh QVKPREP [CONVERT]
#
# bench/run calls it with its Release build; CONVERT is ImageMagick's
# convert (an ELF program, not a script in front of it). It makes its own
# pictures: a 12-megapixel JPEG and 1,000 64 x 64 PNGs. Prints one hyperfine
# table, the peak memory of the photo's run, and each figure next to its goal.
set -euo pipefail

qvkprep=$1
imagemagick=${2:-}

# Goals: how many times faster than ImageMagick (and than a loop of qvkprep),
# and the photo's peak memory.
min_photo_ratio=5
max_photo_kib=$((64 * 1024))
min_single_ratio=20
min_batch_ratio=50
min_batch_vs_loop=3
# The other dithers on the photo: at most this many times Floyd-Steinberg's time.
max_dither_ratio=1.2
dithers=(blue-noise jarvis stucki sierra sierra-lite)
sprite_count=1000
photo_size=4000x3000  # 12 megapixels
warmup=3
runs=20
loop_runs=2  # the ImageMagick loop takes minutes

say() { printf '%s\n' "$*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [[ -z $imagemagick ]]; then
    say "qvkprep: ImageMagick is not installed (Debian: apt-get install imagemagick): no pictures, no qvkprep figures"
    exit 0
fi
if ! command -v hyperfine >/dev/null; then
    say "qvkprep: hyperfine is not installed (Debian: apt-get install hyperfine): no qvkprep figures"
    exit 0
fi

# A photo-like picture: smooth colour fields with sensor-like noise, made
# small and enlarged (a plasma of 12 megapixels takes long to make).
"$imagemagick" -seed 12 -size 400x300 plasma:fractal -resize "$photo_size!" -attenuate 0.4 +noise Gaussian \
    -quality 90 photo.jpg
# The panel's greys for -remap.
printf 'P2\n5 1\n255\n0 64 128 191 255\n' >greys.pgm
# 1,000 different 64 x 64 sprites, cut from one picture of 10 columns of them
# (ImageMagick's policy limits a picture's sides).
mkdir sprites out
sprite_columns=10
"$imagemagick" -seed 64 -size "$((64 * sprite_columns))x$((64 * ((sprite_count + sprite_columns - 1) / sprite_columns)))" \
    plasma:fractal -crop 64x64 +repage sprites/%04d.png
cp sprites/0000.png sprite.png

quote() { printf '%q' "$1"; }
q=$(quote "$qvkprep")
m=$(quote "$imagemagick")
im_args="-resize 100x160 -colorspace Gray -dither FloydSteinberg -remap greys.pgm"

say ""
say "qvkprep: wall time (hyperfine -N --warmup $warmup --runs $runs; the loops with a shell, $loop_runs runs)"
say ""
hyperfine -N --time-unit millisecond --warmup "$warmup" --runs "$runs" --style none --export-csv "$work/single.csv" --export-markdown "$work/single.md" \
    -n "qvkprep photo.jpg" "$q --dither floyd-steinberg photo.jpg -o photo.QVK" \
    -n "convert photo.jpg" "$m photo.jpg $im_args BMP3:photo.bmp" \
    -n "qvkprep sprite.png" "$q sprite.png -o sprite.QVK" \
    -n "convert sprite.png" "$m sprite.png $im_args BMP3:sprite.bmp" \
    -n "qvkprep $sprite_count sprites" "$q -q -d out --dither floyd-steinberg $(printf 'sprites/%04d.png ' $(seq 0 $((sprite_count - 1))))" \
    >/dev/null
hyperfine --time-unit millisecond --warmup 0 --runs "$loop_runs" --style none --export-csv "$work/loops.csv" --export-markdown "$work/loops.md" \
    -n "loop of qvkprep" "for f in sprites/*.png; do $q -q --dither floyd-steinberg \"\$f\" -o out/loop.QVK; done" \
    -n "loop of convert" "for f in sprites/*.png; do $m \"\$f\" $im_args BMP3:out/loop.bmp; done" \
    >/dev/null
dither_commands=(-n "floyd-steinberg" "$q --dither floyd-steinberg photo.jpg -o photo.QVK")
for dither in "${dithers[@]}"; do dither_commands+=(-n "$dither" "$q --dither $dither photo.jpg -o photo.QVK"); done
hyperfine -N --time-unit millisecond --warmup "$warmup" --runs "$runs" --style none --export-csv "$work/dithers.csv" \
    --export-markdown "$work/dithers.md" "${dither_commands[@]}" >/dev/null
cat "$work/single.md"
tail -n +3 "$work/loops.md"
say ""
say "qvkprep photo.jpg with each dither"
say ""
cat "$work/dithers.md"

peak_kib=$(/usr/bin/time -v "$qvkprep" --dither floyd-steinberg photo.jpg -o photo.QVK 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): *//p' || true)

mean_of() { awk -F, -v name="$2" '$1 == name { print $2 }' "$work/$1.csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b / a }'; }
verdict() { if awk -v r="$1" -v g="$2" 'BEGIN { exit !(r >= g) }'; then echo "met   "; else echo missed; fi; }
line() { say "  $(verdict "$2" "$3")  $1: $2 times (goal: at least $3)"; }

photo=$(ratio "$(mean_of single "qvkprep photo.jpg")" "$(mean_of single "convert photo.jpg")")
single=$(ratio "$(mean_of single "qvkprep sprite.png")" "$(mean_of single "convert sprite.png")")
batch=$(ratio "$(mean_of single "qvkprep $sprite_count sprites")" "$(mean_of loops "loop of convert")")
batch_loop=$(ratio "$(mean_of single "qvkprep $sprite_count sprites")" "$(mean_of loops "loop of qvkprep")")

say ""
say "qvkprep goals (each figure as a ratio to its goal)"
line "12-megapixel JPEG to .QVK, floyd-steinberg, against convert" "$photo" "$min_photo_ratio"
if [[ -n $peak_kib ]]; then
    memory_ratio=$(awk -v p="$peak_kib" -v g="$max_photo_kib" 'BEGIN { printf "%.2f", g / p }')
    say "  $(verdict "$memory_ratio" 1)  12-megapixel JPEG, peak memory: $((peak_kib / 1024)) MB, $memory_ratio times under the goal (at most $((max_photo_kib / 1024)) MB)"
fi
line "one 64 x 64 PNG per process, against convert" "$single" "$min_single_ratio"
line "$sprite_count 64 x 64 PNGs in one call, against a shell loop of convert" "$batch" "$min_batch_ratio"
line "$sprite_count 64 x 64 PNGs in one call, against a shell loop of qvkprep" "$batch_loop" "$min_batch_vs_loop"
fs_mean=$(mean_of dithers "floyd-steinberg")
for dither in "${dithers[@]}"; do
    slower=$(awk -v a="$(mean_of dithers "$dither")" -v b="$fs_mean" 'BEGIN { printf "%.2f", a / b }')
    if awk -v r="$slower" -v g="$max_dither_ratio" 'BEGIN { exit !(r <= g) }'; then mark="met   "; else mark=missed; fi
    say "  $mark  12-megapixel JPEG, --dither $dither: $slower times floyd-steinberg's time (goal: at most $max_dither_ratio)"
done
