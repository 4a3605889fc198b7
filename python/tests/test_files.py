# SPDX-License-Identifier: MIT
"""File names as Python gives them (str with surrogates, bytes, os.PathLike,
NUL), each function's exception types, and writes that keep an existing
file until the new one is whole."""
import os
import subprocess
from pathlib import Path

import pytest
from PIL import Image

import qvk
from pictures import animation, by_mode

# A name that is no UTF-8: Python holds it as a str with a surrogate
# (os.fsdecode), and open() takes it as it is.
RAW_NAME = b"caf\xe9"


def _raw(folder, extension):
    """The same non-UTF-8 file as str, os.PathLike and bytes."""
    path = os.path.join(os.fsencode(folder), RAW_NAME + extension)
    return {"str": os.fsdecode(path), "PathLike": Path(os.fsdecode(path)), "bytes": path}


def test_a_non_utf8_name_is_read_and_written_in_every_spelling(tmp_path, qvkprep):
    picture = by_mode("RGB")
    names = _raw(tmp_path, b".png")
    picture.save(names["str"])
    want = qvk.prepare(picture).packed
    for spelling in ("str", "PathLike"):  # bytes are the file's content
        assert qvk.prepare_file(names[spelling]).packed == want, spelling

    for spelling, name in _raw(tmp_path, b".QVK").items():
        qvk.save(picture, name)
        assert Path(os.fsdecode(name)).read_bytes() == want, spelling
        assert qvk.open(name).tobytes() == Image.open(os.fsdecode(name)).tobytes(), spelling

    # The array is named after the name, as qvkprep names it (whose report
    # line holds the name as it is: no text for Program.run).
    subprocess.run([qvkprep.path, names["bytes"], "-o", RAW_NAME + b".h"], cwd=tmp_path, check=True,
                   capture_output=True)
    header = (tmp_path / os.fsdecode(RAW_NAME + b".h")).read_text(errors="surrogateescape")
    result = qvk.prepare_file(names["str"])
    for spelling, name in _raw(tmp_path, b".h").items():
        assert result.c_header(name) == header, spelling


def test_nul_in_a_name_is_a_value_error_as_open_makes_it(tmp_path):
    picture = by_mode("RGB")
    picture.save(tmp_path / "secret.png")
    picture.save(tmp_path / "keep.QVK")
    kept = (tmp_path / "keep.QVK").read_bytes()
    secret = str(tmp_path / "secret.png")
    calls = {
        "prepare_file str": lambda: qvk.prepare_file(secret + "\0.png"),
        "prepare_file PathLike": lambda: qvk.prepare_file(Path(secret + "\0.png")),
        "open": lambda: qvk.open(str(tmp_path / "keep.QVK") + "\0.png"),
        "open bytes": lambda: qvk.open(os.fsencode(tmp_path / "keep.QVK") + b"\0.png"),
        "save": lambda: qvk.save(picture, str(tmp_path / "keep.QVK") + "\0.png"),
        "c_header": lambda: qvk.prepare(picture).c_header("x\0.h"),
    }
    for name, call in calls.items():
        with pytest.raises(ValueError, match="null") as raised:
            call()
        assert not isinstance(raised.value, qvk.QvkError), name
    assert sorted(path.name for path in tmp_path.iterdir()) == ["keep.QVK", "secret.png"]
    assert (tmp_path / "keep.QVK").read_bytes() == kept


WRONG_ARGUMENTS = {
    "prepare_frames of tuples": (lambda: qvk.prepare_frames([(1, 1)]), "Pillow image"),
    "prepare_frames of one image": (lambda: qvk.prepare_frames(by_mode("RGB")), "sequence"),
    "prepare of bytes": (lambda: qvk.prepare(b"\x89PNG"), "Pillow image"),
    "prepare_file of a number": (lambda: qvk.prepare_file(3), "bytes-like"),
    "open of a number": (lambda: qvk.open(3), "file name"),
    "save of no image": (lambda: qvk.save("x.png", "y.QVK"), "Pillow image"),
    "native prepare_frames": (lambda: qvk._qvk.prepare_frames([(1, 1)], {}), "frame"),
}


