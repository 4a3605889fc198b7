#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools_under_wine.sh WINE WINDOWS_FOLDER NATIVE_FOLDER FIXTURES HILLS_BMP
#
# qvkprep.exe and qvkview.exe (with qvkconv.exe, in WINDOWS_FOLDER) under
# Wine against the native programs (in NATIVE_FOLDER) on the same pictures:
# every command's output, messages and exit code, and every file written,
# must be the same. The pictures are FIXTURES' (decoder_fixtures: PNG of
# every colour type and depth, JPEG of every sampling, GIF, BMP), under
# names with letters beyond ASCII, and the commands of the Windows readme
# (packaging/windows/README.txt) are among the runs. Run it through
# run_under_wine.sh, which gives Wine a prefix of its own.
set -euo pipefail
wine=$1
windows=$2
native=$3
fixtures=$4
hills=$5
# Wine maps file names between Windows and the system in the locale's
# character set: in the POSIX locale (no LANG, as in a fresh system's root
# shell) the names beyond ASCII below do not map at all.
export LC_ALL=C.UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/qvk-wine-tools-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/pictures"
"$fixtures" "$work/pictures"
for side in native windows; do
  mkdir -p "$work/$side/readme" "$work/$side/пёстрые"
  cp "$hills" "$work/$side/readme/HILLS.BMP"
  cp "$work/pictures/jpeg-420-exif6.jpg" "$work/$side/readme/photo.jpg"
  cp "$work/pictures/png-palette4-trns.png" "$work/$side/readme/sprite.png"
  for picture in "$work"/pictures/*; do
    cp "$picture" "$work/$side/пёстрые/фото-ü-$(basename "$picture")"
  done
  printf 'not a picture\n' >"$work/$side/пёстрые/заметки.png"
done

# run SIDE FOLDER PROGRAM ARGUMENTS...: in SIDE's copy of FOLDER; what it
# prints on each stream (a Windows program's line ends made LF) and its
# exit code go to SIDE's log.
run() {
  local side=$1 folder=$2 program=$3
  shift 3
  local command=("$native/$program")
  [[ $side == native ]] || command=("$wine" "$windows/$program.exe")
  local status=0
  (cd "$work/$side/$folder" && "${command[@]}" "$@") >"$work/out" 2>"$work/err" || status=$?
  {
    printf '$ %s %s\n' "$program" "$*"
    tr -d '\r' <"$work/out"
    echo "(standard error)"
    tr -d '\r' <"$work/err"
    echo "exit $status"
  } >>"$work/$side.log"
}

for side in native windows; do
  # The Windows readme's commands.
  run $side readme qvkconv HILLS.BMP
  run $side readme qvkprep photo.jpg
  run $side readme qvkprep -d out --format qvk,h,png photo.jpg sprite.png
  run $side readme qvkview photo.QVK photo-view.png
  # Every picture, at the screen's size and at a size that makes the JPEG
  # decoder pick other scales; a file that is no picture among them.
  (cd "$work/$side/пёстрые" && ls) >"$work/names"
  mapfile -t names <"$work/names"
  run $side пёстрые qvkprep -d вывод --format qvk,bmp,h,png "${names[@]}"
  run $side пёстрые qvkprep -q -d повёрнуто --size 40x30 --fit cover --rotate 90 --dither ordered "${names[@]}"
  run $side пёстрые qvkview вывод/фото-ü-jpeg-444.QVK вывод/вид-ö.bmp
  run $side пёстрые qvkview вывод/фото-ü-png-rgb16.QVK вывод/вид-ö.png
  run $side пёстрые qvkview вывод/фото-ü-gif-interlaced.QVK
  run $side пёстрые qvkprep нет-такого.png
  # The output policy: a folder at an output name is refused, a link is
  # replaced and what it led to kept.
  mkdir "$work/$side/пёстрые/папка.QVK"
  printf 'kept\n' >"$work/$side/пёстрые/цель.txt"
  ln -s цель.txt "$work/$side/пёстрые/ссылка.QVK"
  run $side пёстрые qvkprep фото-ü-jpeg-444.jpg -o папка.QVK
  run $side пёстрые qvkprep фото-ü-jpeg-444.jpg -o ссылка.QVK
  [[ -f $work/$side/пёстрые/ссылка.QVK && ! -L $work/$side/пёстрые/ссылка.QVK ]] ||
    { echo "tools_under_wine: $side: the link at the output name was not replaced" >&2; exit 1; }
done

# A device at an output name is refused alike: Linux's /dev/null is Windows' NUL.
nul_native=$(cd "$work/native/пёстрые" && { "$native/qvkview" вывод/фото-ü-jpeg-444.QVK /dev/null 2>&1; echo "exit $?"; })
nul_windows=$(cd "$work/windows/пёстрые" && { "$wine" "$windows/qvkview.exe" вывод/фото-ü-jpeg-444.QVK NUL 2>&1; echo "exit $?"; } | tr -d '\r')
if [[ ${nul_native//\/dev\/null/NUL} != "$nul_windows" ]]; then
  printf 'tools_under_wine: NUL is refused otherwise than /dev/null:\n%s\n%s\n' "$nul_native" "$nul_windows" >&2
  exit 1
fi

if ! diff -u "$work/native.log" "$work/windows.log"; then
  echo "tools_under_wine: the Windows programs print otherwise than the native ones (- native, + Windows)" >&2
  exit 1
fi
if ! diff -r "$work/native" "$work/windows"; then
  echo "tools_under_wine: the Windows programs write other files than the native ones" >&2
  exit 1
fi
echo "tools_under_wine: $(grep -c '^\$ ' "$work/native.log") runs and $(find "$work/native" -type f | wc -l) files the same"

