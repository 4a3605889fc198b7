# SPDX-License-Identifier: MIT
"""The corpus bench's measures (bench/corpus.py), pure functions over colours,
levels and strings: no files, no programs.

Colours are sRGB triples of 0 to 255; lightness and distances are CIELAB
(D65 white). A picture's colours come as a dict colour -> pixel count, its
levels as a dict colour -> collections.Counter of the levels its pixels
landed on (one level each when the tool mapped the colour whole).
"""
import functools
import itertools
import math
from collections import Counter

# D65 white, the white of sRGB.
WHITE_X, WHITE_Y, WHITE_Z = 0.95047, 1.0, 1.08883
# CIELAB's cube-root curve meets its straight start here.
LAB_EPSILON = 216 / 24389
LAB_KAPPA = 24389 / 27

LEVEL_COUNT = 5
# Colours closer than this look alike (a just noticeable difference is
# about 2.3 dE76): art that draws them as one colour expects one level.
LOOK_ALIKE_DE = 3.0
# Colours at least this far apart are clearly different: a shared level
# loses a difference the artist drew while another level stays unused.
DISTINCT_DE = 10.0
# Lightness steps smaller than this are left out of the order test: the
# spread of levels may place near-equal colours either way.
ORDER_MIN_DL = 2.0
# A colour covering more of the picture than this matters as an area, not
# as a speck, when it merges into what transparent pixels show.
BACKGROUND_MIN_SHARE = 0.01
# A mean lightness this far from the source's changes how dark the picture
# looks as a whole.
MAX_MEAN_DL = 15.0
# Up to this many look-alike groups every assignment of them to the levels
# in lightness order is tried: C(16 + 4, 4) = 4845, a few seconds.
MAX_ENUMERATED_GROUPS = 16


def srgb_to_linear(value):
    c = value / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def _lab_f(t):
    return t ** (1 / 3) if t > LAB_EPSILON else (LAB_KAPPA * t + 16) / 116


@functools.lru_cache(maxsize=None)
def lab(rgb):
    """CIELAB (D65) of an sRGB colour."""
    r, g, b = (srgb_to_linear(v) for v in rgb)
    x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b
    fx, fy, fz = _lab_f(x / WHITE_X), _lab_f(y / WHITE_Y), _lab_f(z / WHITE_Z)
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def lightness(rgb):
    return lab(rgb)[0]


def grey_lightness(grey):
    return lab((grey, grey, grey))[0]


def de76(a, b):
    """Euclidean distance in CIELAB of two sRGB colours."""
    return math.dist(lab(a), lab(b))


def look_alike_groups(colours):
    """The colours in groups of look-alikes: two colours closer than
    LOOK_ALIKE_DE share a group, and so do chains of them. Groups of one are
    left out; each group is sorted, the list of groups too."""
    return [group for group in look_alike_partition(colours) if len(group) > 1]


