# SPDX-License-Identifier: MIT
"""The module's functions against the programs: prepare() against qvkprep's
outputs and report line, convert_bitmap, pack and unpack against qvkconv,
damaged files against qvkview's messages, and every refused option."""
import io
import mmap
import re

import pytest
from PIL import Image

import qvk
from conftest import qvkprep_args
from pictures import PALETTE_MAP, animation, bitmap, by_mode, mapped_sprite, palette_sprite

PREPARE_CASES = {
    "defaults": ("RGBA", {}),
    "ordered, own greys": ("RGB", {"dither": "ordered", "greys": (5, 50, 110, 180, 240)}),
    "classic": ("P", {"classic": True, "size": (40, 30), "fit": "cover"}),
    "map, strict": ("map", {"map": PALETTE_MAP, "strict": True, "kernel": "nearest"}),
    "odd height": ("small", {"dither": "atkinson"}),
    "art, padded, tone": ("art", {"levels": "nearest", "contrast": 30, "invert": True}),
    "art taken for a photo": ("P", {"kind": "photo", "dither": "stucki", "dither_strength": 80}),
    "photo, auto level": ("RGB", {"auto_level": True, "sharpen": 50, "dither": "blue-noise"}),
    "anti-aliased drawing": ("anti-aliased", {}),
}


@pytest.mark.parametrize("mode, options", PREPARE_CASES.values(), ids=PREPARE_CASES.keys())
def test_prepare_gives_every_output_and_the_report_of_qvkprep(tmp_path, qvkprep, mode, options):
    picture = mapped_sprite() if mode == "map" else by_mode(mode)
    picture.save(tmp_path / "in.png")
    outputs = ["-o", "x.QVK", "-o", "x.QVR", "-o", "x.BMP", "-o", "x.h", "-o", "x.png"]
    report = qvkprep.run("in.png", *outputs, *qvkprep_args(options), cwd=tmp_path).stdout
    qvkprep.run("in.png", "-o", "big.png", "--scale", "3", *qvkprep_args(options), cwd=tmp_path)
    result = qvk.prepare(picture, **options)

    assert result.packed == (tmp_path / "x.QVK").read_bytes()
    assert result.band == (tmp_path / "x.QVR").read_bytes()
    assert result.bitmap() == (tmp_path / "x.BMP").read_bytes()
    assert result.c_header("x.h") == (tmp_path / "x.h").read_text()
    assert result.preview_png() == (tmp_path / "x.png").read_bytes()
    assert result.preview_png(scale=3) == (tmp_path / "big.png").read_bytes()
    with Image.open(tmp_path / "x.png") as preview:
        assert result.preview.tobytes() == preview.tobytes()
    shares = " ".join(f"{share}%" for share in result.level_shares)
    method = "classic" if result.dither == "classic" else f"{result.kind}, {result.dither}"
    assert report == (
        f"in.png: {picture.width} x {picture.height} -> {result.width} x {result.picture_height}"
        + (f", padded to {result.height}" if result.height != result.picture_height else "")
        + f", {method}, "
        f"levels {shares}, {len(result.packed)} bytes packed\n"
    )
    assert sum(result.level_counts) == result.width * result.height == len(result.levels)
    assert result.input_size == picture.size and result.size == (result.width, result.height)
    assert result.height % 4 == 0 or result.kind == "classic"  # padded to whole bands, as qvkprep pads


def test_an_anti_aliased_drawing_is_art_and_a_photo_stays_a_photo():
    drawn = by_mode("anti-aliased")
    assert len(set(drawn.getdata())) > 50
    result = qvk.prepare(drawn)
    assert (result.kind, result.dither) == ("art", "none")
    result = qvk.prepare(by_mode("RGB"))
    assert (result.kind, result.dither) == ("photo", "floyd-steinberg")


