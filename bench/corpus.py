# SPDX-License-Identifier: MIT
"""qvkprep's levels on real art, next to ImageMagick's and Pillow's.

    corpus.py QVKPREP CONVERT CACHE [JOBS]

Downloads (apt-get download, once: CACHE keeps the packages) a few Debian
packages of games and icons, takes from them the flat pictures of at most 16
colours, and converts each with qvkprep's defaults, with ImageMagick's
convert (Floyd-Steinberg onto the five greys) and with Pillow (the same
dither). It also draws its own text and UI and a few photo-like pictures.
Prints each figure for the three, then qvkprep's next to its goal; the
measures are bench/corpus_metrics.py. The pictures' licences are their
packages': nothing of them leaves CACHE and the run's temporary folder.
"""
import glob
import hashlib
import os
import random
import subprocess
import sys
import contextlib
import tempfile
import urllib.parse
from collections import Counter
from concurrent.futures import ProcessPoolExecutor

from PIL import Image, ImageDraw, ImageFont

import corpus_metrics as m

# Small Debian packages of flat sprites, tiles and icons (XPM, PNG, GIF).
PACKAGES = ["ctwm", "fvwm-icons", "gnujump-data", "icewm-common", "lbreakout2-data",
            "tecnoballz-data", "xbill", "xmahjongg", "xpenguins", "xsoldier"]
EXTENSIONS = (".png", ".xpm", ".gif", ".bmp")
MAX_COLOURS = 16          # what qvkprep takes for art
MIN_SIDE = 8              # smaller is a speck, not a picture
MAX_SIDE = 320            # sprite sheets beyond this are many pictures in one
PER_PACKAGE = 60          # no package outweighs the others,
PER_FOLDER = 30           # and no set of look-alike files (a game's textures) its package
SCREEN_WIDTH, SCREEN_HEIGHT = 100, 160
GREYS = [0, 64, 128, 191, 255]
BACKGROUND_LEVEL = 4      # qvkprep's default: what transparent pixels show
PADDED_HEIGHT_STEP = 4    # the device stores heights in steps of this
OCR_ENLARGE = 4           # tesseract reads pixels of this many screen pixels
OCR_MEAN_MARGIN = 0.02
OCR_CASE_MARGIN = 0.25
PHOTO_BLUR_SIGMA = 1.0    # the eye's blur at a small screen's distance, in pixels
# Main's ratio lies between 0.40 and 0.60 (four photos): no change may
# make it worse than the band's top.
PHOTO_MAX_RATIO = 0.60
IM_LEVELS = ["-colorspace", "Gray", "-dither", "FloydSteinberg", "-remap"]


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def fetch(cache):
    """The packages' files under CACHE/root/PACKAGE, downloaded and unpacked
    once; the versions taken."""
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    versions = {}
    for package in PACKAGES:
        found = glob.glob(os.path.join(debs, package + "_*.deb"))
        if not found:
            try:
                run(["apt-get", "download", "-q", package], cwd=debs)
            except subprocess.CalledProcessError as error:
                sys.exit(f"corpus: apt-get download {package} failed: {error.stderr.strip()}")
            found = glob.glob(os.path.join(debs, package + "_*.deb"))
        deb = sorted(found)[-1]
        versions[package] = urllib.parse.unquote(os.path.basename(deb).split("_")[1])
        root = os.path.join(cache, "root", package)
        if not os.path.exists(os.path.join(root, ".unpacked")):
            os.makedirs(root, exist_ok=True)
            run(["dpkg-deb", "-x", deb, root])
            open(os.path.join(root, ".unpacked"), "w").close()
    return versions


def rgba_of(path, convert, work):
    """The picture as RGBA; XPM through ImageMagick (Pillow reads few of them)."""
    if path.lower().endswith(".xpm"):
        png = os.path.join(work, hashlib.sha1(path.encode()).hexdigest() + ".png")
        run([convert, path + "[0]", "PNG32:" + png])
        path = png
    with Image.open(path) as picture:
        return picture.convert("RGBA")


def qualify(task):
    """(package, path, hash) of a flat picture, or None."""
    package, path, convert, work = task
    try:
        picture = rgba_of(path, convert, work)
    except (OSError, ValueError, subprocess.CalledProcessError):
        return None
    width, height = picture.size
    if min(width, height) < MIN_SIDE or max(width, height) > MAX_SIDE:
        return None
    pixels = list(picture.getdata())
    if any(0 < p[3] < 255 for p in pixels):
        return None  # soft edges: not flat
    colours = {p[:3] for p in pixels if p[3] == 255}
    if not 2 <= len(colours) <= MAX_COLOURS:
        return None
    # The same picture in several themes counts once: the pixels decide.
    digest = hashlib.sha1(picture.tobytes() + bytes(str(picture.size), "ascii")).hexdigest()
    out = os.path.join(work, "art", digest + ".png")
    picture.save(out)
    return package, path, digest, out


