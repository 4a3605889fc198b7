# SPDX-License-Identifier: MIT
"""Every picture of a folder to .QVK through the qvk plugin, on a thread pool.

    python_batch.py IN-DIR OUT-DIR JOBS
"""
import os
import sys
from concurrent.futures import ThreadPoolExecutor

from PIL import Image

import qvk  # noqa: F401  (registers the plugin)


def main():
    source, target, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])

    def convert(name):
        with Image.open(os.path.join(source, name)) as picture:
            picture.save(os.path.join(target, os.path.splitext(name)[0] + ".QVK"))

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(convert, sorted(os.listdir(source))))


main()
