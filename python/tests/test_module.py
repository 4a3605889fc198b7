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


# What qvkprep's command line cannot be given: a wrong type, an unknown name.
REFUSED_TYPES = [
    ({"sise": (10, 10)}, "unknown option 'sise' (known: size, fit, rotate, flip, crop, kernel, background, greys, dither, dither_strength, kind, levels, auto_level, brightness, contrast, gamma, sharpen, invert, tile, frames, map, strict, classic)"),
    ({"dither-strength": 50}, "unknown option 'dither-strength' (known: size, fit, rotate, flip, crop, kernel, background, greys, dither, dither_strength, kind, levels, auto_level, brightness, contrast, gamma, sharpen, invert, tile, frames, map, strict, classic)"),
    ({"size": (10, None)}, "option size: (10, None) holds None, which is no number"),
    ({"background": True}, "option background: True is neither text nor a number"),
    ({"flip": ("h",)}, "option flip: ('h',) is neither text nor a number"),
    ({"crop": None}, "option crop: None is neither text nor a number nor a tuple of numbers"),
    ({"map": ["#ffffff", 4]}, "option map: ['#ffffff', 4] is neither a dict of colours to levels nor a #rrggbb=LEVEL,... text"),
    ({"map": {"#ffffff": "4"}}, "option map: '4' is no level"),
    ({"map": {1.5: 4}}, "option map: 1.5 is no colour: give \"#rrggbb\", 0xRRGGBB or (r, g, b)"),
    ({"auto_level": 1}, "option auto_level: 1 is not True or False"),
    ({"invert": None}, "option invert: None is not True or False"),
    ({"strict": "yes"}, "option strict: 'yes' is not True or False"),
]


@pytest.mark.parametrize("options, message", REFUSED_TYPES)
def test_wrong_types_and_names_are_type_errors(options, message):
    with pytest.raises(TypeError) as raised:
        qvk.prepare(by_mode("small"), **options)
    assert str(raised.value) == message


# Values that Python alone spells (numbers out of range as colours of a dict).
REFUSED_PYTHON_VALUES = [
    ({"map": {0x1000000: 1}}, "option map: 16777216 is no colour from 0 to 0xffffff"),
    ({"map": {(1, 2, 256): 1}}, "option map: (1, 2, 256) is no colour (r, g, b) from 0 to 255"),
    ({"frames": 1}, "option frames: picks the frames of a picture file (prepare_file), not of pixels"),
]


@pytest.mark.parametrize("options, message", REFUSED_PYTHON_VALUES)
def test_values_of_pythons_own_spellings_are_refused(options, message):
    with pytest.raises(ValueError) as raised:
        qvk.prepare(by_mode("small"), **options)
    assert str(raised.value) == message
    assert not isinstance(raised.value, qvk.QvkError)


# Every picture option, as qvkprep takes it and as Python spells the same
# value: prepare_file gives qvkprep's bytes for the same file. (picture, options)
OPTION_VALUES = [
    ("photo", {"size": (40, 30)}),
    ("photo", {"size": "40x30", "fit": "cover"}),
    ("photo", {"size": [30, 40], "fit": "stretch"}),
    ("photo", {"rotate": 90}),
    ("photo", {"rotate": "270", "size": (40, 30)}),
    ("photo", {"flip": "h"}),
    ("sprite", {"flip": "hv", "rotate": 90}),
    ("sprite", {"flip": "v"}),
    ("photo", {"size": (40, 30), "fit": "cover", "crop": (0, 1)}),
    ("photo", {"size": (40, 30), "fit": "cover", "crop": "0.25,0.75"}),
    ("photo", {"size": (40, 30), "fit": "cover", "crop": (0.1, 0.0)}),
    ("photo", {"kernel": "box", "size": (30, 30)}),
    ("sprite", {"background": 0}),
    ("sprite", {"background": "2", "size": (30, 20)}),
    ("photo", {"greys": (5, 50, 110, 180, 240)}),
    ("photo", {"greys": "0,10,20,30,40"}),
    ("photo", {"dither": "ordered"}),
    ("photo", {"dither_strength": 50}),
    ("sprite", {"kind": "photo"}),
    ("photo", {"kind": "art", "levels": "spread"}),
    ("sprite", {"levels": "nearest"}),
    ("photo", {"auto_level": True}),
    ("photo", {"auto_level": False, "invert": False}),
    ("photo", {"brightness": -20, "contrast": "30"}),
    ("photo", {"gamma": 1.5}),
    ("photo", {"gamma": 2}),
    ("photo", {"gamma": "0.25"}),
    ("photo", {"sharpen": 100}),
    ("photo", {"invert": True}),
    ("sprite", {"tile": (8, 8)}),
    ("sprite", {"tile": "8x16", "map": PALETTE_MAP}),
    ("animation", {"frames": 1}),
    ("animation", {"frames": (1, 2)}),
    ("animation", {"frames": "first"}),
    ("animation", {"frames": "0-1", "dither": "atkinson"}),
    ("sprite", {"map": PALETTE_MAP}),
    ("mapped", {"map": PALETTE_MAP, "strict": True, "kernel": "nearest"}),
    ("sprite", {"map": "#000000=1,background=2"}),
    ("sprite", {"map": "background=0", "background": 0}),
    ("sprite", {"classic": True}),
    ("photo", {"classic": True, "size": (40, 30), "fit": "cover", "crop": (1, 0)}),
]


