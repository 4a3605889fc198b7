// SPDX-License-Identifier: MIT
// Bitmaps made to be hostile: header fields at the limits of their ranges,
// offsets that point far behind the file or would wrap in 32 bits, files cut
// short. Each run must end with a defined message and exit code, and a
// conversion must give the band image of the picture's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "console_expect.h"
#include "expected_band.h"
#include "qvk/qvk.hpp"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace qvk::fixture;
using namespace qvk::test;

constexpr char too_large[] = "Picture size too large.\n";
constexpr char bad_size[] = "Invalid Picture Size.\n";

// Palette entry 0 is mid grey (level 2) and every pixel is white (level 4):
// pixels the file does not hold show as level 2, a palette read from the
// wrong place as level 0.
constexpr int entry0_level = 2;
constexpr int pixel_level = 4;
constexpr int no_palette_level = 0;

Bytes bitmap(std::int32_t width, std::int32_t height, std::uint16_t bit_count = 8)
{
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height < 0 ? -height : height);
    const BmpLayout layout{.width = width,
                       .height = height,
                       .bit_count = bit_count,
                       .palette = {{128, 128, 128}, {255, 255, 255}},
                       .pixels = std::vector<std::uint8_t>(pixels, 1)};
    return qvk::fixture::build_bmp(layout);
}

constexpr int rejected = -1;

struct Hostile {
    const char* what;
    Bytes file;
    std::string message;  // what follows the name lines
    int exit_code;
    // For a conversion: the picture, every pixel of one grey level.
    int width = 0;
    int rows = 0;
    int level = rejected;
};

TEST(HostileBitmap, EndsWithADefinedOutcome)
{
    const Bytes small = bitmap(8, 8);
    const Bytes largest = bitmap(100, 160);
    const std::string console_head = banner + names("PIC.BMP", "PIC.QVK");
    const std::vector<Hostile> cases = {
        {"bfOffBits 0xFFFFFFFF", with_le32(small, off_bits_at, 0xFFFFFFFF), converted, 0, 8, 8, entry0_level},
        // 0xFFFFFF00 + 100 x 159 wraps to 15,644 in 32 bits, inside the file.
        {"bfOffBits whose rows would wrap in 32 bits", with_le32(largest, off_bits_at, 0xFFFFFF00), converted, 0,
         100, 160, entry0_level},
        {"bfOffBits 0: the pixels come from the headers", with_le32(small, off_bits_at, 0), converted, 0, 8, 8},
        {"biSize 0xFFFFFFFF: the palette lies behind the file", with_le32(small, info_size_at, 0xFFFFFFFF), converted,
         0, 8, 8, no_palette_level},
        {"biHeight -2^31", with_le32(small, height_at, 0x80000000), too_large, 1},
        {"biHeight 0x7FFFFFFF", with_le32(small, height_at, 0x7FFFFFFF), too_large, 1},
        {"biHeight -161", with_le32(small, height_at, static_cast<std::uint32_t>(-161)), too_large, 1},
        {"biHeight -160: the tallest top-down picture", bitmap(4, -160), converted, 0, 4, 160, pixel_level},
        {"biHeight -160 with the pixels of 8 rows", with_le32(small, height_at, static_cast<std::uint32_t>(-160)),
         converted, 0, 8, 160},
        {"biWidth 0x7FFFFFFF", with_le32(small, width_at, 0x7FFFFFFF), too_large, 1},
        {"biWidth -1", with_le32(small, width_at, 0xFFFFFFFF), bad_size, 1},
        {"biWidth -2^31", with_le32(small, width_at, 0x80000000), bad_size, 1},
        {"biWidth 0", bitmap(0, 160), converted, 0, 0, 160, pixel_level},
        {"biWidth 100 in a file of 54 bytes", cut(largest, 54), converted, 0, 100, 160, no_palette_level},
        {"4-bit biWidth 100 in a file of 54 bytes", cut(bitmap(100, 160, 4), 54), converted, 0, 100, 160,
         no_palette_level},
        // Entry 0 keeps blue and green (128 each): 2 x 128 + 4 x 128 - 1 gives level 2 still.
        {"palette cut in the middle of entry 0", cut(small, 54 + 2), converted, 0, 8, 8, entry0_level},
        // The rest of the header reads as zero: the bit count too.
        {"file cut in the middle of biWidth", cut(small, width_at + 2), "Invalid Parette Code.\n", 1},
        {"biBitCount 0xFFFF", with_le16(small, bit_count_at, 0xFFFF), "Invalid Parette Code.\n", 1},
        {"biBitCount 0x0108", with_le16(small, bit_count_at, 0x0108), "Invalid Parette Code.\n", 1},
        {"biCompression 0xFFFFFFFF", with_le32(small, compression_at, 0xFFFFFFFF), "Unknown Format.\n", 1},
        {"the two bytes BM alone", Bytes{'B', 'M'}, "Invalid Parette Code.\n", 1},
        {"an empty file", Bytes{}, "PIC.BMP isn't Bitmap File.\n", 1},
    };
    for (const Hostile& c : cases) {
        TempDir dir;
        qvk::test::write_file(dir / "PIC.BMP", c.file);
        const qvk::test::RunResult r = qvk::test::run_qvkconv({"PIC.BMP"}, dir.path());
        EXPECT_EQ(masked_run_time(r.out), console_head + c.message) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(qvk::test::read_file(dir / "PIC.BMP"), c.file) << c.what;
        EXPECT_FALSE(fs::exists(dir / "PIC.QVR")) << c.what;

        const Bytes out = qvk::test::read_file(dir / "PIC.QVK");
        if (c.exit_code != 0) {
            EXPECT_TRUE(out.empty()) << c.what;
            continue;
        }
        std::vector<std::uint8_t> band;
        EXPECT_EQ(qvk::unpack(out, band), qvk::Status::ok) << c.what;
        const Bytes expected = qvk::test::expected_band_image(
            c.width, c.rows, std::vector<std::uint8_t>(static_cast<std::size_t>(c.width * c.rows), static_cast<std::uint8_t>(c.level < 0 ? 0 : c.level)));
        if (c.level != rejected) {
            EXPECT_EQ(band, expected) << c.what;
        } else {
            // Pixels taken from wherever the offset points: the size is what is sure.
            ASSERT_EQ(band.size(), expected.size()) << c.what;
            EXPECT_EQ(band[0], expected[0]) << c.what;
            EXPECT_EQ(band[1], expected[1]) << c.what;
        }
    }
}

}  // namespace