@pytest.mark.parametrize("call, words", WRONG_ARGUMENTS.values(), ids=WRONG_ARGUMENTS.keys())
def test_an_argument_of_the_wrong_type_is_a_type_error(call, words):
    with pytest.raises(TypeError, match=words):
        call()


def test_save_writes_what_image_save_writes_and_keeps_the_old_file_when_refused(tmp_path):
    picture = by_mode("RGBA")
    picture.save(tmp_path / "want.QVK", dither="ordered")
    picture.save(tmp_path / "want.QVR", dither="ordered")
    for suffix in ("QVK", "qvr"):
        target = tmp_path / f"keep.{suffix}"
        target.write_bytes(b"old")
        os.chmod(target, 0o640)
        qvk.save(picture, target, dither="ordered")
        assert target.read_bytes() == (tmp_path / f"want.{suffix.upper()}").read_bytes()
        assert os.stat(target).st_mode & 0o777 == 0o640  # a replaced file keeps its permissions
        for refused in ({"dither": "bogus"}, {"sise": 3}, {"map": {"#000000": 9}}):
            with pytest.raises((ValueError, TypeError)):
                qvk.save(picture, target, **refused)
        assert target.read_bytes() == (tmp_path / f"want.{suffix.upper()}").read_bytes()
    with pytest.raises(ValueError, match="unknown file extension"):
        qvk.save(picture, tmp_path / "keep.png")
    assert (tmp_path / "keep.QVK").read_bytes() == (tmp_path / "want.QVK").read_bytes()
    assert sorted(path.name for path in tmp_path.iterdir()) == ["keep.QVK", "keep.qvr", "want.QVK", "want.QVR"]


def test_image_save_of_a_refused_picture_empties_the_file_qvk_save_keeps(tmp_path):
    # What docs/python.md says of the two: Pillow opens the file for writing
    # before the plugin sees the options.
    picture = by_mode("RGB")
    picture.save(tmp_path / "keep.QVK")
    with pytest.raises(ValueError):
        picture.save(tmp_path / "keep.QVK", dither="bogus")
    assert (tmp_path / "keep.QVK").read_bytes() == b""


@pytest.mark.parametrize("writer", ["Image.save", "qvk.save"])
def test_frames_replace_their_files_whole(tmp_path, writer):
    frames = animation(3)
    save = frames[0].save if writer == "Image.save" else lambda *args, **options: qvk.save(frames[0], *args, **options)
    save(tmp_path / "want.QVK", save_all=True, append_images=frames[1:])
    # A frame's old file is another name's too: a write into it in place
    # would change the other name, a replaced file leaves it alone.
    (tmp_path / "other.bin").write_bytes(b"other")
    os.link(tmp_path / "other.bin", tmp_path / "anim-001.QVK")
    (tmp_path / "linked.bin").write_bytes(b"linked")
    os.symlink("linked.bin", tmp_path / "anim-002.QVK")
    save(tmp_path / "anim.QVK", save_all=True, append_images=frames[1:])
    for index in range(3):
        assert (tmp_path / f"anim-{index:03d}.QVK").read_bytes() == (tmp_path / f"want-{index:03d}.QVK").read_bytes()
    assert (tmp_path / "other.bin").read_bytes() == b"other"
    assert (tmp_path / "linked.bin").read_bytes() == b"linked"
    assert not (tmp_path / "anim-002.QVK").is_symlink()
    if writer == "qvk.save":
        with pytest.raises(ValueError):
            save(tmp_path / "anim.QVK", save_all=True, append_images=frames[1:], dither="bogus")
    assert sorted(path.name for path in tmp_path.iterdir() if path.name.startswith("anim")) == [
        f"anim-{index:03d}.QVK" for index in range(3)]
    for index in range(3):
        assert (tmp_path / f"anim-{index:03d}.QVK").read_bytes() == (tmp_path / f"want-{index:03d}.QVK").read_bytes()


def test_save_names_what_cannot_be_written(tmp_path):
    (tmp_path / "folder.QVK").mkdir()
    with pytest.raises(OSError, match="folder.QVK: cannot create"):
        qvk.save(by_mode("RGB"), tmp_path / "folder.QVK")
    assert (tmp_path / "folder.QVK").is_dir()