def test_strict_names_the_first_unmapped_colour_as_qvkprep_does(tmp_path, qvkprep):
    picture = palette_sprite(transparent=None)  # its sixth colour is in no map
    picture.save(tmp_path / "in.png")
    options = {"map": PALETTE_MAP, "strict": True, "kernel": "nearest"}
    error = qvkprep.run("in.png", *qvkprep_args(options), cwd=tmp_path, expect=1).stderr
    with pytest.raises(qvk.QvkError) as raised:
        qvk.prepare(picture, **options)
    assert error == f"qvkprep: in.png: {raised.value}\n".replace("given in map", "given in --map")


REFUSED_OPTIONS = [
    ({"sise": (10, 10)}, TypeError, "unknown option 'sise' (known: size, fit, rotate, kernel, background, greys, dither, dither_strength, kind, levels, auto_level, brightness, contrast, gamma, sharpen, invert, tile, map, strict, classic)"),
    ({"size": (0, 10)}, ValueError, "option size: 0 is not from 1 to 100"),
    ({"size": (10, 161)}, ValueError, "option size: 161 is not from 1 to 160"),
    ({"size": "64y64"}, ValueError, "option size: '64y64' is no size WxH from 1x1 to 100x160"),
    ({"size": 64}, TypeError, "option size: 64 is not a sequence of 2 numbers"),
    ({"size": (10.0, 10)}, TypeError, "option size: 10.0 is not a whole number"),
    ({"size": (10**30, 10)}, ValueError, "option size: 1000000000000000000000000000000 is not from 1 to 100"),
    ({"fit": "fill", "size": (5, 5)}, ValueError, "option fit: 'fill' is none of contain, cover, stretch"),
    ({"fit": "cover"}, ValueError, "option fit: needs size"),
    ({"rotate": 45}, ValueError, "option rotate: 45 is none of 0, 90, 180, 270"),
    ({"rotate": 360}, ValueError, "option rotate: 360 is not from 0 to 270"),
    ({"kernel": 3}, ValueError, "option kernel: 3 is none of auto, box, lanczos3, linear, nearest"),
    ({"background": 5}, ValueError, "option background: 5 is not from 0 to 4"),
    ({"background": True}, TypeError, "option background: True is not a whole number"),
    ({"greys": (0, 64, 64, 191, 255)}, ValueError, "option greys: (0, 64, 64, 191, 255) is not rising"),
    ({"greys": (0, 64, 128, 191, 256)}, ValueError, "option greys: 256 is not from 0 to 255"),
    ({"greys": (0, 1, 2)}, TypeError, "option greys: (0, 1, 2) is not a sequence of 5 numbers"),
    ({"dither": "floyd"}, ValueError, "option dither: 'floyd' is none of atkinson, auto, blue-noise, floyd-steinberg, jarvis, none, ordered, sierra, sierra-lite, stucki"),
    ({"map": "#ffffff=4,#fff=1"}, ValueError, "option map: '#fff=1' is no #rrggbb=LEVEL"),
    ({"map": "#ffffff=4,#FFFFFF=1"}, ValueError, "option map: '#FFFFFF' is given two levels"),
    ({"map": ["#ffffff", 4]}, TypeError, "option map: ['#ffffff', 4] is neither a dict of colours to levels nor a #rrggbb=LEVEL,... text"),
    ({"greys": "0,64,64,191,255"}, ValueError, "option greys: '0,64,64,191,255' are not five rising values from 0 to 255"),
    ({"dither_strength": 101}, ValueError, "option dither_strength: 101 is not from 0 to 100"),
    ({"kind": "drawing"}, ValueError, "option kind: 'drawing' is none of art, auto, photo"),
    ({"levels": "even"}, ValueError, "option levels: 'even' is none of auto, nearest, spread"),
    ({"auto_level": 1}, TypeError, "option auto_level: 1 is not True or False"),
    ({"brightness": -101}, ValueError, "option brightness: -101 is not from -100 to 100"),
    ({"contrast": 100.5}, TypeError, "option contrast: 100.5 is not a whole number"),
    ({"gamma": 0.2}, ValueError, "option gamma: 0.2 is not from 0.25 to 4.0"),
    ({"gamma": "2"}, TypeError, "option gamma: '2' is not a number"),
    ({"sharpen": 301}, ValueError, "option sharpen: 301 is not from 0 to 300"),
    ({"invert": None}, TypeError, "option invert: None is not True or False"),
    ({"tile": (0, 8)}, ValueError, "option tile: 0 is not from 1 to 65535"),
    ({"tile": "8x"}, ValueError, "option tile: '8x' is no size WxH from 1x1 to 65535x65535"),
    ({"map": {"#12345": 1}}, ValueError, "option map: '#12345' is no colour #rrggbb"),
    ({"map": {"#ff0000": 1, 0xFF0000: 2}}, ValueError, "option map: 16711680 is given two levels"),
    ({"map": {(1, 2, 3): 5}}, ValueError, "option map: 5 is not from 0 to 4"),
    ({"map": {0x1000000: 1}}, ValueError, "option map: 16777216 is not from 0 to 16777215"),
    ({"strict": "yes"}, TypeError, "option strict: 'yes' is not True or False"),
    ({"classic": True, "dither": "none"}, ValueError, "option classic: cannot be combined with dither"),
    ({"classic": True, "greys": (0, 1, 2, 3, 4)}, ValueError, "option classic: cannot be combined with greys"),
    ({"classic": True, "gamma": 2}, ValueError, "option classic: cannot be combined with gamma"),
    ({"classic": True, "tile": (4, 4)}, ValueError, "option classic: cannot be combined with tile"),
    ({"classic": True, "kind": "art"}, ValueError, "option classic: cannot be combined with kind"),
]


