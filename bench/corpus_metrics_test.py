# SPDX-License-Identifier: MIT
"""The corpus bench's measures (bench/corpus_metrics.py) on made-up colours,
levels and strings, against values worked out by hand or from CIELAB's
published figures. Needs Python 3 alone.

    python3 bench/corpus_metrics_test.py
"""
import unittest
from collections import Counter

import corpus_metrics as m

BLACK, WHITE = (0, 0, 0), (255, 255, 255)
RED, NEAR_RED, NEARER_RED = (255, 0, 0), (250, 0, 0), (245, 0, 0)
BLUE, MID_GREY = (0, 0, 255), (119, 119, 119)


def whole(levels):
    """Each colour's pixels all on one level."""
    return {colour: Counter({level: 10}) for colour, level in levels.items()}


class Lab(unittest.TestCase):
    def test_known_colours(self):
        # sRGB's red and blue in CIELAB D65, and the greys' lightness.
        for rgb, expected in [(WHITE, (100, 0, 0)), (BLACK, (0, 0, 0)),
                              (RED, (53.24, 80.09, 67.20)), (BLUE, (32.30, 79.19, -107.86)),
                              (MID_GREY, (50.03, 0, 0))]:
            for got, want in zip(m.lab(rgb), expected):
                self.assertAlmostEqual(got, want, delta=0.02, msg=rgb)

    def test_distance_is_euclidean_and_symmetric(self):
        self.assertAlmostEqual(m.de76(BLACK, WHITE), 100, places=3)
        self.assertAlmostEqual(m.de76(RED, BLUE), m.de76(BLUE, RED))
        self.assertEqual(m.de76(RED, RED), 0)


class Groups(unittest.TestCase):
    def test_chains_join_and_singles_are_left_out(self):
        # 245 and 255 red are more than 3 apart, but 250 stands within 3 of
        # each: one chained group. Black is alone.
        self.assertGreater(m.de76(NEARER_RED, RED), m.LOOK_ALIKE_DE)
        self.assertLess(m.de76(NEAR_RED, RED), m.LOOK_ALIKE_DE)
        self.assertLess(m.de76(NEAR_RED, NEARER_RED), m.LOOK_ALIKE_DE)
        self.assertEqual(m.look_alike_groups([RED, BLACK, NEARER_RED, NEAR_RED]), [[NEARER_RED, NEAR_RED, RED]])
        self.assertEqual(m.look_alike_groups([RED, NEARER_RED]), [])

    def test_split_look_alikes(self):
        cases = [
            ("one level for the group", whole({RED: 2, NEAR_RED: 2, BLACK: 0}), True, []),
            ("the group on two levels", whole({RED: 2, NEAR_RED: 3, BLACK: 0}), True, [[NEAR_RED, RED]]),
            ("a colour on two levels", {RED: Counter({2: 5, 3: 1}), BLACK: Counter({0: 4})}, True, [[RED]]),
            ("... not counted when resized", {RED: Counter({2: 5, 3: 1}), BLACK: Counter({0: 4})}, False, []),
        ]
        for what, levels, each_pixel, expected in cases:
            self.assertEqual(m.split_look_alikes(levels, each_pixel), expected, what)


