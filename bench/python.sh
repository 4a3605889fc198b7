#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package next to qvkprep: 1,000 64 x 64 PNGs converted to .QVK
# by a Python script with a thread pool (bench/python_batch.py:
# qvk.prepare_file, and for reference Image.open and image.save through the
# qvk plugin) and by one qvkprep -j call, as many workers as cores all. The package is installed as docs/python.md shows, in
# a venv in a temporary folder, from a copy of the sources.
#
#   bench/python.sh QVKPREP [PYTHON]
#
# PYTHON is Debian's python3 with the packages ./deps.sh test installs.
set -euo pipefail

qvkprep=$(realpath "$1")
python=${2:-/usr/bin/python3}
root=$(cd "$(dirname "$0")/.." && pwd)

# Goal: the Python pool takes at most this many times qvkprep's time.
max_python_ratio=1.5
sprite_count=1000
warmup=2
runs=10
jobs=$(nproc)

say() { printf '%s\n' "$*"; }
if ! "$python" -c "import PIL, pybind11, setuptools, wheel, ensurepip" 2>/dev/null; then
    say "python: $python lacks Pillow, pybind11, setuptools, wheel or venv (Debian: ./deps.sh test): no Python figures"
    exit 0
fi
if ! command -v hyperfine >/dev/null; then
    say "python: hyperfine is not installed (Debian: apt-get install hyperfine): no Python figures"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree" "$work/home"
tar -C "$root" --exclude=build --exclude='*.egg-info' --exclude=__pycache__ -cf - CMakeLists.txt cmake include src python |
    tar -C "$work/tree" -xf -
export HOME=$work/home PIP_CACHE_DIR=$work/pip-cache PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
"$python" -m venv --system-site-packages "$work/venv"
if ! "$work/venv/bin/pip" install -q --no-build-isolation "$work/tree/python" >"$work/pip.log" 2>&1; then
    cat "$work/pip.log" >&2
    say "python: pip install failed" >&2
    exit 1
fi
venv_python=$work/venv/bin/python

# 1,000 different sprites: a gradient under seeded noise, each its own.
cd "$work"
mkdir sprites out-python out-plugin out-qvkprep
"$venv_python" - "$sprite_count" <<'PY'
import random, sys
from PIL import Image
gradient = Image.linear_gradient("L").resize((64, 64)).convert("RGB")
for index in range(int(sys.argv[1])):
    noise = Image.frombytes("RGB", (64, 64), random.Random(index).randbytes(64 * 64 * 3))
    Image.blend(gradient.rotate(index % 360), noise, 0.3).save(f"sprites/{index:04d}.png")
PY

quote() { printf '%q' "$1"; }
say ""
say "Python: wall time of $sprite_count 64 x 64 PNGs to .QVK, $jobs workers (hyperfine -N --warmup $warmup --runs $runs)"
say ""
hyperfine -N --time-unit millisecond --warmup "$warmup" --runs "$runs" --style none \
    --export-csv "$work/python.csv" --export-markdown "$work/python.md" \
    -n "python thread pool" "$(quote "$venv_python") $(quote "$root/bench/python_batch.py") sprites out-python $jobs" \
    -n "python plugin pool" "$(quote "$venv_python") $(quote "$root/bench/python_batch.py") sprites out-plugin $jobs plugin" \
    -n "qvkprep -j $jobs" "$(quote "$qvkprep") -q -j $jobs -d out-qvkprep $(printf 'sprites/%04d.png ' $(seq 0 $((sprite_count - 1))))" \
    >/dev/null
cat "$work/python.md"
# The same pixels and options: the same files.
diff -r out-python out-qvkprep >/dev/null || { say "python: the pool's files differ from qvkprep's" >&2; exit 1; }
diff -r out-plugin out-qvkprep >/dev/null || { say "python: the plugin's files differ from qvkprep's" >&2; exit 1; }

mean_of() { awk -F, -v name="$1" '$1 == name { print $2 }' "$work/python.csv"; }
ratio=$(awk -v a="$(mean_of "python thread pool")" -v b="$(mean_of "qvkprep -j $jobs")" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" -v g="$max_python_ratio" 'BEGIN { print (r <= g) ? "met   " : "missed" }')
say ""
say "Python goal (as a ratio to qvkprep in the same run)"
say "  $verdict  $sprite_count 64 x 64 PNGs, Python thread pool (qvk.prepare_file) against qvkprep -j $jobs: $ratio times its time (goal: at most $max_python_ratio)"
plugin_ratio=$(awk -v a="$(mean_of "python plugin pool")" -v b="$(mean_of "qvkprep -j $jobs")" 'BEGIN { printf "%.2f", a / b }')
say "  (for reference, no goal: the same through Image.open and image.save, $plugin_ratio times qvkprep's time)"