def _picture_file(tmp_path, picture):
    """The file of one of OPTION_VALUES' pictures."""
    if picture == "animation":
        frames = animation(3)
        frames[0].save(tmp_path / "in.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
        return "in.gif"
    {"photo": lambda: by_mode("RGB"), "sprite": lambda: palette_sprite(16, 16), "mapped": mapped_sprite}[picture]().save(
        tmp_path / "in.png")
    return "in.png"


@pytest.mark.parametrize("picture, options", OPTION_VALUES)
def test_every_option_gives_qvkpreps_bytes(tmp_path, qvkprep, picture, options):
    name = _picture_file(tmp_path, picture)
    qvkprep.run(name, "-o", "want.QVK", *qvkprep_args(options), cwd=tmp_path)
    want = [path.read_bytes() for path in sorted(tmp_path.glob("want*.QVK"))]
    result = qvk.prepare_file(tmp_path / name, **options)
    assert ([frame.packed for frame in result.frames] or [result.packed]) == want


def test_option_values_give_every_option():
    given = {key for _, options in OPTION_VALUES for key in options}
    assert given == set(qvk.option_names())


def _for_python(message):
    """qvkprep's message of a mistake as the module words it: --crop is
    option crop before a reason, crop= where it names the option."""
    named = re.fullmatch(r"--([a-z-]+): (.*)", message, re.S)
    if named:
        return f"option {named[1].replace('-', '_')}: {named[2]}"
    return re.sub(r"--([a-z-]+)(?: (\d+))?", lambda m: m[1].replace("-", "_") + "=" + (m[2] or ""), message)


# A mistake in a picture option: qvkprep's message (after "qvkprep: "), and
# the module's for the same value gives the same reason.
BAD_VALUES = [
    ({"size": (0, 10)}, "--size: '0x10' is no size WxH from 1x1 to 100x160"),
    ({"size": (10, 161)}, "--size: '10x161' is no size WxH from 1x1 to 100x160"),
    ({"size": "64y64"}, "--size: '64y64' is no size WxH from 1x1 to 100x160"),
    ({"size": 64}, "--size: '64' is no size WxH from 1x1 to 100x160"),
    ({"size": (10.0, 10)}, "--size: '10.0x10' is no size WxH from 1x1 to 100x160"),
    ({"size": (10**30, 10)}, "--size: '1000000000000000000000000000000x10' is no size WxH from 1x1 to 100x160"),
    ({"size": (5, 5, 5)}, "--size: '5x5x5' is no size WxH from 1x1 to 100x160"),
    ({"fit": "fill", "size": (5, 5)}, "--fit: 'fill' is none of contain, cover, stretch"),
    ({"fit": "cover"}, "--fit requires --size"),
    ({"crop": (0, 0)}, "--crop requires --size"),
    ({"rotate": 45}, "--rotate: '45' is none of 0, 90, 180, 270"),
    ({"rotate": 360}, "--rotate: '360' is none of 0, 90, 180, 270"),
    ({"rotate": -90}, "--rotate: '-90' is none of 0, 90, 180, 270"),
    ({"flip": "x"}, "--flip: 'x' is none of h, v, hv"),
    ({"flip": "H"}, "--flip: 'H' is none of h, v, hv"),
    ({"crop": (1.5, 0), "size": (5, 5)}, "--crop: '1.5,0' is no X,Y of two numbers from 0 to 1"),
    ({"crop": "0.5", "size": (5, 5)}, "--crop: '0.5' is no X,Y of two numbers from 0 to 1"),
    ({"crop": (-0.0, 0), "size": (5, 5)}, "--crop: '-0.0,0' is no X,Y of two numbers from 0 to 1"),
    ({"kernel": 3}, "--kernel: '3' is none of auto, box, lanczos3, linear, nearest"),
    ({"background": 5}, "--background: '5' is no level from 0 to 4"),
    ({"greys": (0, 64, 64, 191, 255)}, "--greys: '0,64,64,191,255' are not five rising values from 0 to 255"),
    ({"greys": (0, 64, 128, 191, 256)}, "--greys: '0,64,128,191,256' are not five rising values from 0 to 255"),
    ({"greys": (0, 1, 2)}, "--greys: '0,1,2' are not five rising values from 0 to 255"),
    ({"dither": "floyd"}, "--dither: 'floyd' is none of atkinson, auto, blue-noise, floyd-steinberg, jarvis, none, ordered, sierra, sierra-lite, stucki"),
    ({"dither_strength": 101}, "--dither-strength: '101' is no percent from 0 to 100"),
    ({"kind": "drawing"}, "--kind: 'drawing' is none of art, auto, photo"),
    ({"levels": "even"}, "--levels: 'even' is none of auto, nearest, spread"),
    ({"brightness": -101}, "--brightness: '-101' is no whole number from -100 to 100"),
    ({"brightness": "+5"}, "--brightness: '+5' is no whole number from -100 to 100"),
    ({"contrast": 100.5}, "--contrast: '100.5' is no whole number from -100 to 100"),
    ({"gamma": 0.2}, "--gamma: '0.2' is no number from 0.25 to 4"),
    ({"gamma": "dark"}, "--gamma: 'dark' is no number from 0.25 to 4"),
    ({"sharpen": 301}, "--sharpen: '301' is no percent from 0 to 300"),
    ({"tile": (0, 8)}, "--tile: '0x8' is no tile size WxH"),
    ({"tile": "8x"}, "--tile: '8x' is no tile size WxH"),
    ({"frames": "last"}, "--frames: 'last' is none of all, first, N, N-M"),
    ({"frames": (3, 1)}, "--frames: '3-1' is none of all, first, N, N-M"),
    ({"frames": 1, "tile": (4, 4)}, "--tile excludes --frames"),
    ({"map": "#ffffff=4,#fff=1"}, "--map: '#fff=1' is no #rrggbb=LEVEL"),
    ({"map": "#ffffff=4,#FFFFFF=1"}, "--map: '#FFFFFF' is given two levels"),
    ({"map": {"#12345": 1}}, "--map: '#12345=1' is no #rrggbb=LEVEL"),
    ({"map": {(1, 2, 3): 5}}, "--map: '#010203=5' is no #rrggbb=LEVEL"),
    ({"map": {"#ff0000": 1, 0xFF0000: 2}}, "--map: '#ff0000' is given two levels"),
    ({"map": "background=9"}, "--map: 'background=9' is no background=LEVEL"),
    ({"map": "#000000=1,background=2", "background": 3}, "--map gives background=2, but --background 3"),
    ({"classic": True, "dither": "none"}, "--dither excludes --classic"),
    ({"classic": True, "greys": (0, 1, 2, 3, 4)}, "--greys excludes --classic"),
    ({"classic": True, "gamma": 2}, "--gamma excludes --classic"),
    ({"classic": True, "tile": (4, 4)}, "--tile excludes --classic"),
    ({"classic": True, "kind": "art"}, "--kind excludes --classic"),
    ({"classic": True, "invert": True, "strict": True}, "--invert excludes --classic"),
]


@pytest.mark.parametrize("options, message", BAD_VALUES)
def test_a_bad_value_has_qvkpreps_reason(tmp_path, qvkprep, options, message):
    by_mode("small").save(tmp_path / "in.png")
    error = qvkprep.run("in.png", *qvkprep_args(options), cwd=tmp_path, expect=2).stderr
    assert error == f"qvkprep: {message}\nTry 'qvkprep --help'.\n"
    with pytest.raises(ValueError) as raised:
        qvk.prepare_file(tmp_path / "in.png", **options)
    assert str(raised.value) == _for_python(message)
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


def test_option_names_are_qvkpreps_picture_options(tmp_path, qvkprep):
    help_text = qvkprep.run("--help", cwd=tmp_path).stdout
    listed = {name.replace("-", "_") for name in re.findall(r"^  --([a-z-]+)", help_text, re.M)}
    # What qvkprep alone has: over several inputs, or about its files and console.
    own = {"shared_map", "print_map", "scale", "directory", "format", "depfile", "check", "version", "output", "jobs",
           "quiet", "verbose", "help", "no_clobber"}
    assert sorted(qvk.option_names()) == sorted(listed - own)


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
    with pytest.raises(ValueError, match="map= gives background=4, but background=1"):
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