def look_alike_partition(colours):
    """Every colour in its group of look-alikes (groups of one too), each
    group sorted, the list of groups too."""
    colours = sorted(colours)
    labs = [lab(c) for c in colours]
    parent = list(range(len(colours)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for i in range(len(colours)):
        for j in range(i + 1, len(colours)):
            if math.dist(labs[i], labs[j]) < LOOK_ALIKE_DE:
                parent[root(i)] = root(j)
    groups = {}
    for i, colour in enumerate(colours):
        groups.setdefault(root(i), []).append(colour)
    return sorted(groups.values())


def main_level(counter):
    """The level most of a colour's pixels landed on (the darker on a tie)."""
    return min(counter.items(), key=lambda item: (-item[1], item[0]))[0]


def split_look_alikes(levels, whole=True):
    """Look-alike colours on different levels, or (whole: each pixel's level
    is known) one colour whose pixels landed on several levels. Returns the
    offending colours' groups, empty when there are none."""
    found = []
    for group in look_alike_groups(levels):
        if len({main_level(levels[c]) for c in group}) > 1:
            found.append(group)
    if whole:
        found += [[c] for c in sorted(levels) if len(levels[c]) > 1]
    return found


def free_levels(used, background=None):
    """Levels no colour uses; the background's level counts as used when the
    picture shows it (it has transparent pixels)."""
    taken = set(used) | ({background} if background is not None else set())
    return [level for level in range(LEVEL_COUNT) if level not in taken]


def merged_distinct(levels, background=None):
    """Pairs of clearly different colours on one level while a level is free."""
    main = {c: main_level(n) for c, n in levels.items()}
    if not free_levels(main.values(), background):
        return []
    colours = sorted(main)
    return [(a, b) for i, a in enumerate(colours) for b in colours[i + 1:]
            if main[a] == main[b] and de76(a, b) >= DISTINCT_DE]


def inverted_order(levels):
    """Pairs (lighter, darker) at least ORDER_MIN_DL apart in L* whose levels
    run the other way."""
    main = {c: main_level(n) for c, n in levels.items()}
    light = {c: lightness(c) for c in main}
    return [(a, b) for a in sorted(main) for b in sorted(main)
            if light[a] - light[b] >= ORDER_MIN_DL and main[a] < main[b]]


def on_background(levels, counts, total, background):
    """Colours covering more than BACKGROUND_MIN_SHARE of the picture's
    `total` pixels on the background's level while a level that none of the
    other colours use is free for them."""
    main = {c: main_level(n) for c, n in levels.items()}
    found = []
    for colour, level in sorted(main.items()):
        if level != background or counts[colour] <= BACKGROUND_MIN_SHARE * total:
            continue
        others = [main[c] for c in main if c != colour]
        if free_levels(others, background):
            found.append(colour)
    return found


def monotone_assignments(colours):
    """Every choice of a level for each colour that keeps each look-alike
    group on one level and never steps down a level from a group to a
    lighter one (groups in order of their mean L*): C(groups + 4, 4)."""
    groups = sorted(look_alike_partition(colours), key=lambda g: (sum(lightness(c) for c in g) / len(g), g))
    for chosen in itertools.combinations_with_replacement(range(LEVEL_COUNT), len(groups)):
        yield {c: level for group, level in zip(groups, chosen) for c in group}


def keeps_the_other_rules(assignment, counts, total, background=None):
    """Whether a choice of levels (colour -> level) scores 0 on this bench's
    measures of the rules above lightness: clearly different colours apart
    while a level is free, lightness order, and (background: its level,
    when the picture has transparent pixels) the background's level."""
    levels = {c: Counter({level: counts[c]}) for c, level in assignment.items()}
    if merged_distinct(levels, background) or inverted_order(levels):
        return False
    return background is None or not on_background(levels, counts, total, background)


def shown_mean(assignment, counts, total, grey_lightness_of, background=None):
    """The mean L* a choice of levels shows over `total` pixels, the pixels
    not in `counts` (transparent) on the background's level."""
    opaque = sum(counts.values())
    shown = sum(counts[c] * grey_lightness_of[level] for c, level in assignment.items())
    if background is not None:
        shown += (total - opaque) * grey_lightness_of[background]
    return shown / total


def distinct_pairs(colours):
    """The pairs of clearly different colours (DISTINCT_DE or more apart)."""
    colours = sorted(colours)
    return [(a, b) for i, a in enumerate(colours) for b in colours[i + 1:] if de76(a, b) >= DISTINCT_DE]


def mean_within_reach(counts, total, source_mean, grey_lightness_of, background=None):
    """Whether some monotone choice of levels that keeps the other rules
    shows a mean L* within MAX_MEAN_DL of source_mean; None when there are
    too many groups to try them all. Keeping the other rules is scoring 0 on
    this bench's measures of them and, since clearly different colours keep
    levels of their own where five allow, sharing no more pairs of them than
    the fewest any such choice shares: with every level taken the measure
    of merges forgives any sharing, the rule only what five levels force."""
    if len(look_alike_partition(counts)) > MAX_ENUMERATED_GROUPS:
        return None
    pairs = distinct_pairs(counts)
    kept = [(sum(a[x] == a[y] for x, y in pairs), a) for a in monotone_assignments(counts)
            if keeps_the_other_rules(a, counts, total, background)]
    fewest = min(shared for shared, _ in kept)
    return any(abs(shown_mean(a, counts, total, grey_lightness_of, background) - source_mean) <= MAX_MEAN_DL
               for shared, a in kept if shared == fewest)


def edit_distance(a, b):
    """Levenshtein distance of two strings."""
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def normalise_text(text):
    return " ".join(text.split())


def character_accuracy(read, truth):
    """1 - edit distance / length of the truth, whitespace runs as one space,
    at least 0."""
    read, truth = normalise_text(read), normalise_text(truth)
    return max(0.0, 1 - edit_distance(read, truth) / max(1, len(truth)))


def levels_by_colour(source, size, output, sample_size):
    """colour -> Counter of output levels, from the source's opaque pixels
    (`source`: a list of colours or None for transparent, `size` its width
    and height) and the output's levels (`output`, row by row, `sample_size`
    its width and height). At equal sizes each pixel gives its level; else
    each output pixel gives its level to the source colour at its centre."""
    width, height = size
    out_width, out_height = sample_size
    levels = {}
    if size == sample_size:
        for colour, level in zip(source, output):
            if colour is not None:
                levels.setdefault(colour, Counter())[level] += 1
        return levels
    for y in range(out_height):
        sy = min(height - 1, int((y + 0.5) * height / out_height))
        for x in range(out_width):
            sx = min(width - 1, int((x + 0.5) * width / out_width))
            colour = source[sy * width + sx]
            if colour is not None:
                levels.setdefault(colour, Counter())[output[y * out_width + x]] += 1
    return levels


def gaussian_blur(values, width, height, sigma):
    """A plane of floats (row by row) blurred by a Gaussian, edges clamped."""
    reach = max(1, math.ceil(3 * sigma))
    kernel = [math.exp(-(d * d) / (2 * sigma * sigma)) for d in range(-reach, reach + 1)]
    total = sum(kernel)
    kernel = [k / total for k in kernel]

    def one_pass(plane, w, h, step_x):
        out = [0.0] * (w * h)
        for y in range(h):
            for x in range(w):
                acc = 0.0
                for k, weight in enumerate(kernel):
                    d = k - reach
                    if step_x:
                        acc += weight * plane[y * w + min(w - 1, max(0, x + d))]
                    else:
                        acc += weight * plane[min(h - 1, max(0, y + d)) * w + x]
                out[y * w + x] = acc
        return out

    return one_pass(one_pass(values, width, height, True), width, height, False)


def blurred_error(reference, shown, width, height, sigma):
    """Root mean square difference of two linear-light planes, both blurred:
    what an eye at a distance sees of a dither's error."""
    a = gaussian_blur(reference, width, height, sigma)
    b = gaussian_blur(shown, width, height, sigma)
    return math.sqrt(sum((p - q) ** 2 for p, q in zip(a, b)) / len(a))
