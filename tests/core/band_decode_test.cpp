// SPDX-License-Identifier: MIT
// The band image decoder: pictures worked out by hand, and every way a file
// is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

using BandDecodeStatus = qvk::Status;
using qvk::GreyPicture;
using qvk::test::Bytes;

GreyPicture decoded(const Bytes& image, BandDecodeStatus expected = BandDecodeStatus::ok)
{
    GreyPicture picture;
    EXPECT_EQ(qvk::decode_band_image(image, picture), expected);
    return picture;
}

// 2 x 8 pixels, two bands, every grey level; the plane bytes worked out by hand.
const Bytes two_by_eight = {0x02, 0x04, 0x4F, 0x0E, 0xA7, 0x53, 0x00, 0x00, 0xFF, 0xFF};
const Bytes two_by_eight_levels = {3, 2, 4, 2, 0, 3, 1, 0, 4, 0, 4, 0, 4, 0, 4, 0};

TEST(BandDecode, GoldenPictures)
{
    GreyPicture p = decoded(two_by_eight);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 8);
    EXPECT_EQ(p.band_count, 2);
    EXPECT_EQ(p.bands_held, 2);
    EXPECT_EQ(p.band_length, 4);
    EXPECT_EQ(p.levels, two_by_eight_levels);

    // Levels 0, 1, 2 and 4 from the top down are the pair F8, E4.
    p = decoded({0x01, 0x02, 0xF8, 0xE4});
    EXPECT_EQ(p.levels, (Bytes{0, 1, 2, 4}));

    p = decoded({0x01, 0x08, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.levels, Bytes(16, 4));

    p = decoded({0x02, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 8);
    EXPECT_EQ(p.levels, Bytes(24, 0));
}

TEST(BandDecode, PartialLastBandCountsAsWholeBand)
{
    // A 1 x 10 picture: the count says 2, the file holds 3 bands.
    const GreyPicture p = decoded({0x02, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0xF0, 0xF0});
    EXPECT_EQ(p.band_count, 2);
    EXPECT_EQ(p.bands_held, 3);
    EXPECT_EQ(p.height, 12);
    EXPECT_EQ(p.levels, (Bytes{0, 0, 0, 0, 4, 4, 4, 4, 0, 0, 4, 4}));
}

TEST(BandDecode, HeaderAloneAndEmptyBands)
{
    // No band: a picture of height 0 (also what a height of -1 to -3 gives).
    GreyPicture p = decoded({0x00, 0xC8});
    EXPECT_EQ(p.width, 100);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.bands_held, 0);
    EXPECT_TRUE(p.levels.empty());

    // Width 0: the bands take no bytes, so the count alone says how many.
    p = decoded({0x02, 0x00});
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 8);
    EXPECT_EQ(p.bands_held, 2);
    EXPECT_TRUE(p.levels.empty());

    p = decoded({0x00, 0x00});
    EXPECT_EQ(p.height, 0);
}

TEST(BandDecode, RejectsBadHeaders)
{
    struct Case {
        Bytes image;
        BandDecodeStatus status;
    };
    const Case cases[] = {
        {{}, BandDecodeStatus::too_short},
        {{0x01}, BandDecodeStatus::too_short},
        {{0x01, 0x03, 0, 0, 0}, BandDecodeStatus::odd_band_length},
        {{0x01, 0x02, 0, 0, 0}, BandDecodeStatus::bad_length},
        {{0x01, 0x04, 0, 0}, BandDecodeStatus::bad_length},
        // Width 0 with a byte behind the header: no band can hold it.
        {{0x02, 0x00, 0x00}, BandDecodeStatus::bad_length},
        // Two bands held: a count of 0 or 3 fits neither 2 nor one less.
        {{0x00, 0x02, 0, 0, 0, 0}, BandDecodeStatus::bad_band_count},
        {{0x03, 0x02, 0, 0, 0, 0}, BandDecodeStatus::bad_band_count},
        // What a height of -160 gives: count 0xD8 and no band.
        {{0xD8, 0xC8}, BandDecodeStatus::bad_band_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.image));
        GreyPicture p;
        p.levels = {1};
        EXPECT_EQ(qvk::decode_band_image(c.image, p), c.status);
        EXPECT_TRUE(p.levels.empty());
    }
}

TEST(BandDecode, EveryCodePairInEveryRow)
{
    // The pairs of levels 0 to 4; the other eleven belong to no level.
    const int level_of[4][4] = {{4, -1, -1, -1}, {3, -1, -1, -1}, {-1, 2, -1, -1}, {-1, -1, 1, 0}};
    for (unsigned first = 0; first < 4; ++first) {
        for (unsigned second = 0; second < 4; ++second) {
            for (int row = 0; row < 4; ++row) {
                SCOPED_TRACE(testing::Message() << "pair " << first << "/" << second << " in row " << row);
                const int shift = 2 * (3 - row);
                // The other rows hold 0/0 (level 4); the fault is in the last,
                // partial band, which the count does not cover.
                const Bytes image = {0x01, 0x02, 0x00, 0x00, static_cast<std::uint8_t>(first << shift),
                                     static_cast<std::uint8_t>(second << shift)};
                const int level = level_of[first][second];
                GreyPicture p;
                const BandDecodeStatus status = qvk::decode_band_image(image, p);
                if (level < 0) {
                    EXPECT_EQ(status, BandDecodeStatus::bad_code_pair);
                    continue;
                }
                ASSERT_EQ(status, BandDecodeStatus::ok);
                Bytes expected(8, 4);
                expected[4 + static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(level);
                EXPECT_EQ(p.levels, expected);
            }
        }
    }
}

TEST(BandDecode, EveryTruncationAndAnExtraByteAreRejected)
{
    for (std::size_t length = 0; length < two_by_eight.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "first " << length << " bytes");
        const Bytes cut(two_by_eight.begin(), two_by_eight.begin() + static_cast<std::ptrdiff_t>(length));
        // Cut on a band boundary the length fits, but then the count does not.
        const BandDecodeStatus expected = length < 2                ? BandDecodeStatus::too_short
                                          : (length - 2) % 4 != 0 ? BandDecodeStatus::bad_length
                                                                    : BandDecodeStatus::bad_band_count;
        decoded(cut, expected);
    }
    Bytes longer = two_by_eight;
    longer.push_back(0x00);
    decoded(longer, BandDecodeStatus::bad_length);
}

TEST(BandDecode, StatusTextsAreDistinct)
{
    const BandDecodeStatus all[] = {BandDecodeStatus::ok,           BandDecodeStatus::too_short,
                                    BandDecodeStatus::odd_band_length, BandDecodeStatus::bad_length,
                                    BandDecodeStatus::bad_band_count,  BandDecodeStatus::bad_code_pair,
                                    BandDecodeStatus::bad_argument,    BandDecodeStatus::output_too_small,
                                    BandDecodeStatus::bad_magic,       BandDecodeStatus::bad_format,
                                    BandDecodeStatus::truncated,       BandDecodeStatus::trailing_bytes};
    std::vector<std::string> texts;
    for (BandDecodeStatus s : all) texts.emplace_back(qvk::status_text(s));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
}

}  // namespace