def select_art(cache, convert, work, pool):
    os.makedirs(os.path.join(work, "art"), exist_ok=True)
    tasks = []
    for package in PACKAGES:
        root = os.path.join(cache, "root", package)
        for folder, _, files in os.walk(root):
            for name in files:
                if name.lower().endswith(EXTENSIONS):
                    tasks.append((package, os.path.join(folder, name), convert, work))
    tasks.sort()
    chosen, seen, per_package, per_folder = [], set(), Counter(), Counter()
    for found in pool.map(qualify, tasks, chunksize=8):
        if found is None:
            continue
        package, path, digest, out = found
        folder = os.path.dirname(path)
        if digest in seen or per_package[package] >= PER_PACKAGE or per_folder[folder] >= PER_FOLDER:
            continue
        seen.add(digest)
        per_package[package] += 1
        per_folder[folder] += 1
        chosen.append((package, os.path.relpath(path, os.path.join(cache, "root", package)), out))
    return chosen, per_package


def levels_of(grey_picture):
    """The level of each pixel of a grey picture: its nearest grey."""
    nearest = [min(range(len(GREYS)), key=lambda i: abs(GREYS[i] - g)) for g in range(256)]
    return [nearest[g] for g in grey_picture.getdata()]


def over_white(picture):
    white = Image.new("RGBA", picture.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, picture.convert("RGBA")).convert("RGB")


def fit(size):
    """The size a picture is shown at: shrunk to fit the screen, never enlarged."""
    width, height = size
    scale = min(1.0, SCREEN_WIDTH / width, SCREEN_HEIGHT / height)
    return max(1, round(width * scale)), max(1, round(height * scale))


def shown_part(size, output):
    """The output without the rows of background qvkprep pads its height
    with (to a multiple of 4): the picture as shrunk to fit."""
    width, height = fit(size)
    if output.size[0] == width and 0 < output.size[1] - height < PADDED_HEIGHT_STEP:
        return output.crop((0, 0, width, height))
    return output


def five_greys(work):
    path = os.path.join(work, "five.png")
    if not os.path.exists(path):
        palette = Image.new("L", (len(GREYS), 1))
        palette.putdata(GREYS)
        palette.save(path)
    return path


def by_qvkprep(qvkprep, source, out):
    """The output's grey picture and the printed map (colour -> level)."""
    printed = run([qvkprep, "-q", source, "-o", out, "--print-map"]).stdout.strip()
    mapped = {}
    # A photo prints "no map (dithered)"; background=L is no colour.
    for item in filter(lambda item: item.startswith("#"), printed.split(",")):
        colour, level = item.split("=")
        mapped[tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))] = int(level)
    return Image.open(out).convert("L"), mapped