@pytest.mark.parametrize("options, error, message", REFUSED_OPTIONS)
def test_refused_options_say_what_is_wrong(options, error, message):
    with pytest.raises(error) as raised:
        qvk.prepare(by_mode("small"), **options)
    assert str(raised.value) == message
    assert not isinstance(raised.value, qvk.QvkError)


def test_map_takes_colours_in_three_spellings():
    picture = mapped_sprite()
    spellings = [
        PALETTE_MAP,
        {int(colour[1:], 16): level for colour, level in PALETTE_MAP.items()},
        {tuple(bytes.fromhex(colour[1:])): level for colour, level in PALETTE_MAP.items()},
    ]
    packed = {qvk.prepare(picture, map=spelling, strict=True).packed for spelling in spellings}
    assert len(packed) == 1


def test_an_empty_picture_is_refused():
    with pytest.raises(ValueError, match="empty"):
        qvk.prepare(Image.new("RGB", (0, 3)))


def test_option_names_are_the_table():
    assert qvk.option_names() == [
        "size", "fit", "rotate", "kernel", "background", "greys", "dither", "dither_strength", "kind", "levels",
        "auto_level", "brightness", "contrast", "gamma", "sharpen", "invert", "tile", "map", "strict", "classic",
    ]


def test_version_is_the_projects(tmp_path, qvkprep):
    assert qvkprep.run("--version", cwd=tmp_path).stdout == f"qvkprep {qvk.__version__}\n"
    assert re.fullmatch(r"\d+\.\d+\.\d+", qvk.__version__)


# ---------------------------------------------------------------- qvkconv

BITMAPS = {
    "8-bit, the largest": dict(width=100, height=160, bits=8),
    "4-bit, odd sides": dict(width=37, height=21, bits=4),
    "top row first": dict(width=20, height=10, bits=8, top_down=True),
    "cut short": dict(width=30, height=30, bits=4, cut=150),
    "GIMP's header": dict(width=9, height=5, bits=8, info_size=108),
    "no pixels": dict(width=0, height=0, bits=8),
}


@pytest.mark.parametrize("shape", BITMAPS.values(), ids=BITMAPS.keys())
def test_convert_bitmap_pack_and_unpack_give_qvkconvs_files(tmp_path, qvkconv, shape):
    file = bitmap(**shape)
    (tmp_path / "in.bmp").write_bytes(file)
    qvkconv.run("in.bmp", "out.QVK", "/s", cwd=tmp_path)
    packed = (tmp_path / "out.QVK").read_bytes()
    band = (tmp_path / "out.QVR").read_bytes()
    assert qvk.convert_bitmap(file) == packed
    assert qvk.convert_bitmap(bytearray(file)) == packed
    assert qvk.unpack(packed) == band
    assert qvk.pack(band) == packed