class Levels(unittest.TestCase):
    def test_merged_distinct_only_while_a_level_is_free(self):
        self.assertEqual(m.merged_distinct(whole({RED: 2, BLUE: 2, BLACK: 0})), [(BLUE, RED)])
        # Look-alikes may share a level.
        self.assertEqual(m.merged_distinct(whole({RED: 2, NEAR_RED: 2})), [])
        # Every level taken: sharing one is unavoidable.
        full = whole({BLACK: 0, BLUE: 1, RED: 2, MID_GREY: 2, (200, 200, 200): 3, WHITE: 4})
        self.assertEqual(m.merged_distinct(full), [])
        # The background's level counts as taken when transparent pixels show it.
        four = whole({BLACK: 0, BLUE: 1, RED: 2, MID_GREY: 2, (200, 200, 200): 3})
        self.assertEqual(m.merged_distinct(four), [(MID_GREY, RED)])
        self.assertEqual(m.merged_distinct(four, background=4), [])

    def test_inverted_order(self):
        self.assertEqual(m.inverted_order(whole({BLACK: 0, MID_GREY: 2, WHITE: 4})), [])
        self.assertEqual(m.inverted_order(whole({BLACK: 3, WHITE: 1})), [(WHITE, BLACK)])
        # Less than 2 L* apart: either order.
        self.assertEqual(m.inverted_order(whole({(119, 119, 119): 3, (120, 120, 120): 2})), [])

    def test_on_background(self):
        counts = {RED: 50, WHITE: 40, BLACK: 1}
        # White on the background's level, level 0 to 3 free of the others: found.
        self.assertEqual(m.on_background(whole({RED: 2, WHITE: 4, BLACK: 0}), counts, 100, 4), [WHITE])
        # A speck of 1% or less is not.
        self.assertEqual(m.on_background(whole({RED: 2, WHITE: 0, BLACK: 4}), counts, 100, 4), [])
        # No level left for it.
        crowded = whole({RED: 0, BLUE: 1, MID_GREY: 2, BLACK: 3, WHITE: 4})
        counts = {RED: 20, BLUE: 20, MID_GREY: 20, BLACK: 20, WHITE: 20}
        self.assertEqual(m.on_background(crowded, counts, 100, 4), [])

    def test_main_level_takes_the_most_pixels_and_the_darker_on_a_tie(self):
        self.assertEqual(m.main_level(Counter({3: 5, 1: 7})), 1)
        self.assertEqual(m.main_level(Counter({3: 5, 1: 5})), 1)

    def test_levels_by_colour(self):
        source = [RED, None, BLUE, RED]
        self.assertEqual(m.levels_by_colour(source, (2, 2), [1, 4, 0, 2], (2, 2)),
                         {RED: Counter({1: 1, 2: 1}), BLUE: Counter({0: 1})})
        # Shrunk to one pixel: the source's pixel at its centre, (1, 1).
        self.assertEqual(m.levels_by_colour(source, (2, 2), [3], (1, 1)), {RED: Counter({3: 1})})


# The L* of the default greys 0, 64, 128, 191 and 255.
GREY_L = [m.grey_lightness(g) for g in (0, 64, 128, 191, 255)]
# Dark greys over 10 L* apart: clearly different, each lighter than the one before.
DARK_GREYS = [(g, g, g) for g in (0, 30, 52, 75)]


