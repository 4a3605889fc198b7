# SPDX-License-Identifier: MIT
"""Quorvel packed graphics (.QVK, .QVR) for Python, over libqvk.

Importing qvk registers a Pillow plugin: ``Image.open("x.QVK")`` gives the
picture's five greys as an "L" image, and ``image.save("x.QVK", **options)``
writes what qvkprep writes for the same pixels and options. For scripts that
want no files: prepare, prepare_file, pack, unpack and convert_bitmap.
qvk.save(image, path, **options) writes what image.save writes, but checks
everything first and replaces the file only once the new one is whole: a
refused save leaves an existing file as it was (Image.save cannot, as Pillow
empties the file before the plugin sees the options).

File names may be str (one that is no UTF-8 as os.fsdecode gives it),
bytes (where bytes are not a file's content) or os.PathLike; a NUL in one
raises ValueError, as open() does.

Every conversion releases the interpreter's lock, so a thread pool converts
pictures side by side.
"""
from __future__ import annotations

import builtins
import os
from typing import IO, Any, Mapping, Sequence, Tuple, Union

from PIL import Image, ImageFile, ImageSequence

from . import _qvk
from ._qvk import QvkError

__all__ = [
    "QvkError",
    "Result",
    "convert_bitmap",
    "open",
    "option_names",
    "pack",
    "prepare",
    "prepare_file",
    "prepare_frames",
    "save",
    "unpack",
]

__version__: str = _qvk.version

#: The panel's five shades that previews use unless told otherwise.
DEFAULT_GREYS: Tuple[int, int, int, int, int] = tuple(_qvk.default_greys)  # type: ignore[assignment]

Greys = Sequence[int]

# Modes whose samples are 16-bit grey (or wider): read as qvkprep reads a
# 16-bit PNG, not through Pillow's 8-bit conversion, which clips them.
_WIDE_GREY_MODES = ("I", "I;16", "I;16L", "I;16B", "I;16N")


# A file name in any of the spellings Python has for one.
FileName = Union[str, bytes, os.PathLike]


def _file_name(name: Any, what: str) -> bytes:
    """A file name as the system takes it (os.fsencode's bytes), whatever
    spelling Python gave it in; TypeError for what is none, ValueError for
    one with a NUL."""
    if not isinstance(name, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} is a file name (str, bytes or os.PathLike), not {name!r}")
    return _qvk.file_name(os.fsencode(name))


def _image(image: Any, what: str) -> Image.Image:
    if not isinstance(image, Image.Image):
        raise TypeError(f"{what} is a Pillow image, not {image!r}")
    return image


def option_names() -> list:
    """The keyword options that prepare() and Image.save take: qvkprep's."""
    return list(_qvk.option_names())


def _rgba(image: Image.Image) -> bytes:
    """The picture's pixels as 8-bit RGBA, as qvkprep decodes the same
    picture saved as a PNG (palette and transparency included)."""
    if image.mode in _WIDE_GREY_MODES:
        samples = image if image.mode == "I" else image.convert("I")
        transparent = image.info.get("transparency")
        if not isinstance(transparent, int):
            transparent = -1
        return _qvk.grey16_rgba(samples.tobytes("raw", "I"), transparent)
    if image.mode == "RGBA":
        return image.tobytes()
    return image.convert("RGBA").tobytes()


def _shaded(width: int, height: int, levels: bytes, greys: Greys) -> bytes:
    """Levels 0 to 4 shown in greys: the preview's pixels, as qvkprep's and
    qvkview's previews show them."""
    return _qvk.preview_pixels(width, height, levels, greys, 1)