REFUSED_BITMAPS = {
    "not a bitmap": (b"PK" + bitmap(4, 4, 8)[2:], 'not a bitmap file (it does not begin with "BM")'),
    "too wide": (bitmap(101, 4, 8), "picture size too large (more than 100 x 160 pixels)"),
    "24 bits": (bitmap(4, 4, 8)[:28] + b"\x18\x00" + bitmap(4, 4, 8)[30:], "neither 4 nor 8 bits per pixel"),
    "compressed": (bitmap(4, 4, 8)[:30] + b"\x01\x00\x00\x00" + bitmap(4, 4, 8)[34:], "compressed bitmap (unknown format)"),
    "negative width": (bitmap(4, 4, 8)[:18] + (-4).to_bytes(4, "little", signed=True) + bitmap(4, 4, 8)[22:],
                       "invalid picture size (negative width)"),
}


@pytest.mark.parametrize("file, reason", REFUSED_BITMAPS.values(), ids=REFUSED_BITMAPS.keys())
def test_convert_bitmap_refuses_what_qvkconv_refuses(tmp_path, qvkconv, file, reason):
    (tmp_path / "in.bmp").write_bytes(file)
    qvkconv.run("in.bmp", "out.QVK", cwd=tmp_path, expect=1)
    with pytest.raises(qvk.QvkError) as raised:
        qvk.convert_bitmap(file)
    assert str(raised.value) == reason
    assert isinstance(raised.value, ValueError)


def test_pack_takes_any_bytes():
    assert qvk.pack(b"") == b"QVK\x01\x00"
    assert qvk.unpack(qvk.pack(bytes(range(256)) * 3)) == bytes(range(256)) * 3


# ---------------------------------------------------------------- damaged files


def band_image(bands, length, body):
    return bytes((bands, length)) + body


DAMAGED = {
    "empty": (".QVR", b""),
    "magic alone": (".QVK", b"QVK"),
    "format 2": (".QVK", b"QVK\x02\x00"),
    "cut short": (".QVK", b"QVK\x01\x05ab"),
    "bytes after the end": (".QVK", b"QVK\x01\x00\x00"),
    "no code pair": (".QVK", qvk.pack(band_image(1, 2, b"\x00\xff"))),
    "band image of another length": (".QVR", band_image(2, 4, b"\x00" * 5)),
    "odd band length": (".QVR", band_image(1, 3, b"\x00" * 3)),
    "band count off": (".QVK", qvk.pack(band_image(5, 2, b"\x00" * 4))),
    "width 0": (".QVR", b"\x05\x00"),
    "height 0": (".QVR", b"\x00\x02"),
    "larger than a packed image": (".QVK", b"QVK\x01" + b"\x00" * (qvk._qvk.max_packed_file_size - 3)),
    "larger than a band image": (".QVR", b"\x00" * (qvk._qvk.max_band_file_size + 1)),
    "unpacks to more": (".QVK", b"QVK\x01" + b"\xff\x00" * 510 + b"\x00"),
}

# A small golden file, written out by hand: a 2 x 8 picture, levels 0 to 3
# down the first column's top band, every other pixel level 4. Its band image
# is 2 bands of 4 bytes; packed, a literal block of 4 bytes and a run of 6.
GOLDEN_BAND = bytes((2, 4, 0xF9, 0xE4, 0, 0)) + bytes(4)
GOLDEN = b"QVK\x01" + bytes((0x04, 2, 4, 0xF9, 0xE4, 0x83, 0x00, 0x00))


def with_byte(data, at, value):
    return data[:at] + bytes((value,)) + data[at + 1 :]


def named(data):
    """The file under the name Pillow takes it by: a file without the magic
    is a band image to qvkview, and a .QVR to Pillow."""
    return (".QVK" if data.startswith(b"QVK") else ".QVR", data)


