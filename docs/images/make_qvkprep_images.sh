#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's qvkprep pictures from scratch: a photo-like landscape
# (ImageMagick's plasma, gradients and noise, saved as a JPEG) and a 16 x 16
# pixel-art sprite (drawn below as an XPM), each as its source and as
# qvkprep's preview in the panel's greys.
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

# The photo shrinks to 100 x 125 on the screen; both sides are shown at 200 x 250.
convert photo.jpg -resize 200x250 -strip "$images/photo-source.png"
"$qvkprep" photo.jpg -o "$images/photo-preview.png" --scale 2
convert sprite.png -filter point -resize 800% -strip "$images/sprite-source.png"
"$qvkprep" --kernel nearest --strict --map '#1a1c2c=0,#b13e53=1,#ef7d57=2,#f4f0e0=3,#ffffff=4' \
    sprite.png -o "$images/sprite-preview.png" --scale 8

# The same pictures are the bundled examples that the docs' commands run on.
cp photo.jpg sprite.png "$root/examples/"
