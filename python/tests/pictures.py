# SPDX-License-Identifier: MIT
"""The tests' own pictures, made from arithmetic so that every run sees the
same pixels: Pillow images of each mode, animations and Windows bitmaps."""
import struct

from PIL import Image, ImageDraw


def _noise(seed):
    """A small linear congruential generator: bytes 0 to 255."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 16 & 0xFF


def rgba_scene(width=150, height=90):
    """Colour gradients with noise and an alpha ramp: every pipeline step has
    work (a resize, many colours, partial transparency)."""
    noise = _noise(width * 31 + height)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            jitter = next(noise) % 24
            pixels += bytes(
                (
                    min(255, x * 255 // max(1, width - 1) + jitter) & 0xFF,
                    y * 255 // max(1, height - 1),
                    (x * y + jitter) & 0xFF,
                    255 if (x // 8 + y // 8) % 3 else (x * 4) & 0xFF,
                )
            )
    return Image.frombytes("RGBA", (width, height), bytes(pixels))


def rgb_scene(width=120, height=170):
    return rgba_scene(width, height).convert("RGB")


def grey_ramp(width=48, height=37):
    return Image.frombytes("L", (width, height), bytes((x * 5 + y * 3) & 0xFF for y in range(height) for x in range(width)))


def grey16_ramp(width=40, height=30):
    """16-bit greys that 8-bit clipping would flatten."""
    words = [((x * 1637 + y * 911) * 7) & 0xFFFF for y in range(height) for x in range(width)]
    return Image.frombytes("I;16", (width, height), struct.pack(f"<{len(words)}H", *words))


def antialiased_drawing(width=120, height=90):
    """A disc and a line drawn at 8 times the size and box-averaged down:
    anti-aliased edges, dozens of blends of three flat colours."""
    big = Image.new("RGB", (width * 8, height * 8), (0x1E, 0x1E, 0x1E))
    draw = ImageDraw.Draw(big)
    draw.ellipse([60, 60, 60 + height * 4, 60 + height * 4], fill=(0x8A, 0xE2, 0x34))
    draw.line([(width * 5, 40), (width * 8 - 40, height * 8 - 40)], fill=(0xD0, 0xD0, 0xD0), width=9)
    return big.resize((width, height), Image.BOX)


PALETTE = [(0x1A, 0x1C, 0x2C), (0xB1, 0x3E, 0x53), (0xEF, 0x7D, 0x57), (0xF4, 0xF0, 0xE0), (0xFF, 0xFF, 0xFF), (0x38, 0xB7, 0x64)]


def palette_sprite(width=16, height=16, transparent=5):
    """A sprite in PALETTE's colours, index transparent see-through."""
    image = Image.new("P", (width, height))
    image.putpalette([part for colour in PALETTE for part in colour])
    image.putdata([(x // 3 + y // 4 + (x * y) % 2) % len(PALETTE) for y in range(height) for x in range(width)])
    if transparent is not None:
        image.info["transparency"] = transparent
    return image


def mapped_sprite():
    """PALETTE's first five colours only, for map and strict."""
    image = palette_sprite(transparent=None)
    image.putdata([index % 5 for index in image.getdata()])
    return image


PALETTE_MAP = {"#%02x%02x%02x" % colour: level for level, colour in enumerate(PALETTE[:5])}


def by_mode(mode):
    """A picture of the given Pillow mode, with alpha where the mode has it."""
    makers = {
        "RGBA": rgba_scene,
        "RGB": rgb_scene,
        "RGB+trns": lambda: _with_transparency(rgb_scene(30, 20), (255, 0, 0)),
        "P": palette_sprite,
        "P+alphas": lambda: palette_sprite(transparent=bytes((255, 128, 0, 255, 40, 200))),
        "L": grey_ramp,
        "L+trns": lambda: _with_transparency(grey_ramp(), 40),
        "LA": lambda: Image.merge("LA", (grey_ramp(), grey_ramp().rotate(180))),
        "1": lambda: grey_ramp(23, 11).convert("1"),
        "I;16": grey16_ramp,
        "small": lambda: rgba_scene(10, 7),
        "anti-aliased": antialiased_drawing,
        # Drawn art: six colours, enlarged as sprites are, of a height no band holds whole.
        "art": lambda: palette_sprite(15, 11, transparent=None).resize((45, 33), Image.NEAREST).convert("RGB"),
    }
    return makers[mode]()


def _with_transparency(image, colour):
    pixels = image.load()
    for x in range(0, image.width, 3):
        pixels[x, image.height // 2] = colour
    image.info["transparency"] = colour
    return image


def animation(frames=3, width=24, height=20):
    """Frames that differ: a square moving over a gradient."""
    images = []
    for index in range(frames):
        frame = grey_ramp(width, height).convert("RGB")
        for y in range(4, 12):
            for x in range(index * 5, index * 5 + 8):
                frame.putpixel((x, y), (200, 30, 90))
        images.append(frame)
    return images


def bitmap(width, height, bits, top_down=False, cut=0, info_size=40):
    """A Windows bitmap of palette indices (x + 2y) modulo the palette size,
    the palette a colour ramp; cut drops that many bytes from the end."""
    entries = 1 << bits
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(height):
        indices = [(x + 2 * y) % entries for x in range(width)]
        if bits == 8:
            row = bytes(indices)
        else:
            row = bytes((indices[i] << 4) | (indices[i + 1] if i + 1 < width else 0) for i in range(0, width, 2))
        rows.append(row.ljust(stride, b"\0"))
    if not top_down:
        rows.reverse()
    palette = b"".join(bytes(((i * 37) & 0xFF, (i * 91) & 0xFF, (i * 13) & 0xFF, 0)) for i in range(entries))
    offset = 14 + info_size + len(palette)
    info = struct.pack("<IiiHHIIiiII", info_size, width, -height if top_down else height, 1, bits, 0,
                       stride * height, 2835, 2835, entries, 0).ljust(info_size, b"\0")
    pixels = b"".join(rows)
    file = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels
    return file[: len(file) - cut] if cut else file
