# SPDX-License-Identifier: MIT
"""The Pillow plugin: Image.save and Image.open of .QVK and .QVR files,
compared byte for byte with what qvkprep and qvkview make of the same
pixels (the picture saved as a PNG, which qvkprep decodes)."""
import io

import pytest
from PIL import Image

import qvk
from conftest import qvkprep_args
from pictures import PALETTE_MAP, animation, by_mode, mapped_sprite, palette_sprite

MODES = ["RGBA", "RGB", "RGB+trns", "P", "P+alphas", "L", "L+trns", "LA", "1", "I;16", "small", "art"]

OPTION_SETS = {
    "defaults": {},
    "cover nearest": {"size": (64, 64), "fit": "cover", "kernel": "nearest"},
    "stretch atkinson": {"size": (30, 41), "fit": "stretch", "dither": "atkinson"},
    "contain box, dark bars": {"size": (100, 160), "kernel": "box", "background": 0},
    "ordered, own greys": {"dither": "ordered", "greys": (10, 60, 120, 200, 250)},
    "turned, no dither": {"rotate": 90, "dither": "none", "kernel": "linear"},
    "floyd-steinberg, half turn": {"rotate": 180, "dither": "floyd-steinberg", "background": 2},
    "classic": {"classic": True},
    "art, levels nearest": {"kind": "art", "levels": "nearest"},
    "photo, blue noise at half": {"kind": "photo", "dither": "blue-noise", "dither_strength": 50},
    "levels spread, jarvis": {"levels": "spread", "dither": "jarvis", "size": (50, 33)},
    "every tone control": {"auto_level": True, "brightness": 10, "contrast": -20, "gamma": 1.5, "sharpen": 120, "invert": True},
    "stucki, sierra-lite": {"dither": "stucki", "kernel": "auto", "rotate": 270},
    "sierra, words as qvkprep's": {"dither": "sierra", "size": "40x30", "greys": "0,50,100,150,255"},
}


@pytest.mark.parametrize("options", OPTION_SETS.values(), ids=OPTION_SETS.keys())
@pytest.mark.parametrize("mode", MODES)
def test_save_gives_qvkprep_bytes(tmp_path, qvkprep, mode, options):
    picture = by_mode(mode)
    picture.save(tmp_path / "in.png")
    qvkprep.run("in.png", "-o", "want.QVK", "-o", "want.QVR", *qvkprep_args(options), cwd=tmp_path)
    picture.save(tmp_path / "got.QVK", **options)
    picture.save(tmp_path / "got.QVR", **options)
    assert (tmp_path / "got.QVK").read_bytes() == (tmp_path / "want.QVK").read_bytes()
    assert (tmp_path / "got.QVR").read_bytes() == (tmp_path / "want.QVR").read_bytes()


def test_fixed_colours_and_strict(tmp_path, qvkprep):
    options = {"map": PALETTE_MAP, "strict": True, "kernel": "nearest", "size": (48, 48)}
    mapped_sprite().save(tmp_path / "in.png")
    qvkprep.run("in.png", "-o", "want.QVK", *qvkprep_args(options), cwd=tmp_path)
    mapped_sprite().save(tmp_path / "got.QVK", **options)
    assert (tmp_path / "got.QVK").read_bytes() == (tmp_path / "want.QVK").read_bytes()


def test_the_format_follows_the_extension_in_any_case(tmp_path):
    picture = by_mode("P")
    picture.save(tmp_path / "a.qvk")
    picture.save(tmp_path / "b.Qvr")
    buffer = io.BytesIO()
    picture.save(buffer, format="QVK")
    assert (tmp_path / "a.qvk").read_bytes() == buffer.getvalue() == qvk.prepare(picture).packed
    assert (tmp_path / "b.Qvr").read_bytes() == qvk.prepare(picture).band


