#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qvkprep's levels on real art from Debian's game and icon packages, on text
# and UI drawn here, and on a few photos, next to ImageMagick's convert and
# Pillow (bench/corpus.py, its measures bench/corpus_metrics.py).
#
#   bench/corpus.sh QVKPREP [CONVERT]
#
# bench/run calls it with its Release build (`bench/run corpus` for this
# alone). The packages are downloaded once (apt-get download, no root
# needed) into .cache/bench-corpus, which git ignores: their pictures keep
# their own licences and stay out of the tree. Each picture's findings go to
# .cache/bench-corpus/last-run.tsv.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
qvkprep=$(realpath "$1")
convert=${2:-$(command -v convert || true)}
cache=$root/.cache/bench-corpus
# Debian's Python, where the dependency step installs Pillow (a pyenv or
# venv python3 earlier on the PATH comes without it).
python=/usr/bin/python3
# The pool's size: the machine is shared with other builds.
jobs=$(($(nproc) < 6 ? $(nproc) : 6))

say() { printf '%s\n' "$*"; }
missing() { say "corpus: $1 is not installed (Debian: apt-get install $2): no corpus figures"; }

if [[ -z $convert ]]; then missing ImageMagick imagemagick; exit 0; fi
if ! "$python" -c 'import PIL' 2>/dev/null; then missing Pillow python3-pil; exit 0; fi
if ! command -v tesseract >/dev/null; then missing tesseract tesseract-ocr; exit 0; fi
if [[ ! -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]]; then missing DejaVu fonts-dejavu-core; exit 0; fi
if ! command -v dpkg-deb >/dev/null || ! command -v apt-get >/dev/null; then
    say "corpus: needs apt-get and dpkg-deb (Debian) for its pictures: no corpus figures"
    exit 0
fi

say ""
say "Corpus: qvkprep's defaults, convert -remap and Pillow's quantize on Debian's art ($jobs processes)"
say ""
"$python" "$root/bench/corpus.py" "$qvkprep" "$convert" "$cache" "$jobs"
