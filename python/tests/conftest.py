# SPDX-License-Identifier: MIT
"""The project's programs that the module's outputs are compared with:
QVKPREP, QVKCONV and QVKVIEW name the built ones (CTest sets them)."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))


class Program:
    def __init__(self, variable):
        path = os.environ.get(variable)
        if not path:
            pytest.fail(f"{variable} must name the built program (CTest sets it)")
        self.path = path

    def run(self, *args, cwd, expect=0):
        done = subprocess.run([self.path, *map(str, args)], cwd=cwd, capture_output=True, text=True, input="")
        assert done.returncode == expect, done.stdout + done.stderr
        return done


@pytest.fixture(scope="session")
def qvkprep():
    return Program("QVKPREP")


@pytest.fixture(scope="session")
def qvkconv():
    return Program("QVKCONV")


@pytest.fixture(scope="session")
def qvkview():
    return Program("QVKVIEW")


# How qvkprep joins the parts of a value that Python gives as a tuple.
_JOINS = {"size": "x", "tile": "x", "greys": ",", "crop": ",", "frames": "-"}


def _colour(key):
    """A colour of a map dict as qvkprep's #rrggbb."""
    if isinstance(key, int):
        return f"#{key:06x}"
    if isinstance(key, tuple):
        return "#" + bytes(key).hex()
    return key


def qvkprep_args(options):
    """The command line that says to qvkprep what options say to qvk."""
    args = []
    for key, value in options.items():
        name = key.replace("_", "-")
        if value is True:
            args.append(f"--{name}")
        elif value is False:
            continue
        elif isinstance(value, (tuple, list)) and name in _JOINS:
            args += [f"--{name}", _JOINS[name].join(map(str, value))]
        elif name == "map" and isinstance(value, dict):
            args += ["--map", ",".join(f"{_colour(colour)}={level}" for colour, level in value.items())]
        else:
            args += [f"--{name}", str(value)]
    return args