class Choices(unittest.TestCase):
    def test_monotone_assignments_keep_groups_whole_and_in_order(self):
        colours = [WHITE, RED, BLACK, NEAR_RED]
        found = list(m.monotone_assignments(colours))
        # Three groups (the reds are one): C(3 + 4, 4) choices, each once.
        self.assertEqual(len(found), 35)
        self.assertEqual(len({tuple(sorted(a.items())) for a in found}), 35)
        for a in found:
            self.assertEqual(a[RED], a[NEAR_RED])
            self.assertLessEqual(a[BLACK], a[RED])
            self.assertLessEqual(a[RED], a[WHITE])

    def test_shown_mean_counts_the_background(self):
        self.assertAlmostEqual(m.shown_mean({BLACK: 0}, {BLACK: 50}, 100, GREY_L, background=4), 50, places=4)
        self.assertAlmostEqual(m.shown_mean({BLACK: 1, WHITE: 3}, {BLACK: 1, WHITE: 1}, 2, GREY_L), (GREY_L[1] + GREY_L[3]) / 2)

    def test_mean_within_reach_or_forced(self):
        cases = [
            # Black and mid grey: black and dark grey show them near enough.
            ("a choice within reach", {BLACK: 10, MID_GREY: 10}, 20, 25, None, True),
            # Four dark greys clearly apart need four levels in order: at best
            # black to light grey, far paler than they are.
            ("four levels needed", {c: 10 for c in DARK_GREYS}, 40, 16, None, False),
            # White over half a picture of transparency goes one level down,
            # which still looks white enough...
            ("off the background", {WHITE: 50}, 100, 100, 4, True),
            # ... but not over most of it: the background's rule forces it.
            ("forced off the background", {WHITE: 90}, 100, 100, 4, False),
        ]
        for what, counts, total, source_mean, background, expected in cases:
            self.assertEqual(m.mean_within_reach(counts, total, source_mean, GREY_L, background), expected, what)
        for what, counts, total, source_mean, background, expected in cases:
            kept = [a for a in m.monotone_assignments(counts) if m.keeps_the_other_rules(a, counts, total, background)]
            self.assertTrue(kept, what)
        # The kept choices are the bench's own verdicts: four dark greys on
        # four levels, in order, one of them free.
        kept = [a for a in m.monotone_assignments(DARK_GREYS)
                if m.keeps_the_other_rules(a, {c: 10 for c in DARK_GREYS}, 40)]
        self.assertEqual(len(kept), 5)
        self.assertIn(dict(zip(DARK_GREYS, range(4))), kept)

    def test_mean_within_reach_shares_no_more_than_five_levels_force(self):
        # Seven dark greys about 5 L* apart, each clearly different from the
        # next but one: four levels keep every such pair apart, but show the
        # picture far too pale. Five levels with two of them sharing score 0
        # on the bench's merges too (no level is free), and show it near
        # enough; yet they share what five levels allow apart: no choice.
        greys = [(g, g, g) for g in (0, 17, 28, 39, 50, 62, 74)]
        counts = dict(zip(greys, (1, 1, 6, 1, 1, 1, 1)))
        total = sum(counts.values())
        source_mean = sum(n * m.lightness(c) for c, n in counts.items()) / total
        kept = [a for a in m.monotone_assignments(counts) if m.keeps_the_other_rules(a, counts, total)]
        self.assertTrue(any(abs(m.shown_mean(a, counts, total, GREY_L) - source_mean) <= m.MAX_MEAN_DL for a in kept))
        self.assertFalse(m.mean_within_reach(counts, total, source_mean, GREY_L))
        self.assertEqual(len(m.distinct_pairs(greys)), 15)


class Text(unittest.TestCase):
    def test_edit_distance(self):
        for a, b, expected in [("", "", 0), ("abc", "", 3), ("kitten", "sitting", 3), ("flaw", "lawn", 2)]:
            self.assertEqual(m.edit_distance(a, b), expected, (a, b))
            self.assertEqual(m.edit_distance(b, a), expected, (b, a))

    def test_character_accuracy(self):
        self.assertEqual(m.character_accuracy("Save  changes?\n", "Save changes?"), 1.0)
        self.assertAlmostEqual(m.character_accuracy("Sove", "Save"), 0.75)
        self.assertEqual(m.character_accuracy("a much longer reading than the truth", "ok"), 0.0)


class Blur(unittest.TestCase):
    def test_flat_planes_stay_flat_and_errors_average_out(self):
        flat = [0.5] * 12
        self.assertEqual([round(v, 9) for v in m.gaussian_blur(flat, 4, 3, 1.0)], flat)
        self.assertAlmostEqual(m.blurred_error(flat, [0.25] * 12, 4, 3, 1.0), 0.25)
        # A fine checkerboard of 0 and 1 looks like 0.5 from afar: far less
        # error after the blur than the 0.5 of each pixel.
        checks = [float((x + y) % 2) for y in range(8) for x in range(8)]
        self.assertLess(m.blurred_error([0.5] * 64, checks, 8, 8, 1.0), 0.1)


if __name__ == "__main__":
    unittest.main()
