# SPDX-License-Identifier: MIT
"""The qvk package: a C++ extension over libqvk and its Pillow plugin.

The extension compiles the library's own sources (the format core and the
picture pipeline, which need nothing but the C++ standard library), so
``pip install --no-build-isolation ./python`` works on a fresh clone without
a CMake build. The version is the one project() in CMakeLists.txt gives.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

# Debian's package of each module the build imports.
build_modules = {"pybind11": "python3-pybind11", "setuptools": "python3-setuptools"}
try:
    from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
    from setuptools import setup
except ModuleNotFoundError as error:
    # A Python that is not Debian's (pyenv's, or a venv without its site
    # packages) lacks them: one line on what to do, not a traceback.
    module = (error.name or "").split(".")[0]
    if module not in build_modules:
        raise
    raise SystemExit(f"setup.py: {module} is missing from this Python ({sys.executable}): install Debian's "
                     f"{build_modules[module]} (./deps.sh test) and make the venv with "
                     "/usr/bin/python3 -m venv --system-site-packages, as docs/python.md shows") from None

here = Path(__file__).resolve().parent
root = here.parent


def project_version():
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*qvkconv\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(qvkconv VERSION ...)")
    return found.group(1)


def listed_sources(listing):
    """The sources a list file names (one a line, from the root; # comments)."""
    lines = (line.strip() for line in (root / listing).read_text(encoding="utf-8").splitlines())
    return [str(root / line) for line in lines if line and not line.startswith("#")]


# libqvk's sources, as the CMake build lists them.
library_sources = listed_sources("src/libqvk_sources.txt")
# The words of the choice options, as qvkprep reads them, and qvkprep's
# conversion of pixels.
library_sources.append(str(root / "src" / "tooling" / "option_words.cpp"))
library_sources.append(str(root / "src" / "convert" / "conversion.cpp"))

version = project_version()

# qvkprep's decoders (src/decode) and its conversion of a picture file
# for qvk.prepare_file, where
# pkg-config finds the decoders' libraries; without them the rest of the
# module builds all the same.
decode_packages = ["libpng", "libjpeg", "libgif"]


def pkg_config(*args):
    if shutil.which("pkg-config") is None:
        return None
    done = subprocess.run(["pkg-config", *args], capture_output=True, text=True)
    return done.stdout.split() if done.returncode == 0 else None


missing_decoders = [name for name in decode_packages if pkg_config("--exists", name) is None]
decode_sources, decode_flags, decode_libraries = [], [], []
if missing_decoders:
    decode_macros = [("QVK_PYTHON_NO_DECODE", '"' + ", ".join(missing_decoders) + '"')]
else:
    decode_sources = sorted(str(path) for path in (root / "src" / "decode").glob("*.cpp"))
    decode_sources += [str(root / "src" / "convert" / "picture_file.cpp")]
    decode_flags = pkg_config("--cflags", *decode_packages)
    decode_libraries = pkg_config("--libs", *decode_packages)
    decode_macros = [("QVK_PYTHON_DECODE", "1")]

# The OS layer that reads picture files by name and writes qvk.save's files
# as qvkprep writes its outputs, with or without the decoders.
library_sources += [str(root / "src" / "os" / name) for name in ("posix.cpp", "posix_output.cpp", "input.cpp")]

# The one PNG writer of every preview (src/tooling/png_writer.cpp), where
# pkg-config finds libpng; without it the module has no preview .png.
png_sources, png_flags, png_libraries, png_macros = [], [], [], []
if pkg_config("--exists", "libpng") is not None:
    png_sources = [str(root / "src" / "tooling" / "png_writer.cpp")]
    png_flags = pkg_config("--cflags", "libpng", "zlib") or []
    png_libraries = pkg_config("--libs", "libpng", "zlib") or []
    png_macros = [("QVK_PYTHON_PNG", "1")]


def generated_include():
    """qvk/version.h, as the CMake build makes it from cmake/version.h.in."""
    major, minor, patch = (version.split(".") + ["0", "0"])[:3]
    text = (root / "cmake" / "version.h.in").read_text(encoding="utf-8")
    for key, value in {"PROJECT_VERSION": version, "PROJECT_VERSION_MAJOR": major,
                       "PROJECT_VERSION_MINOR": minor, "PROJECT_VERSION_PATCH": patch}.items():
        text = text.replace(f"@{key}@", value)
    folder = here / "build" / "generated"
    (folder / "qvk").mkdir(parents=True, exist_ok=True)
    header = folder / "qvk" / "version.h"
    if not header.exists() or header.read_text(encoding="utf-8") != text:
        header.write_text(text, encoding="utf-8")
    return str(folder)


extension = Pybind11Extension(
    "qvk._qvk",
    ["src/qvk_module.cpp", *library_sources, *decode_sources, *png_sources],
    include_dirs=[str(root / "include"), generated_include(), str(root / "src")],
    define_macros=[("QVK_PYTHON_VERSION", f'"{version}"'), *decode_macros, *png_macros],
    cxx_std=20,
    # No fused multiply-add: the pipeline gives the same bytes as qvkprep
    # and the web page only when every product is rounded on its own.
    extra_compile_args=["-ffp-contract=off", "-Wall", "-Wextra", *decode_flags, *png_flags],
    extra_link_args=[*decode_libraries, *png_libraries],
)

# The sources compile side by side (QVK_BUILD_JOBS, default: the cores).
ParallelCompile("QVK_BUILD_JOBS", default=os.cpu_count() or 1).install()

setup(
    name="qvk",
    version=version,
    description="Quorvel packed graphics (.QVK) for Python: a Pillow plugin over libqvk",
    license="MIT",
    packages=["qvk"],
    package_data={"qvk": ["py.typed", "*.pyi"]},
    ext_modules=[extension],
    python_requires=">=3.9",
    install_requires=["Pillow"],
    zip_safe=False,
)
