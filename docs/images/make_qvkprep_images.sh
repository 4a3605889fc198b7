#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's qvkprep pictures from scratch: a photo-like landscape
# (ImageMagick's plasma, gradients and noise, saved as a JPEG), a drawn scene
# of eight flat colours and a 16 x 16 pixel-art sprite (drawn below as an
# XPM), each as its source and as qvkprep's preview in the panel's greys,
# all with qvkprep's defaults.
#
#   docs/images/make_qvkprep_images.sh [QVKPREP]    (default: build/qvkprep)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
qvkprep=${1:-$root/build/qvkprep}
images=$root/docs/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Sky, sun, two ranges of hills with their own texture, sensor-like noise.
convert -size 800x1000 gradient:'#3f7fd0'-'#ffe9c9' \
    \( -size 800x1000 xc:none -fill '#fff1a8' -draw 'circle 590,300 590,370' -blur 0x6 \) -composite \
    \( -seed 3 -size 800x1000 plasma:'#2f6a2a'-'#9cc95a' \
       \( -size 800x1000 xc:black -fill white \
          -draw 'polygon 0,640 150,560 330,610 520,500 800,590 800,1000 0,1000' -blur 0x2 \) \
       -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
    \( -seed 9 -size 800x1000 plasma:'#1d3d1a'-'#4f7d32' \
       \( -size 800x1000 xc:black -fill white \
          -draw 'polygon 0,800 260,700 500,780 800,690 800,1000 0,1000' -blur 0x2 \) \
       -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
    -attenuate 0.3 +noise Gaussian -quality 90 photo.jpg

cat >sprite.xpm <<'XPM'
/* XPM */
static char *sprite[] = {
"16 16 5 1",
". c #f4f0e0",
"k c #1a1c2c",
"r c #b13e53",
"o c #ef7d57",
"w c #ffffff",
"................",
".....kkkkkk.....",
"...kkrrrrrrkk...",
"..krrwwrrrrrrk..",
".krrwwwwrrwwrrk.",
".krrwwwwrrwwwrk.",
"krrrrwwrrrrwrrrk",
"krrrrrrrrrrrrrrk",
"kkkkkkkkkkkkkkkk",
"...kwwkwwkwwk...",
"...kwwkwwkwwk...",
"...kwwwwwwwwk...",
"...kwwoooowwk...",
"....kwwwwwwk....",
".....kkkkkk.....",
"................"};
XPM
convert sprite.xpm sprite.png

# A drawn scene without antialiasing: sky, sun, hills, grass, a house, a path.
convert -size 100x64 xc:'#78b4e6' +antialias \
    -fill '#fadc50' -draw 'circle 80,12 80,19' \
    -fill '#3c8c46' -draw 'polygon 0,34 18,26 40,33 62,24 100,32 100,64 0,64' \
    -fill '#5ab43c' -draw 'rectangle 0,46 99,63' \
    -fill '#965a3c' -draw 'rectangle 20,32 49,54' \
    -fill '#b42828' -draw 'polygon 17,32 35,21 52,32' \
    -fill '#28283c' -draw 'rectangle 27,38 33,44' -draw 'rectangle 40,43 45,54' \
    -fill '#d2be8c' -draw 'polygon 40,55 46,55 60,63 50,63' \
    -strip scene.png

# The photo shrinks to 100 x 125 on the screen; both sides are shown at 200 x 250.
convert photo.jpg -resize 200x250 -strip "$images/photo-source.png"
"$qvkprep" photo.jpg -o "$images/photo-preview.png" --scale 2
convert sprite.png -filter point -resize 800% -strip "$images/sprite-source.png"
"$qvkprep" sprite.png -o "$images/sprite-preview.png" --scale 8
convert scene.png -filter point -resize 200% -strip "$images/scene-source.png"
"$qvkprep" scene.png -o "$images/scene-preview.png" --scale 2
