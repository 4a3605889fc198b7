#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as a user meets it: in a copy of the sources in a
# temporary folder, docs/python.md's shell block runs as it stands (a venv, pip
# install --no-build-isolation ./python, the one-line conversion), its .QVK is
# compared with qvkprep's, each of its Python blocks runs, then pytest runs the
# package's tests with the venv's Python; last, an install into a venv that
# sees none of Debian's packages, and a build where pkg-config finds no
# decoder library. Nothing is written outside the folder.
#
#   run.sh PYTHON SOURCE-DIR QVKPREP QVKCONV QVKVIEW
set -euo pipefail
python=$1 source=$2
export QVKPREP=$3 QVKCONV=$4 QVKVIEW=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree" "$work/bin" "$work/home"
# What the package builds from, as a fresh clone holds it.
tar -C "$source" --exclude=build --exclude='*.egg-info' --exclude=__pycache__ -cf - \
    CMakeLists.txt cmake/version.h.in include src python examples docs/python.md | tar -C "$tree" -xf -

# The python3 first on the PATH is not Debian's (as a pyenv's is not): the
# page's commands must not need it. pip's cache and anything else of a home
# folder stay in the temporary folder.
cat >"$work/bin/python3" <<'SH'
#!/bin/sh
echo "run.sh: the python3 on the PATH ran, which is not Debian's (a pyenv's, say): docs/python.md must not need it" >&2
exit 1
SH
chmod +x "$work/bin/python3"
export PATH=$work/bin:$PATH HOME=$work/home PIP_CACHE_DIR=$work/pip-cache PIP_DISABLE_PIP_VERSION_CHECK=1
export QVK_BUILD_JOBS=4 PYTHONDONTWRITEBYTECODE=1 TMPDIR=$work/tmp
mkdir "$TMPDIR"

# Each fenced block of docs/python.md, sh and python, into a file of its own:
# sh1.sh, sh2.sh, ..., python1.py, ... in the page's order.
awk -v dir="$work" '
    /^```/ {
        if (inside) { inside = 0; if (file != "") close(file); file = "" }
        else {
            inside = 1; kind = substr($0, 4)
            if (kind == "sh" || kind == "python") file = sprintf("%s/%s%d.%s", dir, kind, ++count[kind], kind == "sh" ? "sh" : "py")
        }
        next
    }
    inside && file != "" { print > file }' "$tree/docs/python.md"

cd "$tree"
for block in $(ls "$work"/sh*.sh | sort -V); do
    echo "run.sh: docs/python.md's shell block ${block##*/}:"
    cat "$block"
    bash -euo pipefail "$block"
done
"$QVKPREP" -q examples/HILLS.BMP -o "$work/want.QVK"
cmp h.QVK "$work/want.QVK"
echo "run.sh: h.QVK is qvkprep's examples/HILLS.BMP"

venv_python=$tree/.venv/bin/python
for block in $(ls "$work"/python*.py | sort -V); do
    echo "run.sh: docs/python.md's Python block ${block##*/}"
    "$venv_python" "$block"
done

cd "$work"
"$venv_python" -m pytest -p no:cacheprovider -q "$tree/python/tests"
"$venv_python" -c "import qvk; assert qvk._qvk.has_decoders"

# Without the decoders' libraries (pkg-config finds none) the module builds
# all the same, and only prepare_file and preview_png say what they lack.
# A tree of its own, as the first build's objects in python/build hold the decoders.
mkdir "$work/bare-tree"
tar -C "$source" --exclude=build --exclude='*.egg-info' --exclude=__pycache__ -cf - \
    CMakeLists.txt cmake/version.h.in include src python examples | tar -C "$work/bare-tree" -xf -

# A venv that sees none of Debian's packages: setup.py says in one line what
# is missing and how to get it, and pip stops.
"$python" -m venv "$work/plain"
status=0
"$work/plain/bin/pip" install --no-build-isolation "$work/bare-tree/python" >"$work/plain.log" 2>&1 || status=$?
want="setup.py: pybind11 is missing from this Python ($work/plain/bin/python3): install Debian's python3-pybind11 (./deps.sh test) and make the venv with /usr/bin/python3 -m venv --system-site-packages, as docs/python.md shows"
if [[ $status -eq 0 ]] || ! grep -qF "$want" "$work/plain.log" || grep -q Traceback "$work/plain.log"; then
    echo "run.sh: pip install in a venv without Debian's packages (exit code $status) did not stop with setup.py's line:"
    cat "$work/plain.log"
    exit 1
fi
echo "run.sh: without pybind11: $want"

"$python" -m venv --system-site-packages "$work/bare"
PKG_CONFIG_LIBDIR=$work/none PKG_CONFIG_PATH= "$work/bare/bin/pip" install -q --no-build-isolation "$work/bare-tree/python"
"$work/bare/bin/python" - "$work/bare-tree/examples/HILLS.BMP" <<'PY'
import sys
import qvk
from PIL import Image
assert not qvk._qvk.has_decoders
assert len(qvk.prepare(Image.open(sys.argv[1])).packed) > 0
# What each refuses, and its reason. Without libpng there is no preview .png
# (no other encoder's bytes in its place).
refusals = {
    "prepare_file": (lambda: qvk.prepare_file(sys.argv[1]),
                     "qvk.prepare_file needs the decoders, and qvk was built without libpng, libjpeg, libgif "
                     "(pkg-config did not find them; on Debian: ./deps.sh, then pip install again); "
                     "qvk.prepare(Image.open(...)) reads the same pictures"),
    "preview_png": (lambda: qvk.prepare(Image.open(sys.argv[1])).preview_png(),
                    "a preview .png needs libpng, and qvk was built without it (pkg-config did not find "
                    "libpng; on Debian: ./deps.sh, then pip install again); Result.preview is the same "
                    "picture as a Pillow image"),
}
for name, (call, reason) in refusals.items():
    try:
        call()
    except ImportError as error:
        assert str(error) == reason, error
        print(f"run.sh: {name} without the libraries:", error)
    else:
        raise AssertionError(f"{name} worked without the libraries")
PY