@pytest.mark.parametrize("suffix", [".QVK", ".QVR"])
@pytest.mark.parametrize("greys", [None, (0, 30, 100, 170, 255)])
@pytest.mark.parametrize("mode", ["RGBA", "small", "I;16"])
def test_open_shows_qvkviews_preview(tmp_path, qvkprep, qvkview, mode, suffix, greys):
    by_mode(mode).save(tmp_path / "in.png")
    qvkprep.run("in.png", "-o", "in" + suffix, cwd=tmp_path)
    shades = ["--greys", ",".join(map(str, greys))] if greys else []
    qvkview.run("in" + suffix, "preview.png", *shades, cwd=tmp_path)
    with Image.open(tmp_path / "preview.png") as preview:
        want = preview.convert("L")
    image = qvk.open(tmp_path / ("in" + suffix), greys=greys) if greys else Image.open(tmp_path / ("in" + suffix))
    assert image.mode == "L"
    assert image.size == want.size
    assert image.tobytes() == want.tobytes()
    # The levels, four rows a band as the preview shows them.
    shades = greys or qvk.DEFAULT_GREYS
    assert bytes(shades[level] for level in image.info["levels"]) == want.tobytes()
    if not greys:
        assert image.format == suffix[1:]
        assert getattr(image, "n_frames", 1) == 1
        assert image.fp is None  # the file was read whole and is closed


def test_open_reads_file_objects_and_the_levels_match_prepare(tmp_path):
    picture = by_mode("RGBA")
    result = qvk.prepare(picture, size=(100, 60))
    image = Image.open(io.BytesIO(result.packed))
    assert image.info["levels"] == result.levels
    assert image.tobytes() == result.preview.tobytes()
    assert qvk.open(io.BytesIO(result.band)).tobytes() == result.preview.tobytes()


def test_a_qvr_name_holding_another_format_is_read_by_its_own_plugin(tmp_path):
    by_mode("L").save(tmp_path / "in.png")
    (tmp_path / "in.png").rename(tmp_path / "x.png")
    with Image.open(tmp_path / "x.png") as image:
        assert image.format == "PNG"


# ---------------------------------------------------------------- frames


