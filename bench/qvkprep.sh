#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkprep next to what a user would otherwise run, and next to the limit it
# works against, its own decoders:
#   - ImageMagick's convert with the same resize, grey conversion and
#     Floyd-Steinberg dither onto the panel's five greys (-remap), and
#     vipsthumbnail resizing only, on one 64 x 64 PNG a process;
#   - djpeg -scale at the DCT scale qvkprep decodes at, on a 12-megapixel JPEG;
#   - a bare libpng decode to RGBA (bench/png_decode.c), on a 12-megapixel PNG;
#   - 1,000 64 x 64 PNGs in one call at -j 1 and at -j 15 (or the cores there are);
#   - a shell loop of qvkprep and one of convert over the same 1,000 files;
#   - art's levels over 16,000 colours against nearest levels;
#   - the levels stage's instructions (alpha, luminance, levels and dither,
#     callgrind) on a batch of sprites and on the 12-megapixel JPEG, a pixel
#     and as a share of the run's.
#
#   bench/qvkprep.sh QVKPREP [CONVERT [PNG_DECODE]]
#
# bench/run calls it with its Release build; CONVERT is ImageMagick's
# convert (an ELF program, not a script in front of it). It makes its own
# pictures. Each pair is measured in rounds that alternate its commands
# (hyperfine -N, a few runs each a round), so that a machine that slows
# down slows both; the figure is the ratio of the medians over all rounds.
# Prints the tables, then each figure next to its goal.
set -euo pipefail

# Absolute: the pictures are made and read in a folder of its own.
qvkprep=$(realpath "$1")
imagemagick=${2:-}
png_decode=${3:+$(realpath "$3")}

# Goals, against references measured in the same run.
min_sprite_vs_convert=35   # times faster than convert -remap, one 64 x 64 PNG
min_sprite_vs_vips=20      # times faster than vipsthumbnail
max_jpeg_vs_djpeg=1.10     # times djpeg's time at the same DCT scale
max_png_vs_libpng=1.15     # times a bare libpng decode's time
max_png_kib=$((24 * 1024)) # peak memory on the 12-megapixel PNG
max_any_kib=$((32 * 1024)) # peak memory on any picture
min_parallel_ratio=8       # -j 15 against -j 1 on 1,000 sprites
parallel_jobs=15
min_photo_vs_convert=5     # the 12-megapixel JPEG against convert
min_batch_vs_convert_loop=50
min_batch_vs_qvkprep_loop=3
# The levels stage (levels and dither) in percent of a batch's instructions,
# measured on this many sprites at -j 1 (a sprite's own run is mostly its
# decoder's).
max_levels_share=20
levels_sprites=100
# Art's levels over a screen of distinct colours (--kind art on noise of
# 100 x 160, every pixel its own colour): at most this many times the time
# of nearest levels, which decide each pixel alone.
max_art_levels_ratio=2
# The other dithers on the photo: at most this many times Floyd-Steinberg's time.
max_dither_ratio=1.2
dithers=(blue-noise jarvis stucki sierra sierra-lite)
sprite_count=1000
photo_width=4000           # 12 megapixels
photo_height=3000
rounds=5
runs_per_round=4
loop_runs=2                # the loop of convert takes minutes