# Every way the golden files can be damaged, in bulk: each cut short at every
# length, each byte of the header or of a block's code changed.
DAMAGED.update({f"packed cut to {n} bytes": named(GOLDEN[:n]) for n in range(len(GOLDEN))})
DAMAGED.update({f"band image cut to {n} bytes": named(GOLDEN_BAND[:n]) for n in range(len(GOLDEN_BAND))})
DAMAGED.update({
    "magic QVJ": named(with_byte(GOLDEN, 2, ord("J"))),
    "magic in lower case": named(b"qvk" + GOLDEN[3:]),
    "format 0": named(with_byte(GOLDEN, 3, 0)),
    "format 255": named(with_byte(GOLDEN, 3, 255)),
    "a zero after the end marker": named(GOLDEN + b"\x00"),
    "a block after the end marker": named(GOLDEN + b"\x01\x00\x00"),
    "literal count one short": named(with_byte(GOLDEN, 4, 3)),
    "literal count one over": named(with_byte(GOLDEN, 4, 5)),
    "literal count 127": named(with_byte(GOLDEN, 4, 127)),
    "run one longer": named(with_byte(GOLDEN, 9, 0x84)),
    "run one shorter": named(with_byte(GOLDEN, 9, 0x82)),
    "longest run": named(with_byte(GOLDEN, 9, 0xFF)),
    "a run of another byte": named(with_byte(GOLDEN, 10, 0x80)),
    "end marker a literal count": named(with_byte(GOLDEN, 11, 0x01)),
    "end marker a run code": named(with_byte(GOLDEN, 11, 0x80)),
    "packed band count 0": named(with_byte(GOLDEN, 5, 0)),
    "packed band count 3": named(with_byte(GOLDEN, 5, 3)),
    "packed band length 3": named(with_byte(GOLDEN, 6, 3)),
    "packed band length 0": named(with_byte(GOLDEN, 6, 0)),
    "packed code pair of no level": named(with_byte(GOLDEN, 7, 0x0F)),
    "band count 0": named(with_byte(GOLDEN_BAND, 0, 0)),
    "band count 255": named(with_byte(GOLDEN_BAND, 0, 255)),
    "band length 6": named(with_byte(GOLDEN_BAND, 1, 6)),
    "band length 5": named(with_byte(GOLDEN_BAND, 1, 5)),
    "band length 255": named(with_byte(GOLDEN_BAND, 1, 255)),
    "a byte past the last band": named(GOLDEN_BAND + b"\x00"),
    "code pair of no level": named(with_byte(GOLDEN_BAND, 3, 0x1B)),
    "largest valid packed file and a byte": named(GOLDEN + bytes(qvk._qvk.max_packed_file_size + 1 - len(GOLDEN))),
    "largest valid band file and a byte": named(bytes(qvk._qvk.max_band_file_size + 1)),
})


@pytest.mark.parametrize("suffix, data", [(".QVK", GOLDEN), (".QVR", GOLDEN_BAND)], ids=["packed", "band image"])
def test_the_golden_files_are_read_as_qvkview_reads_them(tmp_path, qvkview, suffix, data):
    path = tmp_path / ("golden" + suffix)
    path.write_bytes(data)
    summary = qvkview.run(path.name, cwd=tmp_path).stdout
    assert summary.startswith(f"{path.name}: {'packed' if suffix == '.QVK' else 'band'} image, 2 x 8 pixels, 2 bands of 4 bytes")
    assert qvk.pack(GOLDEN_BAND) == GOLDEN
    assert qvk.unpack(GOLDEN) == GOLDEN_BAND
    levels = qvk.open(path).info["levels"]
    assert levels == bytes((0, 4, 1, 4, 2, 4, 3, 4)) + bytes((4,)) * 8