class Result:
    """What qvkprep makes of one picture, in memory.

    levels: width x height grey levels (0 darkest to 4), top row first, the
    height padded to a whole band (4 rows) with rows that repeat the last one
    (the background under its transparent pixels), as qvkprep pads it but
    for classic.
    band: the band image (.QVR bytes). packed: the packed image (.QVK bytes).
    preview: the levels as an "L" image in the greys the options gave.
    dither: the dither used ("none", "floyd-steinberg", ... or "classic").
    kind: the kind the picture was taken for ("art", "photo" or "classic").
    mapping: the level of each colour that took one level as a whole,
    darkest first, as ("#rrggbb", level) pairs (the picture's own colours:
    transparent pixels at the background level are none); print_map: what
    qvkprep --print-map prints, a map= (or --map) that gives those levels,
    with background=LEVEL when transparent pixels took it, or "no map
    (dithered)" for a dithered picture.
    level_counts: the pixels at each level, 0 to 4.
    picture_height: the rows of levels that hold the picture, above the padding rows.
    input_size: the picture's (width, height) as given (or as its file stores it).
    frames: with tile= (or several frames), a Result for each, all of one
    decision, the first being this one; empty for one picture.
    """

    __slots__ = ("width", "height", "levels", "band", "packed", "dither", "kind", "mapping", "print_map",
                 "level_counts", "picture_height", "greys", "input_size", "frames", "_preview")

    def __init__(self, facts: dict, input_size: Tuple[int, int], shared: dict | None = None) -> None:
        shared = facts if shared is None else shared
        self.width: int = facts["width"]
        self.height: int = facts["height"]
        self.levels: bytes = facts["levels"]
        self.band: bytes = facts["band"]
        self.packed: bytes = facts["packed"]
        self.level_counts: Tuple[int, int, int, int, int] = facts["level_counts"]
        self.picture_height: int = shared["picture_height"]
        self.dither: str = shared["dither"]
        self.kind: str = shared["kind"]
        self.mapping: Tuple[Tuple[str, int], ...] = tuple(shared["mapping"])
        self.print_map: str = shared["print_map"]
        self.greys: Tuple[int, int, int, int, int] = shared["greys"]
        self.input_size: Tuple[int, int] = input_size
        self.frames: Tuple["Result", ...] = ()
        if shared is facts and facts["frames"]:
            self.frames = (self, *(Result(frame, input_size, shared) for frame in facts["frames"][1:]))
        self._preview: Image.Image | None = None

    def __repr__(self) -> str:
        return (f"qvk.Result(size={self.size}, kind={self.kind!r}, dither={self.dither!r}, "
                f"level_counts={self.level_counts}, packed={len(self.packed)} bytes)")

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height) of the levels."""
        return (self.width, self.height)

    @property
    def preview(self) -> Image.Image:
        """The levels as an "L" image in the options' greys (made once, when asked)."""
        if self._preview is None:
            self._preview = Image.frombytes("L", self.size, _shaded(self.width, self.height, self.levels, self.greys))
        return self._preview

    @property
    def level_shares(self) -> Tuple[int, ...]:
        """The share of each level in whole percent, rounded as qvkprep's
        report line gives them."""
        total = self.width * self.height
        return tuple((count * 100 + total // 2) // total for count in self.level_counts)

    def bitmap(self) -> bytes:
        """qvkprep's .BMP: a 4-bit bitmap that qvkconv turns into packed."""
        return _qvk.encode_bitmap(self.width, self.height, self.levels)

    def preview_png(self, scale: int = 1) -> bytes:
        """qvkprep's preview .png, each pixel scale x scale (1 to 16): the
        same bytes as qvkprep's and qvkview's (ImportError where qvk was built
        without libpng)."""
        return _qvk.encode_preview_png(self.width, self.height, self.levels, self.greys, scale)

    def c_header(self, file_name: FileName) -> str:
        """qvkprep's .h for an output named file_name (which names the
        array). ValueError for a NUL in the name, TypeError for no name."""
        return _qvk.encode_c_header(_file_name(file_name, "file_name"), self.width, self.height, self.packed)


def _facts(image: Image.Image, options: Mapping[str, Any]) -> dict:
    _image(image, "the picture")
    return _qvk.prepare(image.width, image.height, _rgba(image), options)


def prepare(image: Image.Image, **options: Any) -> Result:
    """Convert a Pillow image as qvkprep converts a picture of its pixels.

    options are qvkprep's picture options, with its defaults, read by its
    own table of them (so a value qvkprep refuses is refused for its
    reason): any of them as the text qvkprep takes ("64x64"), or a number,
    or for parts a tuple of numbers: size=(W, H),
    fit="contain"|"cover"|"stretch", rotate=0|90|180|270, flip="h"|"v"|"hv",
    crop=(X, Y) (0 to 1 each, with fit="cover"),
    kernel="auto"|"nearest"|"box"|"linear"|"lanczos3", kind="auto"|"art"|"photo",
    background=0..4, greys=(G0, G1, G2, G3, G4),
    dither="auto"|"none"|"ordered"|"blue-noise"|"floyd-steinberg"|"atkinson"|
    "jarvis"|"stucki"|"sierra"|"sierra-lite", dither_strength=0..100,
    levels="auto"|"nearest"|"spread", the tone controls auto_level=True,
    brightness=-100..100, contrast=-100..100, gamma=0.25..4, sharpen=0..300,
    invert=True, tile=(W, H) (frames of one decision, in Result.frames),
    frames="all"|"first"|N|(N, M) (prepare_file's animation only),
    map={"#rrggbb": level, ...} (or 0xRRGGBB or (r, g, b) keys, or qvkprep's
    "#rrggbb=L,..." text), strict=True, classic=True.

    Raises QvkError (a ValueError) when strict meets an unmapped colour,
    ValueError for a value that qvkprep would refuse, TypeError for a wrong
    type or name, or for an image that is no Pillow image.
    """
    return Result(_facts(image, options), image.size)


def prepare_frames(images: Sequence[Image.Image], **options: Any) -> Result:
    """Frames (an animation's, or sprites) with one decision, as qvkprep
    --tile converts the tiles of a sheet: the kind, the kernel and each
    colour's level shared. Result.frames holds a Result for each.

    Raises what prepare() raises, ValueError for no frames, and TypeError
    for frames that are no sequence of Pillow images."""
    if isinstance(images, Image.Image):
        raise TypeError("the frames are a sequence of Pillow images, not one image")
    frames = [_image(image, "a frame") for image in images]
    facts = _qvk.prepare_frames([(image.width, image.height, _rgba(image)) for image in frames], options)
    return Result(facts, frames[0].size)


def prepare_file(source: Union[str, os.PathLike, bytes, bytearray, memoryview], **options: Any) -> Result:
    """A picture file (a name as str or os.PathLike, or its bytes) that
    qvkprep reads (PNG, JPEG, GIF, BMP), decoded by qvkprep's own decoders
    and converted as qvkprep converts it, with prepare()'s options (an
    animated GIF's frames in Result.frames). Reading, decoding and converting all run without the
    interpreter's lock, so a thread pool scales.

    Raises QvkError (a ValueError) for a file that no decoder reads, or
    that cannot be read (naming what is wrong as qvkprep does), OSError for
    one that cannot be opened, ValueError for a NUL in the name and for an
    option value qvkprep refuses, TypeError for a wrong option or a source
    that is neither a name nor bytes, and ImportError when the module was
    built without the decoders' libraries."""
    if isinstance(source, (str, os.PathLike)):
        facts = _qvk.prepare_path(_file_name(source, "the file"), options)
    else:  # any bytes-like object; TypeError for another
        facts = _qvk.prepare_data(source, options)
    return Result(facts, tuple(facts["input_size"]))


def pack(band: bytes) -> bytes:
    """A band image (any bytes) to the whole .QVK file that qvkconv writes.
    TypeError for what is no bytes-like object."""
    return _qvk.pack(band)


def unpack(data: bytes) -> bytes:
    """The band image (.QVR bytes) that a whole .QVK file holds.

    Raises QvkError (a ValueError) for a damaged file, or one larger than
    any valid one, TypeError for what is no bytes-like object."""
    return _qvk.unpack(data)


def convert_bitmap(bitmap: bytes) -> bytes:
    """qvkconv's conversion: a whole BMP file (4 or 8 bits, at most
    100 x 160) to its .QVK bytes. Raises QvkError (a ValueError) for a
    bitmap qvkconv refuses, TypeError for what is no bytes-like object."""
    return _qvk.convert_bitmap(bitmap)


# ---------------------------------------------------------------- Pillow plugin


def _read_capped(fp: IO[bytes]) -> bytes:
    """The file from its start, one byte more than any valid file holds at
    most: more is never read."""
    fp.seek(0)
    return fp.read(_qvk.read_limit)


class QvkImageFile(ImageFile.ImageFile):
    """A packed image (.QVK) or band image (.QVR): one "L" frame of the five
    greys as qvkview's preview shows them (0, 64, 128, 191, 255; qvk.open
    takes others). info["levels"] holds the levels, one byte a pixel, and
    the height counts the last band's padding rows, as qvkview does."""

    format = "QVK"
    format_description = "Quorvel packed graphics"

    def _open(self) -> None:
        width, height, levels = _qvk.read_picture(_read_capped(self.fp))
        self._set_mode("L")
        self._size = (width, height)
        self.info["levels"] = levels
        self._pixels = _shaded(width, height, levels, DEFAULT_GREYS)
        self.tile = []

    def _set_mode(self, mode: str) -> None:
        # Pillow 10 keeps the mode behind a property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def load(self):  # type: ignore[override]
        if self.im is None:
            self.im = Image.core.new(self.mode, self.size)
            self.frombytes(self._pixels)
            # The whole file was read when it was opened.
            if getattr(self, "_exclusive_fp", False) and self.fp is not None:
                self.fp.close()
                self.fp = None
        return super().load()


class QvrImageFile(QvkImageFile):
    format = "QVR"
    format_description = "Quorvel band image"


def _accept_qvk(prefix: bytes) -> bool:
    return prefix[:3] == b"QVK"


def _open_qvr(fp: IO[bytes], filename: Union[str, bytes, None] = None) -> QvrImageFile:
    # A band image has no magic: a file is one when its name says so.
    name = os.fsdecode(filename or getattr(fp, "name", "") or "")
    if not name.lower().endswith(".qvr"):
        raise SyntaxError("not a .QVR file")
    return QvrImageFile(fp, filename)


def open(fp: Union[FileName, IO[bytes]], greys: Greys | None = None) -> Image.Image:
    """A .QVK or .QVR file (name as str, bytes or os.PathLike, or binary
    file object) as an "L" image in greys (five rising shades; default 0,
    64, 128, 191, 255). A file that begins with "QVK" is a packed image, any
    other a band image, as qvkview reads them. Raises QvkError (a
    ValueError) for a damaged file, OSError for one that cannot be opened,
    ValueError for a NUL in the name or greys that are not five rising
    shades, TypeError for what is neither a name nor a file object."""
    if isinstance(fp, (str, bytes, os.PathLike)):
        with builtins.open(fp, "rb") as file:
            data = _read_capped(file)
    elif hasattr(fp, "read") and hasattr(fp, "seek"):
        data = _read_capped(fp)
    else:
        raise TypeError(f"the file is a file name (str, bytes or os.PathLike) or a binary file object, not {fp!r}")
    width, height, levels = _qvk.read_picture(data)
    shades = DEFAULT_GREYS if greys is None else _qvk.checked_greys(greys)
    image = Image.frombytes("L", (width, height), _shaded(width, height, levels, shades))
    image.info["levels"] = levels
    return image


def _frame_images(image: Image.Image, save_all: bool, append_images: Sequence[Image.Image]) -> list:
    if not save_all:
        return [image]
    frames = []
    for picture in (image, *append_images):
        _image(picture, "an appended image")
        # Walking the frames moves the picture; it is put back where it was.
        at = picture.tell()
        frames.extend(frame.copy() for frame in ImageSequence.Iterator(picture))
        picture.seek(at)
    return frames


def _frame_name(filename: str, index: int) -> str:
    """NAME.EXT of frame index: NAME-000.EXT, NAME-001.EXT, ..., as qvkprep
    names the files of a picture of several frames."""
    stem, extension = os.path.splitext(filename)
    return f"{stem}-{index:03d}{extension}"


def _outputs(image: Image.Image, part: str, save_all: bool, options: Mapping[str, Any]) -> list:
    """The file of each frame ("packed" or "band"), all converted before
    any is written; one for a picture of one frame."""
    options = dict(options)
    frames = _frame_images(image, save_all, options.pop("append_images", None) or [])
    if len(frames) > 1:
        facts = _qvk.prepare_frames([(frame.width, frame.height, _rgba(frame)) for frame in frames], options)
    else:
        facts = _facts(frames[0], options)
    return [frame[part] for frame in facts["frames"]] or [facts[part]]


def _write_frames(name: str, outputs: Sequence[bytes]) -> None:
    if not name:
        raise ValueError("the frames of a picture are files of their own: save to a file name")
    _qvk.write_files([(os.fsencode(_frame_name(name, index)), output) for index, output in enumerate(outputs)])


# The file each extension (or format) names, as Image.save picks it.
_PARTS = {"QVK": "packed", "QVR": "band"}


def save(image: Image.Image, path: FileName, format: str | None = None, save_all: bool = False, **options: Any) -> None:
    """What image.save(path, **options) writes (the extension, or format=
    "QVK" or "QVR", picks the file; save_all=True and append_images= write
    a file per frame, NAME-000.EXT, ...), but each file is written as
    qvkprep writes its outputs: every option and frame is converted first,
    and each file goes to a temporary file beside it, renamed over the name
    once whole. A refused save leaves an existing file as it was; a replaced
    one keeps its permissions; a link at the name is replaced, not followed.

    Raises what prepare() raises, ValueError for an extension or format
    that is neither QVK nor QVR or a NUL in the name, TypeError for a path
    that is no file name, and OSError naming a file that cannot be written
    (with qvkprep's reason)."""
    name = os.fsdecode(_file_name(path, "the path"))
    _image(image, "the picture")
    if format is None:
        extension = os.path.splitext(name)[1]
        format = extension[1:].upper() if extension[1:].upper() in _PARTS else None
        if format is None:
            raise ValueError(f"unknown file extension: {extension}")
    part = _PARTS.get(format.upper())
    if part is None:
        raise ValueError(f"unknown format {format!r}: QVK or QVR")
    outputs = _outputs(image, part, save_all, options)
    if len(outputs) == 1:
        _qvk.write_files([(os.fsencode(name), outputs[0])])
    else:
        _write_frames(name, outputs)


def _saver(part: str, save_all: bool):
    def save(image: Image.Image, fp: IO[bytes], filename: Union[str, bytes]) -> None:
        outputs = _outputs(image, part, save_all, image.encoderinfo)
        if len(outputs) == 1:
            # Pillow opened the file (and emptied it) before this ran: the
            # one file cannot be written whole beside it (qvk.save can).
            fp.write(outputs[0])
            return
        name = os.fsdecode(filename)
        _write_frames(name, outputs)
        # Pillow made NAME.EXT before it asked for the frames; qvkprep
        # writes only the numbered files.
        fp.truncate(0)
        if os.path.exists(name) and os.path.getsize(name) == 0:
            os.remove(name)

    return save


def _register() -> None:
    Image.register_open(QvkImageFile.format, QvkImageFile, _accept_qvk)
    Image.register_open(QvrImageFile.format, _open_qvr)
    for format_name, part in (("QVK", "packed"), ("QVR", "band")):
        Image.register_save(format_name, _saver(part, save_all=False))
        Image.register_save_all(format_name, _saver(part, save_all=True))
        Image.register_extensions(format_name, ["." + format_name.lower()])


_register()