def by_imagemagick(convert, source, out, work):
    # Transparent pixels over white first, as qvkprep's background shows
    # them; '>' shrinks only, as qvkprep does (enlarging would blur the art).
    run([convert, source, "-background", "white", "-alpha", "remove", "-alpha", "off",
         "-resize", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}>", *IM_LEVELS, five_greys(work), out])
    return Image.open(out).convert("L")


def by_pillow(source):
    picture = over_white(Image.open(source)).convert("L")
    size = fit(picture.size)
    if size != picture.size:
        picture = picture.resize(size, Image.LANCZOS)
    palette = Image.new("P", (1, 1))
    palette.putpalette(([g for grey in GREYS for g in (grey, grey, grey)] * (256 // len(GREYS) + 1))[:768])
    return picture.convert("RGB").quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).convert("L")


def art_figures(picture, output, mapped=None):
    """Each figure's findings for one tool's output of one picture."""
    width, height = picture.size
    output = shown_part(picture.size, output)
    pixels = list(picture.getdata())
    source = [p[:3] if p[3] == 255 else None for p in pixels]
    counts = Counter(c for c in source if c is not None)
    levels = m.levels_by_colour(source, picture.size, levels_of(output), output.size)
    whole = output.size == picture.size
    if mapped and not whole:
        # Resized: the map qvkprep printed says each colour's level, also
        # that of a colour no output pixel's centre falls on. A colour the
        # shrink left out is not shown: the output pixel where the bench
        # samples it shows a neighbour, whose level is no choice for it.
        levels = {c: Counter({mapped[c]: n}) for c, n in counts.items() if c in mapped}
    transparent = None in source
    background = BACKGROUND_LEVEL if transparent else None
    shown = sum(m.grey_lightness(g) for g in output.getdata()) / (output.size[0] * output.size[1])
    flat = over_white(picture).getdata()
    light = {}
    mean = sum(light.setdefault(p, m.lightness(p)) for p in flat) / len(pixels)
    return {
        "source_mean": mean,
        "whole": whole,
        "split": m.split_look_alikes(levels, whole) if whole else [],
        "mean": abs(shown - mean) > m.MAX_MEAN_DL,
        "mean_dl": shown - mean,
        "merged": m.merged_distinct(levels, background),
        "inverted": m.inverted_order(levels),
        "background": m.on_background(levels, counts, width * height, BACKGROUND_LEVEL) if transparent else [],
        "transparent": transparent,
    }


def mean_choice(picture, source_mean):
    """Whether the other rules, as this bench measures them, leave a choice
    of levels whose mean L* is within MAX_MEAN_DL of the source's (None:
    too many colours to try every choice)."""
    pixels = list(picture.getdata())
    counts = Counter(p[:3] for p in pixels if p[3] == 255)
    background = BACKGROUND_LEVEL if len(pixels) > sum(counts.values()) else None
    greys = [m.grey_lightness(g) for g in GREYS]
    return m.mean_within_reach(counts, len(pixels), source_mean, greys, background)


def measure_art(task):
    package, name, source, qvkprep, convert, work = task
    stem = os.path.join(work, "out", os.path.basename(source)[:-4])
    picture = Image.open(source).convert("RGBA")
    ours, mapped = by_qvkprep(qvkprep, source, stem + ".qvkprep.png")
    figures = {
        "qvkprep": art_figures(picture, ours, mapped),
        "ImageMagick": art_figures(picture, by_imagemagick(convert, source, stem + ".im.png", work)),
        "Pillow": art_figures(picture, by_pillow(source)),
    }
    off = [f for f in figures.values() if f["mean"]]
    choice = mean_choice(picture, off[0]["source_mean"]) if off else None
    for f in figures.values():
        # Where every choice is unknown (too many to try), the mean counts as free.
        f["mean_forced"] = f["mean"] and choice is False
        f["mean_free"] = f["mean"] and choice is not False
    return package, name, figures


# Text and UI, drawn here. Each set of lines is drawn at one shrink.
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
TEXT_EM = 9               # pixels of the font's size once shrunk to the screen
LINE_SPACING = 1.35       # lines apart, in ems: a UI's usual leading
MARGIN = 4                # screen pixels around the text and between widgets
SHRINKS = [1.5, 2.0, 2.5]
DIALOGS = [("Save changes?", ["The file notes.txt", "was changed. Save", "it before closing?"], ["Save", "Cancel"]),
           ("Delete folder", ["Remove 12 items", "from Pictures for", "good? This cannot", "be undone."], ["Delete", "Keep"]),
           ("Low battery", ["Only 8% is left.", "Plug the charger", "in within minutes", "or work is lost."], ["OK", "Later"])]
MENUS = [["File", "New window", "Open recent", "Save as", "Print page", "Quit"],
         ["Edit", "Undo typing", "Cut", "Copy link", "Paste", "Find next"],
         ["View", "Zoom in", "Zoom out", "Full screen", "Show tabs", "Page info"]]
TERMINALS = [["$ ls -l docs", "total 24", "README.md 4096", "notes.txt 812", "$ make test", "ok 17 passed"],
             ["$ git status", "On branch main", "modified: app.c", "new: board.h", "$ git diff", "2 files changed"],
             ["$ df -h /", "Size Used Avail", "29G 11G 17G", "$ uptime", "up 3 days 4:02", "load 0.42 0.37"]]


def draw_ui(kind, sharp, index):
    """A picture of text at SHRINKS[index] times the screen, and its words."""
    scale = SHRINKS[index]
    width, height = round(SCREEN_WIDTH * scale), round(SCREEN_HEIGHT * scale)
    em = round(TEXT_EM * scale)
    step = round(em * LINE_SPACING)
    pad = round(MARGIN * scale)
    mono = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSansMono.ttf"), em)
    sans = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans.ttf"), em)
    bold = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), em)
    if kind == "terminal":
        picture = Image.new("RGB", (width, height), (0x1e, 0x1e, 0x1e))
    elif kind == "menu":
        picture = Image.new("RGB", (width, height), (0xff, 0xff, 0xff))
    else:
        picture = Image.new("RGB", (width, height), (0x3a, 0x6e, 0xa5))
    draw = ImageDraw.Draw(picture)
    draw.fontmode = "L" if not sharp else "1"
    words = []
    if kind == "dialog":
        title, body, buttons = DIALOGS[index]
        draw.rectangle([pad, pad, width - pad, height - pad], fill=(0xd4, 0xd0, 0xc8), outline=(0x40, 0x40, 0x40))
        draw.rectangle([pad, pad, width - pad, pad + step + pad], fill=(0x0a, 0x24, 0x6a))
        draw.text((2 * pad, pad + pad // 2), title, font=bold, fill=(0xff, 0xff, 0xff))
        y = pad + step + 2 * pad
        for line in body:
            draw.text((2 * pad, y), line, font=sans, fill=(0, 0, 0))
            y += step
        y += pad
        x = 2 * pad
        for label in buttons:
            right = x + draw.textlength(label, font=sans) + 2 * pad
            draw.rectangle([x, y, right, y + step + pad], fill=(0xe8, 0xe6, 0xe0), outline=(0x60, 0x60, 0x60))
            draw.text((x + pad, y + pad // 2), label, font=sans, fill=(0, 0, 0))
            x = right + 2 * pad
        words = [title, *body, " ".join(buttons)]
    elif kind == "menu":
        items = MENUS[index]
        y = pad
        draw.text((2 * pad, y), items[0], font=bold, fill=(0, 0, 0))
        y += step
        draw.line([pad, y, width - pad, y], fill=(0x99, 0x99, 0x99), width=max(1, round(scale)))
        y += pad
        for number, item in enumerate(items[1:]):
            if number == 1:  # the item under the pointer
                draw.rectangle([pad, y, width - pad, y + step], fill=(0x38, 0x75, 0xd7))
                draw.text((2 * pad, y + pad // 3), item, font=sans, fill=(0xff, 0xff, 0xff))
            else:
                draw.text((2 * pad, y + pad // 3), item, font=sans, fill=(0x20, 0x20, 0x20))
            y += step + pad
        words = items
    else:
        y = pad
        for line in TERMINALS[index]:
            colour = (0x8a, 0xe2, 0x34) if line.startswith("$") else (0xd0, 0xd0, 0xd0)
            draw.text((pad, y), line, font=mono, fill=colour)
            y += step
        words = TERMINALS[index]
    return picture, "\n".join(words)


def ocr(grey, path):
    big = grey.resize((grey.size[0] * OCR_ENLARGE, grey.size[1] * OCR_ENLARGE), Image.NEAREST)
    big.save(path)
    # --psm 6: one block of lines, as each picture is.
    return run(["tesseract", path, "-", "--psm", "6", "-l", "eng"]).stdout


def measure_text(task):
    kind, sharp, index, qvkprep, convert, work = task
    name = f"{kind}-{'1bit' if sharp else 'aa'}-{SHRINKS[index]}x"
    picture, truth = draw_ui(kind, sharp, index)
    source = os.path.join(work, "text", name + ".png")
    picture.save(source)
    stem = os.path.join(work, "text", name)
    ours, _ = by_qvkprep(qvkprep, source, stem + ".qvkprep.png")
    theirs = by_imagemagick(convert, source, stem + ".im.png", work)
    return name, {
        "qvkprep": m.character_accuracy(ocr(ours, stem + ".qvkprep.ocr.png"), truth),
        "ImageMagick": m.character_accuracy(ocr(theirs, stem + ".im.ocr.png"), truth),
    }


def draw_photo(seed, size):
    """Smooth gradients under soft shapes: colours that a photo has, no text."""
    rng = random.Random(seed)
    width, height = size
    corners = [[rng.randrange(256) for _ in range(3)] for _ in range(4)]
    blobs = [(rng.uniform(0, width), rng.uniform(0, height), rng.uniform(0.1, 0.35) * width,
              [rng.randrange(256) for _ in range(3)]) for _ in range(5)]
    picture = Image.new("RGB", size)
    data = []
    for y in range(height):
        v = y / (height - 1)
        for x in range(width):
            u = x / (width - 1)
            colour = [(1 - u) * (1 - v) * a + u * (1 - v) * b + (1 - u) * v * c + u * v * d
                      for a, b, c, d in zip(*corners)]
            for bx, by, radius, tint in blobs:
                weight = max(0.0, 1 - ((x - bx) ** 2 + (y - by) ** 2) / radius ** 2) ** 2
                colour = [(1 - weight) * c + weight * t for c, t in zip(colour, tint)]
            data.append(tuple(round(c) for c in colour))
    picture.putdata(data)
    return picture


def linear_plane(grey):
    return [m.srgb_to_linear(g) for g in grey.getdata()]


def photo_error(source, shown):
    """The blurred linear-light error of `shown` against the source's
    luminance at the same size (an area average in linear light)."""
    rgb = over_white(source)
    shown = shown_part(rgb.size, shown)
    luminance = Image.new("F", rgb.size)
    luminance.putdata([0.2126 * m.srgb_to_linear(r) + 0.7152 * m.srgb_to_linear(g) + 0.0722 * m.srgb_to_linear(b)
                       for r, g, b in rgb.getdata()])
    reference = list(luminance.resize(shown.size, Image.BOX).getdata())
    return m.blurred_error(reference, linear_plane(shown), *shown.size, PHOTO_BLUR_SIGMA)


def measure_photo(task):
    name, source, qvkprep, convert, work = task
    stem = os.path.join(work, "photos", name)
    ours, _ = by_qvkprep(qvkprep, source, stem + ".qvkprep.png")
    theirs = by_imagemagick(convert, source, stem + ".im.png", work)
    with Image.open(source) as picture:
        picture.load()
        return name, photo_error(picture, ours), photo_error(picture, theirs)


def verdict(met, text):
    print(("  met     " if met else "  missed  ") + text)


def examples(rows, tool, figure, count=3):
    found = [f"{package}:{os.path.basename(name)}" for package, name, figures in rows if figures[tool][figure]]
    return ", ".join(found[:count]) + (", ..." if len(found) > count else "")


def main():
    qvkprep, convert, cache = (os.path.abspath(a) for a in sys.argv[1:4])
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else min(6, os.cpu_count() or 1)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    versions = fetch(cache)
    # QVK_CORPUS_KEEP=FOLDER keeps every picture made (the three tools'
    # outputs side by side) to be looked at; it must not exist yet.
    kept = os.environ.get("QVK_CORPUS_KEEP")
    with (contextlib.nullcontext(os.path.abspath(kept)) if kept else tempfile.TemporaryDirectory()) as work, \
            ProcessPoolExecutor(jobs) as pool:
        for folder in ("out", "text", "photos"):
            os.makedirs(os.path.join(work, folder))
        five_greys(work)
        chosen, per_package = select_art(cache, convert, work, pool)
        rows = list(pool.map(measure_art, [(p, n, s, qvkprep, convert, work) for p, n, s in chosen], chunksize=4))
        texts = list(pool.map(measure_text, [(kind, sharp, index, qvkprep, convert, work)
                                             for kind in ("dialog", "menu", "terminal")
                                             for sharp in (False, True) for index in range(len(SHRINKS))]))
        photos = [("examples-photo", os.path.join(root, "examples", "photo.jpg"))]
        for seed, size in ((1, (300, 400)), (2, (480, 320)), (3, (200, 320))):
            path = os.path.join(work, "photos", f"made-{seed}.png")
            draw_photo(seed, size).save(path)
            photos.append((f"made-{seed}", path))
        photo_rows = list(pool.map(measure_photo, [(n, p, qvkprep, convert, work) for n, p in photos]))
    report(versions, per_package, rows, texts, photo_rows)
    write_details(os.path.join(cache, "last-run.tsv"), rows)


def report(versions, per_package, rows, texts, photo_rows):
    tools = ["qvkprep", "ImageMagick", "Pillow"]
    whole = [r for r in rows if r[2]["qvkprep"]["whole"]]
    transparent = [r for r in rows if r[2]["qvkprep"]["transparent"]]
    print(f"Corpus: {len(rows)} flat pictures of 2 to {MAX_COLOURS} colours from {len(per_package)} packages: "
          + ", ".join(f"{p} {versions[p]} ({per_package[p]})" for p in PACKAGES if per_package[p]))
    print(f"  {len(whole)} shown at their own size (the look-alike figure), {len(transparent)} with transparent pixels")
    print("")
    print("| Pictures where | qvkprep | ImageMagick | Pillow | Goal |")
    print("|:---|---:|---:|---:|---:|")
    figures = [("split", f"look-alike colours (< {m.LOOK_ALIKE_DE:g} dE76, chained) on different levels, of {len(whole)}", whole),
               ("mean_forced", f"mean L* off (more than {m.MAX_MEAN_DL:g} from the source's), forced by the other rules, of {len(rows)}", rows),
               ("mean_free", f"mean L* off while a choice within {m.MAX_MEAN_DL:g} existed, of {len(rows)}", rows),
               ("merged", f"colours >= {m.DISTINCT_DE:g} dE76 apart on one level while a level is free, of {len(rows)}", rows),
               ("inverted", f"lightness order inverted (>= {m.ORDER_MIN_DL:g} L* apart), of {len(rows)}", rows),
               ("background", f"a colour over {m.BACKGROUND_MIN_SHARE:.0%} on the background's level while another is free, of {len(transparent)}", transparent)]
    # Figures without a goal, for information: the lightness the other rules force.
    informational = {"mean_forced"}
    counts = {}
    for key, text, subset in figures:
        counts[key] = {t: sum(1 for r in subset if r[2][t][key]) for t in tools}
        goal = "-" if key in informational else "0"
        print(f"| {text} | " + " | ".join(str(counts[key][t]) for t in tools) + f" | {goal} |")
    print("")
    print("| Text and UI (tesseract, character accuracy) | qvkprep | ImageMagick |")
    print("|:---|---:|---:|")
    for name, accuracy in texts:
        print(f"| {name} | {accuracy['qvkprep']:.2f} | {accuracy['ImageMagick']:.2f} |")
    ours = sum(a["qvkprep"] for _, a in texts) / len(texts)
    theirs = sum(a["ImageMagick"] for _, a in texts) / len(texts)
    print(f"| mean | {ours:.3f} | {theirs:.3f} |")
    print("")
    print("| Photo (blurred linear-light error) | qvkprep | ImageMagick | Ratio |")
    print("|:---|---:|---:|---:|")
    for name, a, b in photo_rows:
        print(f"| {name} | {a:.4f} | {b:.4f} | {a / b:.2f} |")
    photo_ratio = sum(a for _, a, _ in photo_rows) / sum(b for _, _, b in photo_rows)
    print("")
    print("Corpus goals (qvkprep, each with ImageMagick's and Pillow's figures from this run)")
    for key, text, subset in figures:
        n = counts[key]
        where = f" ({examples(subset, 'qvkprep', key)})" if n["qvkprep"] else ""
        line = f"{text.replace(', of', ':')} pictures: {n['qvkprep']}{where}; ImageMagick {n['ImageMagick']}, Pillow {n['Pillow']}"
        if key in informational:
            print(f"  info    {line}")
        else:
            verdict(n["qvkprep"] == 0, f"{line} (goal: 0)")
    worst = min(texts, key=lambda t: t[1]["qvkprep"] - t[1]["ImageMagick"])
    gap = worst[1]["qvkprep"] - worst[1]["ImageMagick"]
    verdict(ours >= theirs - OCR_MEAN_MARGIN,
            f"text and UI, {len(texts)} pictures: mean character accuracy {ours:.3f} against ImageMagick's "
            f"{theirs:.3f}, ratio {ours / theirs:.2f} (goal: at least ImageMagick's less {OCR_MEAN_MARGIN})")
    verdict(gap >= -OCR_CASE_MARGIN,
            f"text and UI: the worst case against ImageMagick {gap:+.2f} ({worst[0]}) (goal: none lower by more than {OCR_CASE_MARGIN})")
    verdict(photo_ratio <= PHOTO_MAX_RATIO,
            f"{len(photo_rows)} photos: blurred linear-light error {photo_ratio:.2f} times ImageMagick's "
            f"Floyd-Steinberg (goal: at most {PHOTO_MAX_RATIO:.2f})")


def write_details(path, rows):
    """Each picture's findings, for a look at what a change moved."""
    with open(path, "w") as out:
        out.write("package\tpicture\ttool\tsplit\tmean_dl\tmean_forced\tmerged\tinverted\tbackground\n")
        for package, name, figures in rows:
            for tool, f in figures.items():
                out.write(f"{package}\t{name}\t{tool}\t{len(f['split'])}\t{f['mean_dl']:.1f}\t{int(f['mean_forced'])}\t"
                          f"{len(f['merged'])}\t{len(f['inverted'])}\t{len(f['background'])}\n")


if __name__ == "__main__":
    main()