@pytest.mark.parametrize("suffix, data", DAMAGED.values(), ids=DAMAGED.keys())
def test_damaged_files_raise_qvkviews_reason(tmp_path, qvkview, suffix, data):
    path = tmp_path / ("damaged" + suffix)
    path.write_bytes(data)
    # The image is qvkview's preview, so its refusals are the preview's.
    error = qvkview.run(path.name, "preview.png", cwd=tmp_path, expect=1).stderr
    assert not (tmp_path / "preview.png").exists()
    for opening in (Image.open, qvk.open, lambda p: qvk.open(io.BytesIO(p.read_bytes()))):
        with pytest.raises(qvk.QvkError) as raised:
            opening(path)
        assert error == f"qvkview: {path.name}: {raised.value}\n"
    if not data.startswith(b"QVK"):
        return
    # --unpack makes no preview, so it takes a picture of no pixels.
    empty = "no preview can be made" in error
    unpacking = qvkview.run("--unpack", path.name, "band.QVR", cwd=tmp_path, expect=0 if empty else 1).stderr
    assert empty or unpacking == error
    if "holds an invalid band image" in error:
        assert qvk.pack(qvk.unpack(data)) == data  # the packing is sound, the picture not
    else:
        with pytest.raises(qvk.QvkError) as raised:
            qvk.unpack(data)
        assert error == f"qvkview: {path.name}: {raised.value}\n"


class Endless:
    """A stream that never ends (pattern repeated): counts how far it is read."""

    def __init__(self, pattern, start=b""):
        self.pattern, self.start, self.at, self.furthest = pattern, start, 0, 0

    def read(self, size=-1):
        assert size >= 0, "an endless stream read whole"
        out = bytearray()
        while len(out) < size:
            at = self.at + len(out)
            if at < len(self.start):
                out += self.start[at : at + size - len(out)]
            else:
                out += self.pattern
        out = bytes(out[:size])
        self.at += size
        self.furthest = max(self.furthest, self.at)
        return out

    def seek(self, at, whence=0):
        self.at = at if whence == 0 else self.at + at
        return self.at

    def tell(self):
        return self.at


@pytest.mark.parametrize(
    "stream, message",
    [
        (Endless(b"\xff\x00", b"QVK\x01"), "larger than any valid packed image (more than 65802 bytes)"),
        (Endless(b"\x00"), "larger than any valid band image (more than 65282 bytes)"),
    ],
)
def test_nothing_is_read_past_the_largest_valid_file(stream, message):
    opener = Image.open if stream.start else qvk.open
    with pytest.raises(qvk.QvkError, match=re.escape(message)):
        opener(stream)
    assert stream.furthest <= qvk._qvk.max_packed_file_size + 1


def test_dev_zero_is_refused_at_once(qvkview, tmp_path):
    error = qvkview.run("/dev/zero", cwd=tmp_path, expect=1).stderr
    with pytest.raises(qvk.QvkError) as raised:
        qvk.open("/dev/zero")
    assert error == f"qvkview: /dev/zero: {raised.value}\n"


# ---------------------------------------------------------------- picture files


def _jpeg_photo():
    """A photo larger than the screen, which the JPEG decoder scales down."""
    return by_mode("RGB").resize((480, 680))


PICTURE_FILES = {
    "PNG with alpha": ("in.png", lambda path: by_mode("RGBA").save(path), {}),
    "PNG 16-bit grey": ("in.png", lambda path: by_mode("I;16").save(path), {"dither": "ordered"}),
    "JPEG, scaled in the decoder": ("in.jpg", lambda path: _jpeg_photo().save(path, quality=90), {"size": (50, 70)}),
    "GIF palette": ("in.gif", lambda path: palette_sprite().save(path), {"kind": "art", "levels": "spread"}),
    "BMP, classic": ("in.bmp", lambda path: path.write_bytes(bitmap(13, 9, 8)), {"classic": True}),
    "BMP, tiles": ("in.bmp", lambda path: palette_sprite(32, 16).convert("RGB").save(path), {"tile": (8, 8)}),
    # The decoder's scale from what is written: a wide photo is written low.
    "JPEG, wide": ("in.jpg", lambda path: by_mode("RGB").resize((1600, 400)).save(path, quality=90), {}),
    "GIF, animated": ("in.gif", lambda path: _gif_animation(path), {"dither": "atkinson"}),
}


def _gif_animation(path):
    frames = animation(3)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[100, 50, 200], loop=0)