def test_save_all_writes_a_file_per_frame_as_qvkprep_names_them(tmp_path, qvkprep):
    frames = animation(3)
    frames[0].save(tmp_path / "anim.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
    with Image.open(tmp_path / "anim.gif") as animated:
        assert animated.n_frames == 3
        animated.seek(1)
        animated.save(tmp_path / "anim.QVK", save_all=True, dither="none")
        assert animated.tell() == 1
        animated.save(tmp_path / "anim.QVR", save_all=True, dither="none")
        want = []
        for index in range(3):
            animated.seek(index)
            animated.convert("RGBA").save(tmp_path / f"frame{index}.png")
            qvkprep.run(f"frame{index}.png", "-o", f"want{index}.QVK", "--dither", "none", cwd=tmp_path)
            want.append((tmp_path / f"want{index}.QVK").read_bytes())
        # Without save_all, the frame the picture is at, as Pillow saves.
        animated.save(tmp_path / "current.QVK", dither="none")
    assert (tmp_path / "current.QVK").read_bytes() == want[2]
    (tmp_path / "current.QVK").unlink()
    assert not (tmp_path / "anim.QVK").exists()
    assert not (tmp_path / "anim.QVR").exists()
    assert [(tmp_path / f"anim-{index:03d}.QVK").read_bytes() for index in range(3)] == want
    assert len(set(want)) == 3
    for index in range(3):
        assert qvk.pack((tmp_path / f"anim-{index:03d}.QVR").read_bytes()) == want[index]


def test_save_all_takes_append_images_and_one_frame_keeps_the_name(tmp_path):
    frames = animation(2)
    frames[0].save(tmp_path / "two.QVK", save_all=True, append_images=frames[1:])
    assert sorted(path.name for path in tmp_path.iterdir()) == ["two-000.QVK", "two-001.QVK"]
    assert (tmp_path / "two-001.QVK").read_bytes() == qvk.prepare_frames(frames).frames[1].packed
    frames[0].save(tmp_path / "one.QVK", save_all=True)
    assert (tmp_path / "one.QVK").read_bytes() == qvk.prepare(frames[0]).packed


def test_frames_need_a_file_name():
    frames = animation(2)
    with pytest.raises(ValueError, match="save to a file name"):
        frames[0].save(io.BytesIO(), format="QVK", save_all=True, append_images=frames[1:])


def test_a_save_that_fails_leaves_no_file(tmp_path):
    with pytest.raises(qvk.QvkError):
        by_mode("RGB").save(tmp_path / "x.QVK", map=PALETTE_MAP, strict=True)
    with pytest.raises(TypeError, match="unknown option 'sise'"):
        by_mode("RGB").save(tmp_path / "y.QVK", sise=(10, 10))
    assert list(tmp_path.iterdir()) == []


def _sheet(frames):
    """The frames side by side, as one picture qvkprep --tile cuts again."""
    sheet = Image.new("RGBA", (sum(frame.width for frame in frames), frames[0].height))
    for index, frame in enumerate(frames):
        sheet.paste(frame.convert("RGBA"), (index * frame.width, 0))
    return sheet


FRAME_CASES = {
    "photo frames": (animation(3), {}),
    "art frames, spread": ([palette_sprite(12, 10).convert("RGBA").rotate(90 * i) for i in range(3)], {"size": (24, 18)}),
    "tone and strength": (animation(2), {"gamma": 0.5, "dither": "atkinson", "dither_strength": 70}),
}


@pytest.mark.parametrize("frames, options", FRAME_CASES.values(), ids=FRAME_CASES.keys())
def test_frames_and_tiles_give_qvkprep_tiles_of_one_decision(tmp_path, qvkprep, frames, options):
    width, height = frames[0].size
    sheet = _sheet(frames)
    sheet.save(tmp_path / "sheet.png")
    report = qvkprep.run("sheet.png", "-o", "want.QVK", "-o", "want.QVR", "--print-map", "--tile", f"{width}x{height}",
                         *qvkprep_args(options), cwd=tmp_path).stdout
    want = [(tmp_path / f"want-{index:03d}.QVK").read_bytes() for index in range(len(frames))]
    want_band = [(tmp_path / f"want-{index:03d}.QVR").read_bytes() for index in range(len(frames))]

    frames[0].save(tmp_path / "anim.QVK", save_all=True, append_images=frames[1:], **options)
    sheet.save(tmp_path / "tiles.QVR", tile=(width, height), **options)
    assert [(tmp_path / f"anim-{index:03d}.QVK").read_bytes() for index in range(len(frames))] == want
    assert [(tmp_path / f"tiles-{index:03d}.QVR").read_bytes() for index in range(len(frames))] == want_band
    assert not (tmp_path / "anim.QVK").exists() and not (tmp_path / "tiles.QVR").exists()

    result = qvk.prepare(sheet, tile=(width, height), **options)
    assert [frame.packed for frame in result.frames] == want
    assert result.frames[0] is result and result.packed == want[0]
    assert {(frame.kind, frame.dither, frame.print_map) for frame in result.frames} == {(result.kind, result.dither, result.print_map)}
    assert f", {result.kind}, {result.dither}," in report
    assert report.endswith(result.print_map + "\n")
    assert [frame.packed for frame in qvk.prepare_frames(frames, **options).frames] == want


def test_a_sheet_without_a_whole_tile_is_refused(tmp_path, qvkprep):
    by_mode("small").save(tmp_path / "in.png")
    error = qvkprep.run("in.png", "--tile", "11x2", cwd=tmp_path, expect=1).stderr
    with pytest.raises(qvk.QvkError) as raised:
        qvk.prepare(by_mode("small"), tile=(11, 2))
    assert error == f"qvkprep: in.png: {raised.value}\n"


def test_tiles_that_leave_pixels_over_warn_as_qvkprep_does(tmp_path, qvkprep):
    sheet = Image.new("RGB", (20, 14), (200, 40, 30))
    sheet.save(tmp_path / "sheet.png")
    warned = qvkprep.run("sheet.png", "--tile", "8x6", "--check", cwd=tmp_path).stderr
    assert warned == "qvkprep: sheet.png: tiles of 8x6 leave 4 columns and 2 rows over\n"
    with pytest.warns(UserWarning, match="^tiles of 8x6 leave 4 columns and 2 rows over$"):
        result = qvk.prepare(sheet, tile=(8, 6))
    assert len(result.frames) == 4
