# SPDX-License-Identifier: MIT
"""Conversions release the interpreter's lock: a thread pool gives the same
bytes as one thread, and Python code runs while a conversion does."""
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import qvk
from pictures import rgba_scene


def test_a_thread_pool_gives_the_bytes_of_one_thread():
    pictures = [rgba_scene(40 + index * 7, 30 + index * 5) for index in range(24)]
    options = [{"dither": dither} for dither in ("floyd-steinberg", "ordered", "atkinson", "none")]
    jobs = [(picture, options[index % len(options)]) for index, picture in enumerate(pictures)]
    alone = [qvk.prepare(picture, **option).packed for picture, option in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(lambda job: qvk.prepare(job[0], **job[1]).packed, jobs))
    assert together == alone
    assert len(set(alone)) == len(alone)


def test_a_thread_pool_over_files_gives_the_bytes_of_one_thread(tmp_path):
    paths = []
    for index in range(16):
        paths.append(tmp_path / f"{index}.png")
        rgba_scene(30 + index * 3, 20 + index * 2).save(paths[-1])
    alone = [qvk.prepare_file(path).packed for path in paths]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(lambda path: qvk.prepare_file(path).packed, paths)) == alone


@pytest.mark.parametrize("source", ["pixels", "file name", "file bytes"])
def test_python_runs_while_a_conversion_does(tmp_path, source):
    # A picture whose conversion takes a while: a large one, shrunk.
    picture = rgba_scene().resize((1200, 720))
    rgba = picture.tobytes()
    picture.save(tmp_path / "big.png")
    data = (tmp_path / "big.png").read_bytes()
    converting = threading.Event()
    done = threading.Event()

    def convert():
        converting.set()
        if source == "pixels":
            qvk._qvk.prepare(picture.width, picture.height, rgba, {"size": (100, 100)})
        elif source == "file name":
            qvk.prepare_file(tmp_path / "big.png", size=(100, 100))
        else:
            qvk.prepare_file(data, size=(100, 100))
        done.set()

    # Each turn of the loop sleeps, so takes the lock anew: with the lock
    # held through the conversion, the loop could not turn while it runs.
    turns_while_converting = 0
    worker = threading.Thread(target=convert)
    worker.start()
    converting.wait()
    while not done.is_set():
        turns_while_converting += 1
        time.sleep(0.0005)
    worker.join()
    assert turns_while_converting >= 5
