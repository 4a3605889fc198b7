# SPDX-License-Identifier: MIT
"""Every picture of a folder to .QVK through qvk, on a thread pool: by
qvk.prepare_file, which reads, decodes and converts a file qvkprep reads
without the interpreter's lock, or (plugin) by Image.open and image.save.

    python_batch.py IN-DIR OUT-DIR JOBS [plugin]
"""
import os
import sys
from concurrent.futures import ThreadPoolExecutor

from PIL import Image

import qvk


def main():
    source, target, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    plugin = sys.argv[4:] == ["plugin"]

    def convert(name):
        out = os.path.join(target, os.path.splitext(name)[0] + ".QVK")
        if plugin:
            with Image.open(os.path.join(source, name)) as picture:
                picture.save(out)
            return
        packed = qvk.prepare_file(os.path.join(source, name)).packed
        with open(out, "wb") as file:
            file.write(packed)

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(convert, sorted(os.listdir(source))))


main()