say() { printf '%s\n' "$*"; }
missing() { say "qvkprep: $1 is not installed (Debian: apt-get install $2): $3"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [[ -z $imagemagick ]]; then
    missing ImageMagick imagemagick "no pictures, no qvkprep figures"
    exit 0
fi
if ! command -v hyperfine >/dev/null; then
    missing hyperfine hyperfine "no qvkprep figures"
    exit 0
fi
if ! command -v python3 >/dev/null; then
    missing python3 python3 "no qvkprep figures (it reads hyperfine's rounds)"
    exit 0
fi
vips=$(command -v vipsthumbnail || true)
djpeg=$(command -v djpeg || true)
[[ -n $vips ]] || missing vipsthumbnail libvips-tools "no vipsthumbnail figure"
[[ -n $djpeg ]] || missing djpeg libjpeg-turbo-progs "no djpeg figure"
[[ -n $png_decode ]] || say "qvkprep: no bare libpng decode (bench/png_decode.c) given: no libpng figure"
have_callgrind=false
if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
    have_callgrind=true
else
    missing valgrind valgrind "no instruction counts of the levels stage"
fi

# A photo-like picture: smooth colour fields with sensor-like noise, made
# small and enlarged (a plasma of 12 megapixels takes long to make), as a
# JPEG and as a PNG.
"$imagemagick" -seed 12 -size 400x300 plasma:fractal -resize "${photo_width}x${photo_height}!" -attenuate 0.4 \
    +noise Gaussian -write photo.png -quality 90 photo.jpg
# The panel's greys for -remap.
printf 'P2\n5 1\n255\n0 64 128 191 255\n' >greys.pgm
# 1,000 different 64 x 64 sprites, cut from one picture of 10 columns of them
# (ImageMagick's policy limits a picture's sides).
mkdir sprites out out1 outn
sprite_columns=10
"$imagemagick" -seed 64 -size "$((64 * sprite_columns))x$((64 * ((sprite_count + sprite_columns - 1) / sprite_columns)))" \
    plasma:fractal -crop 64x64 +repage sprites/%04d.png
cp sprites/0000.png sprite.png
# 16,000 colours at the screen's size: the most that art's levels ever decide at once.
"$imagemagick" -seed 16 -size 100x160 xc:gray +noise Random many.png
sprites=()
for ((i = 0; i < sprite_count; ++i)); do sprites+=("$(printf 'sprites/%04d.png' "$i")"); done

# The DCT scale qvkprep decodes the photo at: the smallest n/8 at which it
# still covers what is written of it (by default the screen's width, 100,
# and the height in proportion).
scale=$(awk -v w="$photo_width" -v h="$photo_height" 'BEGIN {
    tw = 100; th = int(h * tw / w + 0.5)
    for (n = 1; n <= 8; n++) if (int((w * n + 7) / 8) >= tw && int((h * n + 7) / 8) >= th) { print n; exit }
}')

quote() { printf '%q' "$1"; }
q=$(quote "$qvkprep")
m=$(quote "$imagemagick")
im_args="-resize 100x160 -colorspace Gray -dither FloydSteinberg -remap greys.pgm"
cores=$(nproc)
jobs=$((cores < parallel_jobs ? cores : parallel_jobs))

# interleaved [--prepare COMMAND] NAME COMMAND [NAME COMMAND]...: rounds of
# the commands in turn, into round.*.json; a prepare command runs before each
# run of the commands after it.
interleaved() {
    local args=() round
    while (($# > 0)); do
        if [[ $1 == --prepare ]]; then
            args+=(--prepare "$2")
        else
            args+=(-n "$1" "$2")
        fi
        shift 2
    done
    for ((round = 0; round < rounds; ++round)); do
        if ! hyperfine -N --warmup 1 --runs "$runs_per_round" --style none \
            --export-json "$work/round.$round.$RANDOM.json" "${args[@]}" >/dev/null 2>"$work/hyperfine.log"; then
            cat "$work/hyperfine.log" >&2
            exit 1
        fi
    done
}
# The median of every run of each command over all rounds, in ms: "NAME<TAB>MS" lines.
medians() {
    python3 - "$work"/round.*.json <<'PY'
import json, statistics, sys
times = {}
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
for name, values in times.items():
    print(f"{name}\t{statistics.median(values) * 1000:.3f}\t{len(values)}")
PY
}

say ""
say "qvkprep: wall time, $rounds interleaved rounds of $runs_per_round runs (hyperfine -N); the loops with a shell, $loop_runs runs"
rm -f "$work"/round.*.json
interleaved "qvkprep sprite.png" "$q sprite.png -o sprite.QVK" \
    "convert sprite.png -remap" "$m sprite.png $im_args BMP3:sprite.bmp"
if [[ -n $vips ]]; then
    interleaved "qvkprep sprite.png" "$q sprite.png -o sprite.QVK" \
        "vipsthumbnail sprite.png" "$(quote "$vips") sprite.png -s 100x160> -o sprite_vips.png"
fi
if [[ -n $djpeg ]]; then
    interleaved "qvkprep photo.jpg" "$q photo.jpg -o photo.QVK" \
        "djpeg -scale $scale/8 photo.jpg" "$(quote "$djpeg") -scale $scale/8 -outfile /dev/null photo.jpg"
fi
interleaved "qvkprep photo.jpg --dither floyd-steinberg" "$q --dither floyd-steinberg photo.jpg -o photo.QVK" \
    "convert photo.jpg -remap" "$m photo.jpg $im_args BMP3:photo.bmp"
if [[ -n $png_decode ]]; then
    interleaved "qvkprep photo.png" "$q photo.png -o photo.QVK" \
        "png_decode photo.png" "$(quote "$png_decode") photo.png"
fi
# New outputs each run, as a clean build writes them (a name that exists
# costs a rename besides, which the folder's lock serialises).
interleaved --prepare "rm -rf out1" "qvkprep -j 1 $sprite_count sprites" "$q -q -j 1 -d out1 --dither floyd-steinberg ${sprites[*]}" \
    --prepare "rm -rf outn" "qvkprep -j $jobs $sprite_count sprites" "$q -q -j $jobs -d outn --dither floyd-steinberg ${sprites[*]}"
interleaved "qvkprep -j $jobs $sprite_count sprites, outputs there" "$q -q -j $jobs -d outn --dither floyd-steinberg ${sprites[*]}"
interleaved "qvkprep many.png --kind art" "$q --kind art many.png -o many.QVK" \
    "qvkprep many.png --kind art --levels nearest" "$q --kind art --levels nearest many.png -o many.QVK"
dither_commands=("qvkprep photo.jpg --dither floyd-steinberg" "$q --dither floyd-steinberg photo.jpg -o photo.QVK")
for dither in "${dithers[@]}"; do dither_commands+=("qvkprep photo.jpg --dither $dither" "$q --dither $dither photo.jpg -o photo.QVK"); done
interleaved "${dither_commands[@]}"
medians >"$work/medians.tsv"
say ""
say "| Command | Median ms | Runs |"
say "|:---|---:|---:|"
while IFS=$'\t' read -r name ms count; do say "| $name | $ms | $count |"; done <"$work/medians.tsv"

hyperfine --time-unit millisecond --warmup 0 --runs "$loop_runs" --style none --export-csv "$work/loops.csv" \
    --export-markdown "$work/loops.md" \
    -n "loop of qvkprep" "for f in sprites/*.png; do $q -q --dither floyd-steinberg \"\$f\" -o out/loop.QVK; done" \
    -n "loop of convert" "for f in sprites/*.png; do $m \"\$f\" $im_args BMP3:out/loop.bmp; done" \
    >/dev/null
say ""
cat "$work/loops.md"

# Peak memory (KiB) of one run.
peak_kib() {
    /usr/bin/time -f '%M' -o "$work/peak.txt" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/peak.txt"
}
have_time=false
[[ -x /usr/bin/time ]] && have_time=true
$have_time || missing "GNU time" time "no peak memory"

median() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' "$work/medians.tsv"; }
# levels_instructions PIXELS COMMAND...: "PER_PIXEL SHARE_PERCENT" of the
# levels stage (reduce_levels and what it calls) in one run under callgrind.
levels_instructions() {
    local pixels=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$work/levels.callgrind" "$@" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$work/levels.callgrind" 2>/dev/null | awk -v pixels="$pixels" '
        { count = $1; gsub(",", "", count) }
        /PROGRAM TOTALS/ { total = count }
        /qvk::prep::detail::reduce_levels\(/ { levels = count }
        END { if (total > 0 && levels > 0) printf "%.0f %.1f\n", levels / pixels, 100 * levels / total }'
}
loop_mean() { awk -F, -v name="$1" '$1 == name { print $2 * 1000 }' "$work/loops.csv"; }
# at_least FIGURE GOAL TEXT / at_most FIGURE GOAL TEXT
at_least() { if awk -v r="$1" -v g="$2" 'BEGIN { exit !(r >= g) }'; then say "  met     $3"; else say "  missed  $3"; fi; }
at_most() { if awk -v r="$1" -v g="$2" 'BEGIN { exit !(r <= g) }'; then say "  met     $3"; else say "  missed  $3"; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

say ""
say "qvkprep goals (each figure with its reference, measured in this run; $cores cores)"
sprite_ms=$(median "qvkprep sprite.png")
convert_ms=$(median "convert sprite.png -remap")
r=$(ratio "$convert_ms" "$sprite_ms")
at_least "$r" "$min_sprite_vs_convert" "one 64 x 64 PNG: $r times faster than convert -remap ($sprite_ms ms against $convert_ms ms; goal: at least $min_sprite_vs_convert)"
if [[ -n $vips ]]; then
    vips_ms=$(median "vipsthumbnail sprite.png")
    r=$(ratio "$vips_ms" "$sprite_ms")
    at_least "$r" "$min_sprite_vs_vips" "one 64 x 64 PNG: $r times faster than vipsthumbnail ($sprite_ms ms against $vips_ms ms; goal: at least $min_sprite_vs_vips)"
fi
if [[ -n $djpeg ]]; then
    jpeg_ms=$(median "qvkprep photo.jpg")
    djpeg_ms=$(median "djpeg -scale $scale/8 photo.jpg")
    r=$(ratio "$jpeg_ms" "$djpeg_ms")
    at_most "$r" "$max_jpeg_vs_djpeg" "12-megapixel JPEG: $r times djpeg -scale $scale/8 ($jpeg_ms ms against $djpeg_ms ms; goal: at most $max_jpeg_vs_djpeg)"
fi
photo_ms=$(median "qvkprep photo.jpg --dither floyd-steinberg")
photo_convert_ms=$(median "convert photo.jpg -remap")
r=$(ratio "$photo_convert_ms" "$photo_ms")
at_least "$r" "$min_photo_vs_convert" "12-megapixel JPEG, floyd-steinberg: $r times faster than convert -remap ($photo_ms ms against $photo_convert_ms ms; goal: at least $min_photo_vs_convert)"
if [[ -n $png_decode ]]; then
    png_ms=$(median "qvkprep photo.png")
    libpng_ms=$(median "png_decode photo.png")
    r=$(ratio "$png_ms" "$libpng_ms")
    at_most "$r" "$max_png_vs_libpng" "12-megapixel PNG: $r times a bare libpng decode to RGBA ($png_ms ms against $libpng_ms ms; goal: at most $max_png_vs_libpng)"
fi
if $have_time; then
    kib=$(peak_kib "$qvkprep" photo.png -o photo.QVK)
    at_most "$kib" "$max_png_kib" "12-megapixel PNG: peak memory $((kib / 1024)) MB (goal: at most $((max_png_kib / 1024)) MB)"
    kib=$(peak_kib "$qvkprep" photo.jpg -o photo.QVK)
    at_most "$kib" "$max_any_kib" "12-megapixel JPEG: peak memory $((kib / 1024)) MB (goal: at most $((max_any_kib / 1024)) MB)"
fi
one_ms=$(median "qvkprep -j 1 $sprite_count sprites")
many_ms=$(median "qvkprep -j $jobs $sprite_count sprites")
r=$(ratio "$one_ms" "$many_ms")
note=""
((cores >= parallel_jobs)) || note=", only $cores cores here"
at_least "$r" "$min_parallel_ratio" "$sprite_count 64 x 64 PNGs, new outputs: -j $jobs $r times faster than -j 1 ($many_ms ms against $one_ms ms$note; goal: at least $min_parallel_ratio at -j $parallel_jobs)"
say "          (the same over outputs that exist: $(median "qvkprep -j $jobs $sprite_count sprites, outputs there") ms; no goal)"
r=$(ratio "$(loop_mean "loop of convert")" "$many_ms")
at_least "$r" "$min_batch_vs_convert_loop" "$sprite_count 64 x 64 PNGs in one call: $r times faster than a shell loop of convert (goal: at least $min_batch_vs_convert_loop)"
r=$(ratio "$(loop_mean "loop of qvkprep")" "$many_ms")
at_least "$r" "$min_batch_vs_qvkprep_loop" "$sprite_count 64 x 64 PNGs in one call: $r times faster than a shell loop of qvkprep (goal: at least $min_batch_vs_qvkprep_loop)"
if $have_callgrind; then
    mkdir outc
    figure=$(levels_instructions $((levels_sprites * 64 * 64)) \
        "$qvkprep" -q -j 1 -d outc --dither floyd-steinberg "${sprites[@]:0:levels_sprites}")
    photo_size=$("$qvkprep" photo.jpg -o photo.QVK | sed -n 's/.* -> \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
    photo_figure=$(levels_instructions $((${photo_size% *} * ${photo_size#* })) \
        "$qvkprep" --dither floyd-steinberg photo.jpg -o photo.QVK)
    if [[ -n $figure && -n $photo_figure ]]; then
        read -r per_pixel share <<<"$figure"
        at_most "$share" "$max_levels_share" "$levels_sprites 64 x 64 PNGs at -j 1, floyd-steinberg: levels and dither $share% of the instructions, $per_pixel a pixel (goal: at most $max_levels_share%)"
        read -r per_pixel share <<<"$photo_figure"
        say "          (the 12-megapixel JPEG: $per_pixel a pixel, $share% of its instructions; no goal)"
    else
        say "qvkprep: no levels figure (callgrind found no reduce_levels in $qvkprep: stripped?)"
    fi
fi
art_ms=$(median "qvkprep many.png --kind art")
nearest_ms=$(median "qvkprep many.png --kind art --levels nearest")
r=$(ratio "$art_ms" "$nearest_ms")
at_most "$r" "$max_art_levels_ratio" "100 x 160 of 16,000 colours, --kind art: $r times --levels nearest's time ($art_ms ms against $nearest_ms ms; goal: at most $max_art_levels_ratio)"
fs_ms=$(median "qvkprep photo.jpg --dither floyd-steinberg")
for dither in "${dithers[@]}"; do
    r=$(ratio "$(median "qvkprep photo.jpg --dither $dither")" "$fs_ms")
    at_most "$r" "$max_dither_ratio" "12-megapixel JPEG, --dither $dither: $r times floyd-steinberg's time (goal: at most $max_dither_ratio)"
done