@pytest.mark.parametrize("name, make, options", PICTURE_FILES.values(), ids=PICTURE_FILES.keys())
def test_prepare_file_gives_qvkprep_bytes_from_a_name_or_bytes(tmp_path, qvkprep, name, make, options):
    make(tmp_path / name)
    report = qvkprep.run(name, "-o", "want.QVK", *qvkprep_args(options), cwd=tmp_path).stdout
    want = sorted(tmp_path.glob("want*.QVK"))
    from_name = qvk.prepare_file(tmp_path / name, **options)
    from_bytes = qvk.prepare_file((tmp_path / name).read_bytes(), **options)
    got = [frame.packed for frame in from_name.frames] or [from_name.packed]
    assert got == [path.read_bytes() for path in want]
    assert ([frame.packed for frame in from_bytes.frames] or [from_bytes.packed]) == got
    width, height = from_name.input_size
    assert report.startswith(f"{name}: {width} x {height} -> ")


def test_print_map_is_qvkpreps_and_gives_the_same_levels(tmp_path, qvkprep):
    palette_sprite().save(tmp_path / "in.png")
    printed = qvkprep.run("in.png", "-q", "--print-map", "-o", "x.QVK", cwd=tmp_path).stdout
    result = qvk.prepare_file(tmp_path / "in.png")
    assert result.kind == "art" and printed == result.print_map + "\n"
    # The sprite's own colours, then the level its transparent pixels took.
    own = ",".join(f"{colour}={level}" for colour, level in result.mapping)
    assert result.print_map == own + ",background=4"
    assert qvk.prepare_file(tmp_path / "in.png", map=result.print_map, strict=True).packed == result.packed
    assert qvk.prepare_file(tmp_path / "in.png", map=result.print_map.replace("=4", "=2")).packed != result.packed
    with pytest.raises(ValueError, match="option map: gives background=4, but background is 1"):
        qvk.prepare_file(tmp_path / "in.png", map=result.print_map, background=1)


REFUSED_FILES = {
    "empty": b"",
    "unknown format": b"GIF87?" + bytes(40),
    "cut PNG": None,  # made below from a whole one
}


@pytest.mark.parametrize("kind", REFUSED_FILES.keys())
def test_prepare_file_refuses_what_qvkprep_refuses_in_its_words(tmp_path, qvkprep, kind):
    data = REFUSED_FILES[kind]
    if data is None:
        by_mode("RGB").save(tmp_path / "whole.png")
        data = (tmp_path / "whole.png").read_bytes()[:300]
    (tmp_path / "in.png").write_bytes(data)
    error = qvkprep.run("in.png", "-o", "x.QVK", cwd=tmp_path, expect=1).stderr
    for source in (tmp_path / "in.png", data):
        with pytest.raises(qvk.QvkError) as raised:
            qvk.prepare_file(source)
        assert error == f"qvkprep: in.png: {raised.value}\n"
    with pytest.raises(FileNotFoundError):
        qvk.prepare_file(tmp_path / "none.png")


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def test_prepare_file_refuses_a_folder_and_a_file_too_large_in_qvkpreps_words(tmp_path, qvkprep):
    (tmp_path / "folder.png").mkdir()
    # Sparse: far larger than any picture, a PNG by its first bytes.
    with open(tmp_path / "large.png", "wb") as file:
        file.write(PNG_SIGNATURE)
        file.truncate(1 << 31)
    for name, status in (("folder.png", 2), ("large.png", 1)):
        error = qvkprep.run(name, "-o", "x.QVK", cwd=tmp_path, expect=status).stderr
        with pytest.raises(qvk.QvkError) as raised:
            qvk.prepare_file(tmp_path / name)
        assert error == f"qvkprep: {name}: {raised.value}\n"
    # The same size cap on bytes: one byte past it, never touched but for the signature.
    largest = int(re.search(r"more than (\d+) bytes", str(raised.value)).group(1))
    with mmap.mmap(-1, largest + 1) as data:
        data[: len(PNG_SIGNATURE)] = PNG_SIGNATURE
        with pytest.raises(qvk.QvkError) as from_bytes:
            qvk.prepare_file(data)
    assert str(from_bytes.value) == str(raised.value)
